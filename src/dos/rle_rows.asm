; The row loop of the run-length decoders for real mode (gfx/rle_rows.h says what it does; the
; virtual PC runs gfx/rle_rows.cpp). Called from compiled code with a 32-bit near call:
;
;   void dosDecodeRleRows(uint32_t src /* offset | segment << 16 */, uint32_t dst,
;                         uint32_t frameSegment, uint32_t width, uint32_t rows,
;                         uint32_t firstColumn, uint32_t endColumn)
;
; DS:SI walks the picture, ES is the frame buffer; literal runs move with rep movsd and the odd
; bytes with rep movsb, repeat runs fill with rep stosd / stosb. The argument slots on the stack
; are the callee's: the row's base offset and the runs left in the row live there. DS and ES
; are given back as SS, which is the program's one near group as they are. The routine's own
; stack is 16 bytes.
bits 16
cpu 386

kMaxRunsPerRow  equ 512
kScreenWidth    equ 320

section .text progbits alloc exec nowrite align=1
global dosDecodeRleRows

%define srcOffset   word [bp + 20]
%define srcSegment  word [bp + 22]
%define rowBase     word [bp + 24]
%define runsLeft    word [bp + 26]
%define frameSeg    word [bp + 28]
%define widthByte   byte [bp + 32]
%define width       word [bp + 32]
%define rowsLeft    word [bp + 36]
%define firstColumn word [bp + 40]
%define endColumn   word [bp + 44]

dosDecodeRleRows:
        push    ebp
        push    esi
        push    edi
        push    ebx
        mov     bp, sp                  ; ESP's high half is zero; [bp] addresses SS
        movzx   ax, widthByte
        mov     width, ax
        mov     si, srcOffset
        mov     es, frameSeg
        mov     ds, srcSegment
.row:   sub     rowsLeft, 1
        jb      .done
        xor     bx, bx                  ; the column of the next run
        mov     runsLeft, kMaxRunsPerRow
.run:   cmp     bx, width
        jae     .nextRow
        sub     runsLeft, 1
        jb      .nextRow
        lodsw                           ; AL = code, AH = count
        movzx   cx, ah
        cmp     al, 1
        je      .literal
        cmp     al, 2
        je      .repeat
        add     bx, cx                  ; transparent, or an unknown code: no data
        jmp     .run

.literal:
        mov     di, si                  ; the run's data
        add     si, cx                  ; the next run
        mov     dx, bx                  ; from = max(column, firstColumn)
        add     bx, cx                  ; to = min(column + count, endColumn)
        mov     ax, bx
        cmp     ax, endColumn
        jbe     .literalTo
        mov     ax, endColumn
.literalTo:
        cmp     dx, firstColumn
        jae     .literalFrom
        add     di, firstColumn         ; the data of the first column drawn
        sub     di, dx
        mov     dx, firstColumn
.literalFrom:
        sub     ax, dx
        jbe     .run                    ; nothing of it on screen
        mov     cx, rowBase
        add     cx, dx
        mov     dx, si                  ; the next run, kept
        mov     si, di
        mov     di, cx
        mov     cx, ax
        shr     cx, 2
        rep     movsd
        mov     cx, ax
        and     cx, 3
        rep     movsb
        mov     si, dx
        jmp     .run

.repeat:
        lodsb                           ; the colour
        mov     dx, bx
        add     bx, cx
        mov     di, bx
        cmp     di, endColumn
        jbe     .repeatTo
        mov     di, endColumn
.repeatTo:
        cmp     dx, firstColumn
        jae     .repeatFrom
        mov     dx, firstColumn
.repeatFrom:
        sub     di, dx
        jbe     .run
        mov     cx, di
        mov     di, rowBase
        add     di, dx
        mov     ah, al                  ; the colour in all four bytes of EAX
        mov     dx, ax
        shl     eax, 16
        mov     ax, dx
        mov     dx, cx
        shr     cx, 2
        rep     stosd
        mov     cx, dx
        and     cx, 3
        rep     stosb
        jmp     .run

.nextRow:
        add     rowBase, kScreenWidth
        jmp     .row

.done:  mov     ax, ss
        mov     ds, ax
        mov     es, ax
        pop     ebx
        pop     edi
        pop     esi
        pop     ebp
        o32 ret
