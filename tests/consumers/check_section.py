#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Says in which kind of section an object file puts a symbol, as the
linker sees it: read-only (.rodata, .rdata) or writable (.data).

usage: check_section.py OBJDUMP SYMBOL read-only|writable OBJECT..."""

import subprocess
import sys

objdump, symbol, wanted, objects = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
found = []
for path in objects:
    table = subprocess.run([objdump, "-t", "-C", path], capture_output=True, text=True, check=True).stdout
    for line in table.splitlines():
        fields = line.split()
        # ELF: ... section size name; PE (MinGW): [..](sec N)(...) ... name, section from -h
        if fields and fields[-1] in (symbol, "_" + symbol):
            found.append((path, line))

if not found:
    sys.exit(f"FAILED: no symbol {symbol} in {' '.join(objects)}")
headers = {}
for path, line in found:
    if "(sec" in line:  # PE symbol table: the section by number
        number = int(line.split("(sec")[1].split(")")[0])
        listing = subprocess.run([objdump, "-h", path], capture_output=True, text=True, check=True).stdout
        names = [l.split()[1] for l in listing.splitlines() if l.strip()[:1].isdigit()]
        section = names[number - 1]
    else:
        section = line.split()[-3]
    read_only = section.startswith((".rodata", ".rdata"))
    writable = section.startswith(".data")
    ok = read_only if wanted == "read-only" else writable
    print(f"{path}: {symbol} in {section}")
    if not ok:
        sys.exit(f"FAILED: {symbol} is in {section}, not in a {wanted} section")
print(f"ok: {symbol} in a {wanted} section")
