/* STM32L151 medium density (xB): 128 KB flash, 16 KB RAM. The firmware's
   budgets (32 KB flash, 4 KB static RAM) are checked after the link. */

ENTRY(Reset_Handler)

STACK_SIZE = 1024;

MEMORY
{
    FLASH (rx) : ORIGIN = 0x08000000, LENGTH = 128K
    RAM (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}

SECTIONS
{
    .isr_vector :
    {
        KEEP(*(.isr_vector))
    } > FLASH

    .text :
    {
        *(.text .text.*)
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > FLASH

    /* Unwind tables, should any library object bring them. */
    .ARM.exidx :
    {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    } > FLASH

    /* Static constructors are not run: the start-up code has no loop for
       them, so any entry here would be a constructor silently skipped. */
    .init_array :
    {
        KEEP(*(.preinit_array*))
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array*))
        KEEP(*(.ctors*))
    } > FLASH
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported: .init_array must be empty")

    /* Thread-local data would need a thread pointer nobody sets up. */
    .tdata : { *(.tdata .tdata.*) } > FLASH
    .tbss : { *(.tbss .tbss.*) } > FLASH
    ASSERT(SIZEOF(.tdata) + SIZEOF(.tbss) == 0, "thread-local data is not supported")

    .data : ALIGN(4)
    {
        _sdata = .;
        *(.data .data.*)
        . = ALIGN(4);
        _edata = .;
    } > RAM AT > FLASH
    _sidata = LOADADDR(.data);

    .bss (NOLOAD) : ALIGN(4)
    {
        _sbss = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        _ebss = .;
    } > RAM

    /* One stack for main and both handlers, right above the zeroed data;
       its end is the initial stack pointer. No heap. */
    .stack (NOLOAD) : ALIGN(8)
    {
        _sstack = .;
        . = . + STACK_SIZE;
        _estack = .;
    } > RAM

    /DISCARD/ :
    {
        *(.fini_array*)
        *(.dtors*)
    }
}
