/* One near group from offset 0: the speech driver's entry and code first, then the rest of the
   code, read-only data, the data segment (its first paragraph is the program's DataSegment),
   other data, zeroed data and the program's stack. Code, data and stack share one segment, so
   the whole group must end by 64 KiB: every near access lies below it. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(dosStart)

SECTIONS
{
  . = 0;
  .text : {
    KEEP(*(.text.driver_entry))
    *drivers_ctvoice_*(.text .text.*)
    *(.text.start)
    *(.text .text.*)
  }
  .rodata : {
    *(.rodata .rodata.*)
    dosConstructorsStart = .;
    *(.init_array .init_array.* .ctors .ctors.*)
    dosConstructorsEnd = .;
  }
  .data : {
    . = ALIGN(16);
    dosDataSegmentStart = .;
    KEEP(*(.dataseg))
    *(.data .data.*)
  }
  dosImageEnd = .;
  .bss (NOLOAD) : {
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    . += DEFINED(dosStackBytes) ? dosStackBytes : 1024;
  }
  dosStackTop = .;
  ASSERT(dosStackTop <= 0x10000, "the near group (code, data and stack) passes 64 KiB")
  ASSERT(dosConstructorsEnd == dosConstructorsStart, "static constructors are never run here")

  .exeinfo 0x100000 : { KEEP(*(.exeinfo)) }

  /DISCARD/ : { *(.eh_frame*) *(.comment) *(.note*) *(.gnu*) }
}
