; PASSLOG.COM: a resident logger of the BIOS keyboard service's "is a key waiting?" calls
; (int 16h, AH=01h), which the show makes once after every picture pass. Each call records the
; low word of the BIOS tick count at 0040:006Ch, up to 16,000 of them.
;   PASSLOG       installs itself and stays resident
;   PASSLOG D     writes the recorded ticks (16-bit words, in order) to PASSES.BIN
; The resident copy is found again through interrupt vector 66h, which points at its record.
        org 100h
        cpu 8086

kMaxRecords equ 16000

start:  mov si, 81h
.skip:  lodsb
        cmp al, ' '
        je .skip
        and al, 0DFh
        cmp al, 'D'
        je dump

install:
        mov ax, 3516h
        int 21h
        mov [old16], bx
        mov [old16 + 2], es
        mov dx, keyboard
        mov ax, 2516h
        int 21h
        mov dx, count
        mov ax, 2566h
        int 21h
        mov dx, (resident_end - $$ + 100h + 15) / 16
        mov ax, 3100h
        int 21h

dump:   mov ax, 3566h            ; ES:BX = the resident copy's count, its records behind it
        int 21h
        mov ah, 3Ch
        xor cx, cx
        mov dx, name
        int 21h
        jc .fail
        mov bx, ax
        mov cx, [es:count]
        shl cx, 1
        push ds
        push es
        pop ds
        mov dx, records
        mov ah, 40h
        int 21h
        pop ds
        mov ah, 3Eh
        int 21h
        mov ax, 4C00h
        int 21h
.fail:  mov ax, 4C01h
        int 21h

name:   db "PASSES.BIN", 0

; --- resident from here on: the handler, then its data --------------------------------------
keyboard:
        cmp ah, 01h
        jne .chain
        push ax
        push bx
        push es
        mov bx, [cs:count]
        cmp bx, kMaxRecords
        jae .full
        mov ax, 40h
        mov es, ax
        mov ax, [es:6Ch]
        shl bx, 1
        mov [cs:records + bx], ax
        inc word [cs:count]
.full:  pop es
        pop bx
        pop ax
.chain: jmp far [cs:old16]

old16:  dd 0
count:  dw 0
records:
resident_end equ records + kMaxRecords * 2
