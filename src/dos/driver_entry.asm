; The speech driver's far entry, at offset 0 of the program's code: BX = function, AX = value,
; ES:DI = pointer; returns AX and keeps every other register. The driver's work is compiled
; code (drivers/ctvoice), reached with a 32-bit near call.
bits 16
cpu 386

section .text.driver_entry progbits alloc exec nowrite align=1
global dosDriverEntry
extern dosDriverCall    ; uint16_t dosDriverCall(uint16_t function, uint16_t value, FarPtr pointer)

dosDriverEntry:
        push    ds
        push    es
        push    fs
        push    gs
        push    ecx
        push    edx
        push    ebx
        push    esi
        push    edi
        push    ebp
        push    es                      ; the FarPtr argument: offset low, segment high
        push    di
        movzx   eax, ax
        push    eax
        movzx   ebx, bx
        push    ebx
        mov     cx, cs
        mov     ds, cx
        mov     es, cx
        cld
        call    dword dosDriverCall
        add     sp, 12
        pop     ebp
        pop     edi
        pop     esi
        pop     ebx
        pop     edx
        pop     ecx
        pop     gs
        pop     fs
        pop     es
        pop     ds
        retf
