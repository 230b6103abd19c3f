#!/usr/bin/env python3
"""The firmware's data into sections of its own, in a WebAssembly object.

What objcopy --rename-section does for the native build: every writable
data segment of the combined firmware object (.data*, .bss*) is renamed
orvane_data or orvane_bss, so that the linker's __start_/__stop_ symbols
bound them and the virtual board can restore them at each power-on. A
segment of any other kind but read-only data fails the build, as a variable
outside them would not be reset.

usage: isolate_firmware_data.py IN.o OUT.o
"""
import sys

SEGMENT_INFO = 5  # the linking section's subsection of segment names


def leb(data, pos):
    value = shift = 0
    while True:
        byte = data[pos]
        pos += 1
        value |= (byte & 0x7F) << shift
        shift += 7
        if not byte & 0x80:
            return value, pos


def to_leb(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        out.append(byte | (0x80 if value else 0))
        if not value:
            return bytes(out)


def isolated_name(name):
    if name == ".data" or name.startswith(".data."):
        return "orvane_data"
    if name == ".bss" or name.startswith(".bss."):
        return "orvane_bss"
    if name in ("orvane_data", "orvane_bss") or name == ".rodata" or name.startswith(".rodata."):
        return name
    raise ValueError(f"firmware data outside orvane_data/orvane_bss: {name}")


def rename_segments(info):
    count, pos = leb(info, 0)
    out = bytearray(to_leb(count))
    for _ in range(count):
        length, pos = leb(info, pos)
        name = info[pos:pos + length].decode()
        pos += length
        alignment, pos = leb(info, pos)
        flags, pos = leb(info, pos)
        new = isolated_name(name).encode()
        out += to_leb(len(new)) + new + to_leb(alignment) + to_leb(flags)
    return bytes(out)


def rewrite_linking(payload):
    version, pos = leb(payload, 0)
    out = bytearray(payload[:pos])
    while pos < len(payload):
        kind = payload[pos]
        size, start = leb(payload, pos + 1)
        body = payload[start:start + size]
        if kind == SEGMENT_INFO:
            body = rename_segments(body)
        out += bytes([kind]) + to_leb(len(body)) + body
        pos = start + size
    return bytes(out)


def isolate(data):
    if data[:8] != b"\0asm\x01\0\0\0":
        raise ValueError("not a WebAssembly object")
    out = bytearray(data[:8])
    pos = 8
    found = False
    while pos < len(data):
        section_id = data[pos]
        size, start = leb(data, pos + 1)
        payload = data[start:start + size]
        if section_id == 0:
            name_length, name_start = leb(payload, 0)
            if payload[name_start:name_start + name_length] == b"linking":
                head = payload[:name_start + name_length]
                payload = head + rewrite_linking(payload[name_start + name_length:])
                found = True
        out += bytes([section_id]) + to_leb(len(payload)) + payload
        pos = start + size
    if not found:
        raise ValueError("no linking section: not a relocatable object")
    return bytes(out)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: isolate_firmware_data.py IN.o OUT.o")
    try:
        with open(sys.argv[1], "rb") as f:
            result = isolate(f.read())
    except (OSError, ValueError, IndexError) as error:
        sys.exit(f"isolate_firmware_data.py: {sys.argv[1]}: {error}")
    with open(sys.argv[2], "wb") as f:
        f.write(result)


if __name__ == "__main__":
    main()
