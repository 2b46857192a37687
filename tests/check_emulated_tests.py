# SPDX-License-Identifier: MIT
"""Reads every test of a Windows build as CTest will run it and fails when
one hands the emulator (the Wine runner) anything but a Windows program:
Wine would run a Unix program too, and report 0 whatever it returned.

usage: check_emulated_tests.py CTEST BUILD_DIR EMULATOR"""
import json
import subprocess
import sys


def is_windows_program(path):
    try:
        with open(path, "rb") as program:
            return program.read(2) == b"MZ"
    except OSError:
        return False


def main():
    ctest, build, emulator = sys.argv[1:4]
    # Lists the tests without running any (the GoogleTest programs' lists
    # are read from what their discovery left, or made by it).
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                             capture_output=True, text=True, check=True)
    tests = json.loads(listing.stdout)["tests"]
    checked, wrong = 0, []
    for test in tests:
        command = test.get("command") or []
        if command and command[0] == emulator:
            checked += 1
            if len(command) < 2 or not is_windows_program(command[1]):
                wrong.append((test["name"], command[1:2]))
    for name, program in wrong:
        print(f"FAILED: {name} hands the emulator a program that is not a Windows one: {program}")
    print(f"{checked} tests run through {emulator}, {len(wrong)} of them wrongly")
    if checked == 0:
        print("FAILED: no test runs through the emulator: the check read nothing")
    return 1 if wrong or checked == 0 else 0


sys.exit(main())
