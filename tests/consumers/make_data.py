#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a data file for the consumers to embed.
usage: make_data.py SIZE PATH      SIZE bytes that run through every byte value
       make_data.py escapes PATH   every byte value before every byte value, then
                                   trigraph sequences: what string-literal escapes
                                   must survive
       make_data.py random PATH    one MiB of seeded random bytes"""
import random
import sys

kind, path = sys.argv[1], sys.argv[2]
if kind == "escapes":
    data = bytearray()
    for first in range(256):
        for second in range(256):
            data += bytes((first, second))
    for follower in b"=(/)'<!>-?":
        data += b"??" + bytes((follower,)) + b"???" + bytes((follower,)) + b"\\??" + bytes((follower,))
elif kind == "random":
    data = random.Random(1403).randbytes(1 << 20)
else:
    size = int(kind)
    data = bytes((i * 167 + 13 + i // 256) & 0xFF for i in range(size))
with open(path, "wb") as f:
    f.write(data)
