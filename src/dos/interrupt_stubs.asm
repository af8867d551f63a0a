; The program's interrupt entries. Each saves every register, switches to the program's data
; (DS = ES = SS = the near group) and a stack of its own, calls the compiled handler in its slot
; with a 32-bit near call, restores everything and returns from the interrupt. None chains to
; a previous handler; a hardware handler sends its own end of interrupt.
;
; Slot 0 serves the timer tick (interrupt 1Ch), slot 1 the speech driver's IRQ 7: the handlers
; run with interrupts off and never nest, so one stack each is enough.
bits 16
cpu 386

extern dosHandlerSlot   ; void (*dosHandlerSlot[2])()

%macro STUB 2   ; slot number, stack bytes
section .text progbits alloc exec nowrite align=1
global dosInterruptStub%1
dosInterruptStub%1:
        cli
        push    ds
        push    es
        push    fs
        push    gs
        pushad
        mov     [cs:savedSs%1], ss
        mov     [cs:savedEsp%1], esp
        mov     ax, cs
        mov     ss, ax
        mov     esp, stackTop%1
        mov     ds, ax
        mov     es, ax
        cld
        mov     eax, [dosHandlerSlot + 4 * %1]
        call    eax
        mov     ss, [cs:savedSs%1]
        mov     esp, [cs:savedEsp%1]
        popad
        pop     gs
        pop     fs
        pop     es
        pop     ds
        iret

section .bss nobits alloc noexec write align=4
savedEsp%1:     resd 1
savedSs%1:      resw 1
                alignb 4
stack%1:        resb %2
stackTop%1:
%endmacro

STUB 0, 1024
STUB 1, 512
