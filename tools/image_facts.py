"""Facts read from the linked chip image: section sizes, symbols, the vector
table, and the worst-case stack depth.

The stack depth combines the compiler's per-function stack usage (the
.ci call-graph files written with -fcallgraph-info=su, which carry the same
figures as the .su files) with the call graph of the final image, read
from its disassembly. The disassembly covers what the compiler never saw:
library functions without stack-usage data get their frame from their own
stack adjustments (push, stmdb, sub sp), calls made through a pointer are
assumed to reach any function whose address the image stores.
"""

import glob
import os
import re
import subprocess

FLASH_LIMIT = 32 * 1024
STATIC_RAM_LIMIT = 4 * 1024
STACK_BLOCK = 1024
STACK_MARGIN_MIN = STACK_BLOCK // 4  # at least 25 % of the block stays unused

# Basic exception frame of a core without FPU: r0-r3, r12, lr, pc, xPSR,
# plus one padding word when the stack is realigned to 8 bytes on entry.
EXCEPTION_FRAME = 8 * 4 + 4

HANDLERS = ("TIM4_IRQHandler", "EXTI0_IRQHandler")
ROOT = "Reset_Handler"

FLASH_SECTIONS = (".isr_vector", ".text", ".ARM.exidx", ".init_array", ".data")
RAM_SECTIONS = (".data", ".bss")
HEAP_SYMBOLS = ("malloc", "_malloc_r", "free", "_free_r", "realloc", "_realloc_r",
                "calloc", "sbrk", "_sbrk", "_sbrk_r", "__malloc_av_", "__malloc_free_list")


class ImageError(Exception):
    pass


