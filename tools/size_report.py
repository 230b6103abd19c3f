#!/usr/bin/env python3
"""Prints the chip image's flash, static RAM and worst-case stack figures
against their budgets, and fails when one is exceeded."""

import argparse
import sys

import image_facts as facts


def percent(part, whole):
    return 100.0 * part / whole


def report(elf, objdump, callgraph_dir):
    flash, ram, stack_block = facts.sizes(objdump, elf)
    stack = facts.stack_analysis(objdump, elf, callgraph_dir)
    failures = []
    if stack_block != facts.STACK_BLOCK:
        failures.append(f"stack block is {stack_block} B, expected {facts.STACK_BLOCK} B")
    lines = ["orvane size report"]

    def budget(label, used, limit, minimum_margin=0, unit_note=""):
        margin = limit - used
        lines.append(f"  {label:<11} {used:6d} B used, limit {limit:6d} B{unit_note}, "
                     f"margin {margin:6d} B ({percent(margin, limit):.1f} %)")
        if margin < minimum_margin:
            failures.append(f"{label}: {used} B leaves {margin} B, needs at least {minimum_margin} B free")

    budget("flash", flash, facts.FLASH_LIMIT)
    budget("static RAM", ram, facts.STATIC_RAM_LIMIT, unit_note=" (stack block not counted)")
    budget("stack", stack["total"], facts.STACK_BLOCK, facts.STACK_MARGIN_MIN,
           unit_note=f" block, margin needed >= {facts.STACK_MARGIN_MIN} B")
    lines.append(f"    worst case = main path {stack['main_depth']} B + exception frame "
                 f"{facts.EXCEPTION_FRAME} B + {stack['handler']} {stack['handler_depth']} B")
    lines.append("    main path:    " + " > ".join(f"{n} {b}" for n, b in stack["main_path"]))
    lines.append("    handler path: " + " > ".join(f"{n} {b}" for n, b in stack["handler_path"]))
    lines.append("    handlers:     " + ", ".join(f"{n} {d} B" for n, d in stack["handlers"].items()))
    if stack["indirect_targets"]:
        lines.append("    calls through pointers may reach: " + ", ".join(stack["indirect_targets"]))
    lines.append(f"    frames from the disassembly (no compiler stack data): "
                 f"{len(stack['disassembly_frames'])} library functions")
    for name, compiled, seen in stack["mismatches"]:
        lines.append(f"    note: {name}: compiler says {compiled} B, disassembly {seen} B; the larger is used")
    sections = facts.section_sizes(objdump, elf)
    debug = sum(size for name, (size, _) in sections.items() if name.startswith(".debug_"))
    lines.append(f"  debug info  {debug:6d} B in orvane.elf only, never loaded: orvane.bin is the {flash} B of flash")
    return lines, failures


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--callgraph-dir", required=True, help="build tree holding the .ci files")
    parser.add_argument("--output", help="written only when every budget holds")
    args = parser.parse_args()
    try:
        lines, failures = report(args.elf, args.objdump, args.callgraph_dir)
    except facts.ImageError as error:
        print(f"size report: {error}", file=sys.stderr)
        return 2
    print("\n".join(lines))
    if failures:
        for failure in failures:
            print(f"BUDGET EXCEEDED: {failure}", file=sys.stderr)
        return 1
    if args.output:
        with open(args.output, "w", encoding="utf-8") as handle:
            handle.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
