#!/usr/bin/env python3
"""Checks of the linked chip image: vector table, memory layout, budgets,
no static constructors, no heap."""

import argparse
import re
import sys
import unittest

import image_facts as facts

ARGS = None
VECTORS = 16 + 45
FLASH_BASE = 0x08000000
RAM_BASE = 0x20000000
RESERVED_SYSTEM_ENTRIES = (7, 8, 9, 10, 13)
EXTI0_ENTRY = 16 + 6
TIM4_ENTRY = 16 + 30


class Image:
    def __init__(self, args):
        self.syms = facts.symbols(args.objdump, args.elf)
        self.sections = facts.section_sizes(args.objdump, args.elf)
        with open(args.bin, "rb") as handle:
            self.bin = handle.read()

    def address(self, name):
        return facts.symbol_address(self.syms, name)

    def vector(self, index):
        return int.from_bytes(self.bin[4 * index:4 * index + 4], "little")


class VectorTable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.image = Image(ARGS)

    def test_table_is_at_flash_start_with_61_entries(self):
        self.assertEqual(self.image.address("g_pfnVectors"), FLASH_BASE)
        self.assertEqual(self.image.sections[".isr_vector"], (4 * VECTORS, FLASH_BASE))

    def test_entries_point_at_their_handlers(self):
        # Thumb code: every handler address has bit 0 set.
        expected = {1: "Reset_Handler", EXTI0_ENTRY: "EXTI0_IRQHandler", TIM4_ENTRY: "TIM4_IRQHandler"}
        default = self.image.address("Default_Handler") | 1
        for index in range(1, VECTORS):
            with self.subTest(entry=index):
                if index in expected:
                    want = self.image.address(expected[index]) | 1
                elif index in RESERVED_SYSTEM_ENTRIES:
                    want = 0
                else:
                    want = default
                self.assertEqual(hex(self.image.vector(index)), hex(want))

    def test_default_handler_is_an_endless_loop(self):
        start = self.image.address("Default_Handler") & ~1
        offset = start - FLASH_BASE
        halfword = int.from_bytes(self.image.bin[offset:offset + 2], "little")
        self.assertEqual(hex(halfword), hex(0xE7FE), "Default_Handler must begin with a branch to itself")

    def test_initial_stack_pointer_is_end_of_stack_block(self):
        stack_size, stack_start = self.image.sections[".stack"]
        self.assertEqual(stack_size, facts.STACK_BLOCK)
        self.assertEqual(self.image.vector(0), stack_start + stack_size)
        self.assertEqual(self.image.vector(0), self.image.address("_estack"))
        self.assertEqual(self.image.vector(0) % 8, 0, "the stack pointer must start 8-byte aligned")


class MemoryLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.image = Image(ARGS)

    def test_ram_holds_data_then_zeroed_data_then_stack(self):
        data_size, data_start = self.image.sections[".data"]
        bss_size, bss_start = self.image.sections[".bss"]
        _, stack_start = self.image.sections[".stack"]
        self.assertEqual(data_start, RAM_BASE)
        self.assertEqual(bss_start, data_start + data_size)
        # The stack grows down towards the zeroed data, with at most alignment between.
        self.assertLess(stack_start - (bss_start + bss_size), 8)
        self.assertGreaterEqual(stack_start, bss_start + bss_size)

    def test_binary_holds_code_then_initial_data(self):
        data_size, _ = self.image.sections[".data"]
        load = self.image.address("_sidata")
        self.assertEqual(len(self.image.bin), load - FLASH_BASE + data_size)

    def test_sizes_within_budget(self):
        flash, ram, _ = facts.sizes(ARGS.objdump, ARGS.elf)
        self.assertLessEqual(flash, facts.FLASH_LIMIT)
        self.assertLessEqual(ram, facts.STATIC_RAM_LIMIT)
        stack = facts.stack_analysis(ARGS.objdump, ARGS.elf, ARGS.callgraph_dir)
        self.assertLessEqual(stack["total"], facts.STACK_BLOCK - facts.STACK_MARGIN_MIN)

    def test_no_static_constructors(self):
        for name in (".init_array", ".preinit_array", ".ctors"):
            with self.subTest(section=name):
                self.assertEqual(self.image.sections.get(name, (0, 0))[0], 0)

    def test_no_heap(self):
        present = sorted({name for name, *_ in self.image.syms if name in facts.HEAP_SYMBOLS})
        self.assertEqual(present, [], "allocation code is linked in")
        self.assertFalse([n for n, *_ in self.image.syms if re.fullmatch(r"_?end|__heap_\w+", n)],
                         "the image must not define a heap start")


class DelayLoop(unittest.TestCase):
    """The virtual board's cost of one Delay iteration was derived from this
    exact loop; a different compiled loop needs a new derivation."""

    CALIBRATED = ["sub", "str", "ldr", "cbnz", "add", "bx", "ldr", "subs", "str", "b.n"]

    def test_loop_is_the_calibrated_one(self):
        image = Image(ARGS)
        name = next(n for n, *_ in image.syms if re.fullmatch(r"_Z5Delay[jm]", n))
        start = image.address(name) & ~1
        self.assertEqual(start % 8, 0, "Delay must start on a 64-bit flash line")
        text = facts.run(ARGS.objdump, "-d", "--no-show-raw-insn", f"--disassemble={name}", ARGS.elf)
        mnemonics = re.findall(r"^\s*[0-9a-f]+:\t(\S+)", text, re.M)
        self.assertEqual(mnemonics, self.CALIBRATED)


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--bin", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--callgraph-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