def run(tool, *args):
    try:
        return subprocess.run([tool, *args], check=True, capture_output=True, text=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise ImageError(f"{tool} {' '.join(args)} failed: {error}") from error


def section_sizes(objdump, elf):
    """Name -> (size, vma) for every section of the image."""
    sections = {}
    for line in run(objdump, "-h", elf).splitlines():
        fields = line.split()
        if len(fields) >= 7 and fields[0].isdigit():
            sections[fields[1]] = (int(fields[2], 16), int(fields[3], 16))
    return sections


def symbols(objdump, elf):
    """List of (name, address, size, kind, section); kind 'F' for functions."""
    result = []
    for line in run(objdump, "-t", elf).splitlines():
        m = re.match(r"^([0-9a-f]{8}) (.{7}) (\S+)\s+([0-9a-f]{8}) (?:\.hidden |\.protected |\.internal )?(\S+)$", line)
        if not m:
            continue
        flags = m.group(2)
        kind = "F" if "F" in flags else ("O" if "O" in flags else "")
        result.append((m.group(5), int(m.group(1), 16), int(m.group(4), 16), kind, m.group(3)))
    return result


def symbol_address(syms, name):
    for sym, address, _, _, _ in syms:
        if sym == name:
            return address
    raise ImageError(f"symbol {name} not in the image")


def sizes(objdump, elf):
    sections = section_sizes(objdump, elf)
    flash = sum(sections.get(name, (0, 0))[0] for name in FLASH_SECTIONS)
    ram = sum(sections.get(name, (0, 0))[0] for name in RAM_SECTIONS)
    stack = sections.get(".stack", (0, 0))[0]
    return flash, ram, stack


# ---------------------------------------------------------------- stack depth

def read_callgraph_frames(directory):
    """Assembler name -> (bytes, qualifier) from every .ci file below directory."""
    frames = {}
    pattern = re.compile(r'node: \{ title: "([^"]+)" label: "[^"]*\\n(\d+) bytes \(([a-z,]+)\)')
    for path in glob.glob(os.path.join(directory, "**", "*.ci"), recursive=True):
        if os.sep + "CMakeFiles" + os.sep + "3." in path:  # compiler probes of the configure step
            continue
        with open(path, encoding="utf-8", errors="replace") as handle:
            for m in pattern.finditer(handle.read()):
                name, size, qualifier = m.group(1), int(m.group(2)), m.group(3)
                if qualifier == "dynamic":
                    raise ImageError(f"{name} ({path}) uses an unbounded amount of stack")
                old = frames.get(name, (0, ""))
                frames[name] = (max(old[0], size), qualifier)
    return frames


def _register_count(text):
    count = 0
    for part in text.split(","):
        part = part.strip()
        m = re.match(r"r(\d+)-r(\d+)$", part)
        count += int(m.group(2)) - int(m.group(1)) + 1 if m else 1
    return count


class Function:
    def __init__(self, names, address, size):
        self.names = names
        self.address = address
        self.size = size
        self.disassembly_frame = 0
        self.callees = set()
        self.indirect = False
        self.frame = 0
        self.frame_source = ""

    @property
    def name(self):
        return self.names[0]


def _functions(syms):
    by_address = {}
    for name, address, size, kind, section in syms:
        if kind != "F" or section != ".text":
            continue
        address &= ~1
        entry = by_address.setdefault(address, [[], 0])
        entry[0].append(name)
        entry[1] = max(entry[1], size)
    functions = [Function(sorted(names, key=lambda n: (n.startswith("_"), n)), address, size)
                 for address, (names, size) in sorted(by_address.items())]
    return functions


def _containing(functions, starts, address):
    """The function an address belongs to: the nearest symbol at or below it.
    Symbol sizes are not trusted, as some library symbols understate them."""
    import bisect
    index = bisect.bisect_right(starts, address) - 1
    return functions[index] if index >= 0 else None


def _address_taken(objdump, elf, functions, disassembly):
    """Functions whose address is stored in the image outside the vector table."""
    starts = {f.address: f for f in functions}
    taken = set()
    for m in re.finditer(r"\.word\s+0x([0-9a-f]{8})", disassembly):
        value = int(m.group(1), 16)
        if value & 1 and (value & ~1) in starts:
            taken.add(starts[value & ~1])
    # Initialised data may hold function pointers too.
    dump = run(objdump, "-s", "-j", ".data", elf) if ".data" in section_sizes(objdump, elf) else ""
    raw = bytearray()
    for line in dump.splitlines():
        m = re.match(r"^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            raw += bytes.fromhex(m.group(1).replace(" ", ""))
    for offset in range(0, len(raw) - 3, 4):
        value = int.from_bytes(raw[offset:offset + 4], "little")
        if value & 1 and (value & ~1) in starts:
            taken.add(starts[value & ~1])
    return taken


def stack_analysis(objdump, elf, callgraph_dir):
    syms = symbols(objdump, elf)
    functions = _functions(syms)
    starts = [f.address for f in functions]
    frames = read_callgraph_frames(callgraph_dir)
    disassembly = run(objdump, "-d", "--no-show-raw-insn", "-j", ".text", elf)

    current = None
    for line in disassembly.splitlines():
        m = re.match(r"^\s*([0-9a-f]+):\t(\S+)\s*(.*)$", line)
        if not m:
            continue
        address, mnemonic, operands = int(m.group(1), 16), m.group(2), m.group(3)
        function = _containing(functions, starts, address)
        if function is None:
            continue
        current = function
        operands = operands.split("@")[0].strip()
        base = mnemonic.split(".")[0]
        if base == "push":
            current.disassembly_frame += 4 * _register_count(operands.strip("{}"))
        elif base in ("stmdb", "stmfd") and operands.startswith("sp!"):
            current.disassembly_frame += 4 * _register_count(operands.split("{")[1].rstrip("}"))
        elif base in ("sub", "subw") and re.match(r"sp, (sp, )?#\d+$", operands):
            current.disassembly_frame += int(operands.rsplit("#", 1)[1])
        elif base in ("sub", "mov") and re.match(r"sp, (sp, )?r\d+$", operands):
            raise ImageError(f"{current.name} moves the stack pointer by a register value")
        elif base.startswith("str") and re.search(r"\[sp, #-(\d+)\]!$", operands):
            current.disassembly_frame += int(re.search(r"#-(\d+)", operands).group(1))
        elif base in ("blx", "bx") and re.match(r"r\d+$|ip$", operands):
            current.indirect = True
        elif base == "mov" and operands.startswith("pc,"):
            current.indirect = True
        else:
            target = re.match(r"([0-9a-f]+) <", operands)
            is_branch = base in ("bl", "b", "cbz", "cbnz") or re.match(r"b(eq|ne|cs|cc|mi|pl|vs|vc|hi|ls|ge|lt|gt|le)$", base)
            if target and is_branch:
                callee = _containing(functions, starts, int(target.group(1), 16))
                if callee is None:
                    raise ImageError(f"{current.name} branches to {target.group(1)}, outside every function")
                if callee is not current:
                    current.callees.add(callee)

    # Code that runs on into the next symbol (one entry falling into another,
    # or a symbol of no stated size).
    for this, following in zip(functions, functions[1:]):
        if this.size == 0 or this.address + this.size > following.address:
            this.callees.add(following)

    taken = _address_taken(objdump, elf, functions, disassembly)
    mismatches = []  # compiler and disassembly disagree: the larger is used
    for function in functions:
        if function.indirect:
            function.callees |= taken
        known = [frames[n] for n in function.names if n in frames]
        if known:
            compiled = max(size for size, _ in known)
            function.frame = max(compiled, function.disassembly_frame)
            function.frame_source = "compiler"
            if compiled != function.disassembly_frame:
                mismatches.append((function.name, compiled, function.disassembly_frame))
        else:
            function.frame = function.disassembly_frame
            function.frame_source = "disassembly"

    by_name = {name: f for f in functions for name in f.names}
    depth_cache = {}

    def deepest(function, trail):
        if function in trail:
            cycle = " > ".join(f.name for f in trail[trail.index(function):] + [function])
            raise ImageError(f"recursion, stack depth unbounded: {cycle}")
        if function in depth_cache:
            return depth_cache[function]
        best, best_path = 0, []
        for callee in sorted(function.callees, key=lambda f: f.address):
            depth, path = deepest(callee, trail + [function])
            if depth > best:
                best, best_path = depth, path
        result = (function.frame + best, [function] + best_path)
        depth_cache[function] = result
        return result

    def path_of(name):
        if name not in by_name:
            raise ImageError(f"{name} not found in the image")
        return deepest(by_name[name], [])

    main_depth, main_path = path_of(ROOT)
    handler_results = {name: path_of(name) for name in HANDLERS}
    handler_name = max(HANDLERS, key=lambda n: handler_results[n][0])
    handler_depth, handler_path = handler_results[handler_name]
    total = main_depth + EXCEPTION_FRAME + handler_depth
    library = sorted({f.name for f in functions if f.frame_source == "disassembly"})
    return {
        "total": total,
        "main_depth": main_depth,
        "main_path": [(f.name, f.frame) for f in main_path],
        "handler": handler_name,
        "handler_depth": handler_depth,
        "handler_path": [(f.name, f.frame) for f in handler_path],
        "handlers": {n: d for n, (d, _) in handler_results.items()},
        "indirect_targets": sorted(f.name for f in taken),
        "disassembly_frames": library,
        "mismatches": mismatches,
    }
