; bool pc::pushKeepsOldSp(): push sp / pop ax / cmp ax, sp. Called with a 32-bit near call.
bits 16
cpu 386

section .text progbits alloc exec nowrite align=1
global _ZN2pc14pushKeepsOldSpEv

_ZN2pc14pushKeepsOldSpEv:
        push    sp
        pop     ax
        cmp     ax, sp
        sete    al
        movzx   eax, al
        o32 ret
