; Start-up of the real-mode program. DOS enters here with CS:IP and SS:SP from the header (both
; segments are the program's near group: code, data and stack in one 64 KiB segment), DS = ES =
; the PSP. Everything before the processor test is 8086 code, so that an older machine gets a
; message instead of an invalid instruction.
bits 16
cpu 8086

section .text.start progbits alloc exec nowrite align=1
global dosStart
extern dosMain          ; [[noreturn]] void dosMain(uint16_t pspSegment), compiled 32-bit calls

dosStart:
        mov     bx, ds                  ; the PSP, for the program
        mov     ax, cs
        mov     ds, ax
        mov     es, ax

        ; Flags test. An 8086 keeps bits 12-15 of FLAGS set; an 80286 in real mode keeps them
        ; clear; a 386 lets a program set them.
        pushf
        pop     cx                      ; the flags as DOS left them
        mov     ax, cx
        and     ax, 0x0FFF
        push    ax
        popf
        pushf
        pop     ax
        and     ax, 0xF000
        cmp     ax, 0xF000
        je      .older
        mov     ax, cx
        or      ax, 0xF000
        push    ax
        popf
        pushf
        pop     ax
        push    cx
        popf
        test    ax, 0xF000
        jz      .older

cpu 386
        movzx   esp, sp                 ; compiled code addresses the stack through ESP
        xor     ebp, ebp
        cld
        movzx   ebx, bx
        push    ebx
        call    dword dosMain
.hang:  jmp     .hang                   ; dosMain ends through DOS terminate

cpu 8086
.older:
        ; push sp stores SP as it was before the push from the 80286 on; the 8086 stores it
        ; after the decrement.
        mov     dx, needs386On286
        push    sp
        pop     ax
        cmp     ax, sp
        je      .say
        mov     dx, needs386On8086
.say:   mov     ah, 0x09
        int     0x21
        mov     ax, 0x4C01
        int     0x21

section .rodata progbits alloc noexec nowrite align=1
needs386On8086: db "This program needs an 80386 or later; this PC has an 8086 or 8088.", 13, 10, "$"
needs386On286:  db "This program needs an 80386 or later; this PC has an 80286.", 13, 10, "$"
