#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Conversion speed and memory of hexorin-cli, side by side in one run with
`xxd -i` (the usual tool) and with the ceiling (dd copying a file of the
output's size), to a file and to /dev/null; then what compilers pay for the
headers of 4 MiB and 32 MiB, beside clang-19's #embed. Prints Markdown tables.

With WINDOWS_BUILDS (pairs of a label and a hexorin-cli.exe, each run through
its build's Wine runner), a second table puts the Windows builds under Wine
beside the native program, Wine's own start-up (an empty source) taken off.

Then the embedding table: from a file to a linked program through the
object file, the literal header, the array, xxd -i and #embed, and writing
the object against cp.

usage: bench.py HEXORIN_CLI WORK_FOLDER [LABEL WINE_RUNNER EXE]...
       bench.py HEXORIN_CLI WORK_FOLDER --embedding-only"""

import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import time

MiB = 1024 * 1024


def run(command, stdout_path=None):
    """Runs a command; its wall time in seconds."""
    out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
    start = time.perf_counter()
    code = subprocess.call(command, stdout=out)
    elapsed = time.perf_counter() - start
    if stdout_path:
        out.close()
    if code != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed


def peak_memory_kib(command, work):
    """Peak resident memory, as GNU time measures it: a child of Python's
    would also count the memory Python had before the exec."""
    report = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report] + command, check=True)
    with open(report) as f:
        return int(f.read().split()[-1])


def speeds(command, size, runs, stdout_path=None):
    """Best and median MB/s of input over `runs` runs."""
    times = [run(command, stdout_path) for _ in range(runs)]
    return size / 1e6 / min(times), size / 1e6 / statistics.median(times)


def callgrind_instructions(command):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                            capture_output=True, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def machine():
    cpu = "unknown processor"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    return f"{cpu}, {os.cpu_count()} cores, Linux {platform.release()}"


def compile_cost(command, work):
    """Wall time in seconds and peak resident memory in MB of one compiler run."""
    report = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", report] + command, check=True,
                   stdout=subprocess.DEVNULL)
    with open(report) as f:
        seconds, kib = f.read().split()[-2:]
    return float(seconds), int(kib) / 1024


def compile_table(cli, work):
    """What the user's compiler pays for the header: g++ and clang++ on xxd -i's
    array, Hexorin's array and its string literals, and clang-19 (as C23) on
    those and on its own #embed of the file."""
    print("\nCompiling the header (the compiler's work, not Hexorin's): `-c` of a file that includes it;"
          " best of 3 runs at 4 MiB, one at 32 MiB; random bytes.\n")
    print("| input | compiler | header | seconds | peak MB | seconds ÷ xxd -i | memory ÷ xxd -i |")
    print("|---|---|---|---:|---:|---:|---:|")
    compilers = [("g++ 12", ["g++", "-x", "c++"]), ("clang++ 14", ["clang++", "-x", "c++"])]
    if shutil.which("clang-19"):
        compilers.append(("clang-19 (C23)", ["clang-19", "-x", "c", "-std=c23"]))
    for mib in (4, 32):
        data = os.path.join(work, f"embed-{mib}.bin")
        with open(data, "wb") as f:
            f.write(os.urandom(mib * MiB))
        headers = {}
        for label, options in (("xxd -i", None), ("Hexorin --c", ["--c"]), ("Hexorin --literal", ["--literal"])):
            header = os.path.join(work, f"{label.split()[-1].strip('-')}-{mib}.h")
            if options is None:
                with open(header, "w") as out:  # xxd names the array after the path it is given
                    subprocess.run(["xxd", "-i", "-n", "Data", data], stdout=out, check=True)
            else:
                subprocess.run([cli] + options + ["--title", "Data", data, header], check=True)
            headers[label] = f'#include "{header}"\nint first(void) {{ return Data[0]; }}\n'
        headers["#embed"] = (f'const unsigned char Data[] = {{\n#embed "{data}"\n}};\n'
                             "int first(void) { return Data[0]; }\n")
        for compiler, command in compilers:
            baseline = None
            for label, text in headers.items():
                if label == "#embed" and not compiler.startswith("clang-19"):
                    continue
                source = os.path.join(work, "user.c")
                with open(source, "w") as f:
                    f.write(text)
                costs = [compile_cost(command + ["-c", source, "-o", os.devnull], work)
                         for _ in range(3 if mib == 4 else 1)]
                seconds, memory = min(c[0] for c in costs), min(c[1] for c in costs)
                baseline = baseline or (seconds, memory)
                print(f"| {mib} MiB | {compiler} | {label} | {seconds:.2f} | {memory:,.0f} | "
                      f"{seconds / baseline[0]:.2f} | {memory / baseline[1]:.2f} |")
                sys.stdout.flush()


EMBED_MAIN = """#include <stdio.h>
#include "data.h"
int main(void)
{
    unsigned long sum = 0, i;
    for (i = 0; i < (unsigned long)Data_Size; ++i)
        sum += Data[i];
    printf("%lu %lu\\n", (unsigned long)Data_Size, sum);
    return 0;
}
"""


def limited_cost(command, work, limit_seconds, limit_bytes):
    """Like compile_cost, within a time and an address-space limit: None when
    the command fails or runs out of either."""
    report = os.path.join(work, "time.txt")
    result = subprocess.run(["timeout", str(limit_seconds), "prlimit", f"--as={limit_bytes}", "/usr/bin/time",
                             "-f", "%e %M", "-o", report] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if result.returncode != 0:
        return None
    with open(report) as f:
        seconds, kib = f.read().split()[-2:]
    return float(seconds), int(kib) / 1024


def embed_table(cli, work):
    """From a data file to a linked program that sums it: write the embedding
    (Hexorin, xxd -i or nothing for #embed), compile, link; the seconds of
    all steps together and the largest peak memory of any, one run each,
    within 10 minutes and 16 GiB of address space a step; the data without
    a terminator, as xxd -i and #embed give it. Then writing the
    object against copying the file with cp, side by side."""
    print("\nEmbedding into a linked program (write + compile + link, `-O2`; one run each, a step"
          " limited to 600 s and 16 GiB of address space; random bytes):\n")
    print("| input | route | seconds | peak MB | seconds ÷ object | memory ÷ object |")
    print("|---|---|---:|---:|---:|---:|")
    main_c = os.path.join(work, "main.c")
    with open(main_c, "w") as f:
        f.write(EMBED_MAIN)
    program = os.path.join(work, "program")
    include = ["-I", work]
    header = os.path.join(work, "data.h")
    for mib in (4, 32, 1024):
        data = os.path.join(work, f"embed-{mib}.bin")
        with open(data, "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(MiB))
        obj = os.path.join(work, "data.o")
        # The headers that #embed and xxd -i need around them, for main.c.
        with open(os.path.join(work, "embed.h"), "w") as f:
            f.write(f'const unsigned char Data[] = {{\n#embed "{data}"\n}};\n#define Data_Size sizeof Data\n')
        with open(os.path.join(work, "xxd-wrapper.h"), "w") as f:
            f.write('#include "xxd.h"\n#define Data_Size Data_len\n')
        routes = [
            ("object + gcc", [[cli, "--object", "--no-terminator", "--title", "Data", data, obj],
                              [cli, "--object-header", "--no-terminator", "--title", "Data", data, header],
                              ["gcc", "-O2", *include, main_c, obj, "-o", program]]),
            ("--literal + gcc", [[cli, "--literal", "--no-terminator", "--title", "Data", data, header],
                                 ["gcc", "-O2", *include, main_c, "-o", program]]),
            ("--literal + clang-19", [[cli, "--literal", "--no-terminator", "--title", "Data", data, header],
                                      ["clang-19", "-O2", *include, main_c, "-o", program]]),
            ("#embed + clang-19", [["cp", os.path.join(work, "embed.h"), header],
                                   ["clang-19", "-std=c23", "-O2", *include, main_c, "-o", program]]),
        ]
        if mib <= 32:
            routes += [
                ("--c (array) + gcc", [[cli, "--c", "--no-terminator", "--title", "Data", data, header],
                                       ["gcc", "-O2", *include, main_c, "-o", program]]),
                ("xxd -i + gcc", [["sh", "-c", f"xxd -i -n Data {data} > {os.path.join(work, 'xxd.h')}"],
                                  ["cp", os.path.join(work, "xxd-wrapper.h"), header],
                                  ["gcc", "-O2", *include, main_c, "-o", program]]),
            ]
        baseline = None
        for label, steps in routes:
            total, peak, failed = 0.0, 0.0, False
            for step in steps:
                cost = limited_cost(step, work, 600, 16 << 30)
                if cost is None:
                    failed = True
                    break
                total += cost[0]
                peak = max(peak, cost[1])
            expected = f"{mib * MiB} "
            if not failed:
                output = subprocess.run([program], capture_output=True, text=True).stdout
                failed = not output.startswith(expected)
            if failed:
                print(f"| {mib} MiB | {label} | failed or over the limit | – | – | – |")
            else:
                baseline = baseline or (total, peak)
                print(f"| {mib} MiB | {label} | {total:.2f} | {peak:,.0f} | {total / baseline[0]:.1f} | "
                      f"{peak / baseline[1]:.1f} |")
            sys.stdout.flush()
            for leftover in (program, header, obj):
                if os.path.exists(leftover):
                    os.remove(leftover)
        os.remove(data)

    print("\nWriting the object against `cp` of the same file into the same folder (best of 5, alternating):\n")
    print("| input | cp MB/s | hexorin-cli --object MB/s | object ÷ cp | peak MB of hexorin-cli |")
    print("|---|---:|---:|---:|---:|")
    for mib in (64, 1024):
        data = os.path.join(work, f"copy-{mib}.bin")
        with open(data, "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(MiB))
        copy, obj = os.path.join(work, "copy.bin"), os.path.join(work, "copy.o")
        cp_times, object_times = [], []
        for _ in range(5):
            for target in (copy, obj):
                if os.path.exists(target):
                    os.remove(target)
            cp_times.append(run(["cp", data, copy]))
            object_times.append(run([cli, "--object", data, obj]))
        os.remove(obj)
        peak = peak_memory_kib([cli, "--object", data, obj], work) / 1024
        size = mib * MiB / 1e6
        cp_speed, object_speed = size / min(cp_times), size / min(object_times)
        print(f"| {mib} MiB | {cp_speed:,.0f} | {object_speed:,.0f} | {object_speed / cp_speed:.2f} | {peak:.1f} |")
        for leftover in (data, copy, obj):
            if os.path.exists(leftover):
                os.remove(leftover)


def rebuild_table(cli, work, source_dir):
    """The rebuild after a data file's bytes change and its size does not: a
    CMake project of eight sources that all include the embedding's header,
    built with hexorin_embed() (Makefiles), then built again after new bytes;
    the second build's seconds, best of 3. The object form converts and
    links; the header it used to write each time made every source compile
    again (shown by touching it); the literal form (static: eight sources)
    compiles them all."""
    print("\nRebuilding after new bytes of the same size (32 MiB, eight sources include the header;"
          " `cmake --build`, best of 3):\n")
    print("| form | seconds | ÷ object |")
    print("|---|---:|---:|")
    cli = os.path.abspath(cli)
    project = os.path.join(work, "rebuild")
    os.makedirs(project, exist_ok=True)
    data = os.path.join(project, "data.bin")
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(Rebuild C)\n"
                f'include("{source_dir}/cmake/HexorinEmbed.cmake")\n'
                "add_executable(program main.c " + " ".join(f"part{i}.c" for i in range(7)) + ")\n"
                "hexorin_embed(program data.bin TITLE Data ${FORM})\n")
    with open(os.path.join(project, "main.c"), "w") as f:
        f.write('#include <stdio.h>\n#include "data.bin.h"\n' +
                "".join(f"unsigned long part{i}(void);\n" for i in range(7)) +
                "int main(void) { unsigned long sum = 0" + "".join(f" + part{i}()" for i in range(7)) +
                '; printf("%lu\\n", sum + Data[0]); return 0; }\n')
    for i in range(7):
        with open(os.path.join(project, f"part{i}.c"), "w") as f:
            f.write('#include "data.bin.h"\n' f"unsigned long part{i}(void) {{ unsigned long s = 0, k;"
                    f" for (k = {i}; k < Data_Size; k += 4096) s += Data[k]; return s; }}\n")
    baseline = None
    for label, form, touch in (("object (the default)", "", False), ("object, header rewritten each time", "", True),
                               ("--literal --static + gcc", "LITERAL;STATIC", False)):
        build = os.path.join(project, "build-" + (form.replace(";", "-") or "object") + ("-touch" if touch else ""))
        with open(data, "wb") as f:
            f.write(os.urandom(32 * MiB))
        subprocess.run(["cmake", "-S", project, "-B", build, f"-DHEXORIN_CLI_EXECUTABLE={cli}",
                        f"-DFORM={form}", "-DCMAKE_BUILD_TYPE=Release"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", build], check=True, stdout=subprocess.DEVNULL)
        times = []
        for _ in range(3):
            time.sleep(1)  # a newer time stamp on any file system
            with open(data, "r+b") as f:
                f.write(os.urandom(32 * MiB))
            if touch:
                header = os.path.join(build, "hexorin-embed", "program", "data.bin.h")
                subprocess.run(["sh", "-c", f"sleep 1 && touch {header}"], check=True)
            times.append(run(["cmake", "--build", build]))
        best = min(times)
        baseline = baseline or best
        print(f"| {label} | {best:.2f} | {best / baseline:.1f} |")
        sys.stdout.flush()


def used_mb(folder):
    stats = os.statvfs(folder)
    return (stats.f_blocks - stats.f_bfree) * stats.f_frsize / 1e6


def clone_table(cli, work):
    """On loop-mounted file systems that share extents (XFS with reflink,
    btrfs): a 1 GiB file into an object against a plain copy (dd), cp told
    not to clone and cp told to, in the same file system, and the folder
    that holds it into a bundle; the seconds (best of 3) and the disk space
    that each result takes (used space after it, less before)."""
    print("\nOn file systems that share extents, 1 GiB into the same file system (loop-mounted; best of 3):\n")
    print("| file system | route | seconds | disk MB used by the result |")
    print("|---|---|---:|---:|")
    makers = {"XFS (reflink)": ["mkfs.xfs", "-q", "-m", "reflink=1"], "btrfs": ["mkfs.btrfs", "-q"]}
    for name, mkfs in makers.items():
        image, mount = os.path.join(work, "fs.img"), os.path.join(work, "fs")
        os.makedirs(mount, exist_ok=True)
        with open(image, "wb") as f:
            f.truncate(4 << 30)
        made = subprocess.run(mkfs + [image], capture_output=True, text=True) if shutil.which(mkfs[0]) else None
        mounted = made is not None and made.returncode == 0 and \
            subprocess.run(["mount", "-o", "loop", image, mount], capture_output=True).returncode == 0
        if not mounted:
            why = "not installed" if made is None else "cannot mount a loop device here (needs root)"
            print(f"| {name} | – | {why} | – |")
            os.remove(image)
            continue
        try:
            folder = os.path.join(mount, "folder")
            os.makedirs(folder)
            source = os.path.join(folder, "source.bin")
            with open(source, "wb") as f:
                for _ in range(1024):
                    f.write(os.urandom(MiB))
            os.sync()
            target = os.path.join(mount, "target")
            for label, command in (("a copy: dd bs=1M", ["dd", f"if={source}", f"of={target}", "bs=1M", "status=none"]),
                                   ("cp --reflink=never", ["cp", "--reflink=never", source, target]),
                                   ("cp --reflink=always", ["cp", "--reflink=always", source, target]),
                                   ("hexorin-cli --object", [cli, "--object", source, target]),
                                   ("hexorin-cli --bundle --object (its folder)",
                                    [cli, "--bundle", "--object", folder, target])):
                times, space = [], None
                for _ in range(3):
                    # XFS frees a removed file's blocks in the background:
                    # the space is read on a settled file system, once.
                    os.sync()
                    time.sleep(2)
                    before = used_mb(mount)
                    times.append(run(command))
                    os.sync()
                    space = used_mb(mount) - before if space is None else space
                    os.remove(target)
                print(f"| {name} | {label} | {min(times):.3f} | {space:,.1f} |")
                sys.stdout.flush()
        finally:
            subprocess.run(["umount", mount])
            os.remove(image)


LOOKUP_PROGRAM = r"""
#include <stdio.h>
#include <time.h>
#include "bundle.h"
int main(void)
{
    struct timespec start, end;
    size_t i, found = 0, rounds = 200, round, size;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (round = 0; round < rounds; ++round)
        for (i = 0; i < Bundle_Count; ++i)
            found += Bundle_Find(Bundle_Path(i), &size) != 0;
    clock_gettime(CLOCK_MONOTONIC, &end);
    printf("%zu %.1f\n", found, ((end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec)) / (rounds * Bundle_Count));
    return found != rounds * Bundle_Count;
}
"""


def make_folder(folder, count, size, per_folder):
    """COUNT files of SIZE bytes, PER_FOLDER to a subfolder, of varied bytes."""
    block = os.urandom(size + 4096)
    for i in range(count):
        path = os.path.join(folder, f"part-{i // per_folder:03d}", f"file-{i:05d}.bin")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(block[i % 4096:i % 4096 + size])


def bundle_table(cli, work):
    """A folder into an object (hexorin-cli --bundle --object) against tar
    writing the same folder into one file, in the same file system; the
    folder into a linked program through the object, the string-literal
    header and the array; lookups of every path."""
    folders = {"10,000 files of 1 KiB": (10000, 1024, 100), "100 files of 10 MiB": (100, 10 * MiB, 10)}
    paths = {}
    for name, (count, size, per_folder) in folders.items():
        paths[name] = os.path.join(work, f"folder-{count}")
        make_folder(paths[name], count, size, per_folder)
    os.sync()
    print("\nA folder into one file, in the same file system (ext4 here; best of 5, alternating):\n")
    print("| folder | tar -cf - FOLDER > FILE s | hexorin-cli --bundle --object s | object ÷ tar | peak MB of hexorin-cli |")
    print("|---|---:|---:|---:|---:|")
    out = os.path.join(work, "out.bin")
    for name, folder in paths.items():
        tar, obj = [], []
        for _ in range(5):
            tar.append(run(["sh", "-c", f"tar -cf - -C '{folder}' . > '{out}'"]))
            os.remove(out)
            obj.append(run([cli, "--bundle", "--object", "--title", "Bundle", folder, out]))
            os.remove(out)
        peak = peak_memory_kib([cli, "--bundle", "--object", "--title", "Bundle", folder, out], work) / 1024
        os.remove(out)
        print(f"| {name} | {min(tar):.3f} | {min(obj):.3f} | {min(obj) / min(tar):.2f} | {peak:.1f} |")
        sys.stdout.flush()

    print("\nA folder into a linked program that looks up every file (gcc -O2; seconds and the largest peak"
          " memory of any step; one run each):\n")
    print("| folder | form | seconds | peak MB | ÷ object (time) | ÷ object (memory) |")
    print("|---|---|---:|---:|---:|---:|")
    main_c = os.path.join(work, "lookup.c")
    with open(main_c, "w") as f:
        f.write(LOOKUP_PROGRAM)
    for name, folder in paths.items():
        count = folders[name][0]
        # The header forms of 1 GB would take gcc many minutes and far more
        # memory than here: a part of the folder, scaled up to the whole.
        part_count = count if count * folders[name][1] <= 16 * MiB else 2
        part = folder
        if part_count != count:
            part = os.path.join(work, "part")
            os.makedirs(part, exist_ok=True)
            for sub in sorted(os.listdir(folder))[:1]:
                for file in sorted(os.listdir(os.path.join(folder, sub)))[:part_count]:
                    shutil.copy(os.path.join(folder, sub, file), part)
        rows = []
        for form in ("object", "--literal", "--c"):
            build = os.path.join(work, "build")
            shutil.rmtree(build, ignore_errors=True)
            os.makedirs(build)
            header = os.path.join(build, "bundle.h")
            program = os.path.join(build, "lookup")
            if form == "object":
                obj = os.path.join(build, "bundle.o")
                steps = [[cli, "--bundle", "--object", "--title", "Bundle", folder, obj],
                         [cli, "--bundle", "--object-header", "--title", "Bundle", folder, header],
                         ["gcc", "-O2", "-I", build, main_c, obj, "-o", program]]
            else:
                steps = [[cli, "--bundle", form, "--title", "Bundle", part, header],
                         ["gcc", "-O2", "-DBundle_IMPLEMENTATION", "-I", build, main_c, "-o", program]]
            costs = [limited_cost(step, work, 1800, 16 << 30) for step in steps]
            if None in costs:
                rows.append((form, None, None, ""))
                continue
            scale = count / part_count if form != "object" else 1
            note = f" (a part of {part_count} files, × {scale:.0f})" if scale != 1 else ""
            rows.append((form, sum(c[0] for c in costs) * scale, max(c[1] for c in costs) * (scale if note else 1), note))
            if form == "object" and count == 10000:
                lookups = subprocess.run([program], capture_output=True, text=True, check=True).stdout.split()
                lookup_ns = float(lookups[1])
        shutil.rmtree(os.path.join(work, "part"), ignore_errors=True)
        base = rows[0]
        for form, seconds, peak, note in rows:
            label = {"object": "--object", "--literal": "--literal + gcc", "--c": "--c (array) + gcc"}[form] + note
            if seconds is None:
                print(f"| {name} | {label} | failed or over the limit | – | – | – |")
                continue
            print(f"| {name} | {label} | {seconds:,.2f} | {peak:,.0f} | {seconds / base[1]:,.1f} | {peak / base[2]:,.1f} |")
        sys.stdout.flush()
    print(f"\nLookups: Bundle_Find of every path of the 10,000, in turn: {lookup_ns:.0f} ns a lookup (gcc -O2).")
    for folder in paths.values():
        shutil.rmtree(folder)


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def windows_table(cli, builds, paths, work):
    """MB/s of input of each Windows build under Wine and of the native
    program, to NUL (/dev/null) and to a file, side by side."""
    empty = os.path.join(work, "empty.bin")
    open(empty, "wb").close()
    out_file = os.path.join(work, "out.txt")
    for label, runner, exe in builds:  # the first start of each kind of program is a cold one
        run([runner, exe, windows_path(empty), "NUL"])
    print("\nThe Windows builds under Wine, beside the native program. Wine's start-up (best of 7 runs"
          " on an empty source, between the timed runs) is taken off each time; MB/s of input, best of the runs.\n")
    print("| input | written to | program | best MB/s | Wine start-up s | time per byte ÷ 64-bit |")
    print("|---|---|---|---:|---:|---:|")
    for name in ("64 MiB", "1 GiB"):
        size = os.path.getsize(paths[name])
        runs = 3 if size > 64 * MiB else 7
        for sink_name in ("NUL", "a file"):
            rows = {}
            for label, runner, exe in builds:
                sink = "NUL" if sink_name == "NUL" else windows_path(out_file)
                starts, times = [], []
                for _ in range(runs):
                    starts.append(run([runner, exe, windows_path(empty), sink]))
                    times.append(run([runner, exe, windows_path(paths[name]), sink]))
                starts += [run([runner, exe, windows_path(empty), sink]) for _ in range(max(0, 7 - runs))]
                rows[label] = (max(min(times) - min(starts), 1e-6), min(starts))
            native_sink = "/dev/null" if sink_name == "NUL" else out_file
            rows["hexorin-cli (native)"] = (min(run([cli, paths[name], native_sink]) for _ in range(runs)), None)
            reference = rows.get("hexorin-cli.exe 64-bit", (None,))[0]
            for label, (seconds, start) in rows.items():
                ratio = f"{seconds / reference:.2f}" if reference else "–"
                start_text = f"{start:.2f}" if start is not None else "–"
                print(f"| {name} | {sink_name} | {label} | {size / 1e6 / seconds:,.0f} | {start_text} | {ratio} |")
            sys.stdout.flush()
    os.remove(out_file)


def main():
    cli, work = sys.argv[1], sys.argv[2]
    source_dir = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if len(sys.argv) > 3 and sys.argv[3] == "--embedding-only":
        print(f"Machine: {machine()}.")
        embed_table(cli, work)
        rebuild_table(cli, work, source_dir)
        return
    if len(sys.argv) > 3 and sys.argv[3] == "--clone-only":
        print(f"Machine: {machine()}.")
        clone_table(cli, work)
        return
    if len(sys.argv) > 3 and sys.argv[3] == "--bundle-only":
        print(f"Machine: {machine()}.")
        bundle_table(cli, work)
        return
    if len(sys.argv) > 3 and sys.argv[3] == "--rebuild-only":
        print(f"Machine: {machine()}.")
        rebuild_table(cli, work, source_dir)
        return
    builds = [tuple(sys.argv[i:i + 3]) for i in range(3, len(sys.argv), 3)]
    inputs = {"1 MiB": 1 * MiB, "64 MiB": 64 * MiB, "1 GiB": 1024 * MiB}
    paths = {}
    for name, size in inputs.items():
        paths[name] = os.path.join(work, name.replace(" ", "") + ".bin")
        with open(paths[name], "wb") as f:
            for _ in range(size // MiB):
                f.write(os.urandom(MiB))
    out_file = os.path.join(work, "out.txt")
    same_size = os.path.join(work, "same-size.txt")

    print(f"Machine: {machine()}. Single thread; MB/s of input (10^6 bytes per second).\n")
    print("| input | written to | tool | best MB/s | median MB/s | best ÷ xxd -i | best ÷ ceiling |")
    print("|---|---|---|---:|---:|---:|---:|")
    summary = {}
    for name, size in inputs.items():
        source = paths[name]
        big = size > 64 * MiB
        runs = 3 if big else 10
        # The ceiling copies a file as large as the C header made from this input.
        if not big:
            run([cli, source, same_size])
        for sink in (["/dev/null"] if big else [out_file, "/dev/null"]):
            sink_name = "/dev/null" if sink == "/dev/null" else "a file"
            rows = {
                "hexorin-cli (C array)": speeds([cli, source, sink], size, runs),
                "hexorin-cli (string literals)": speeds([cli, "--literal", source, sink], size, runs),
                "hexorin-cli (assembler)": speeds([cli, "--asm", source, sink], size, runs),
            }
            if not big:  # xxd -i needs about a minute a GiB
                rows["xxd -i"] = speeds(["xxd", "-i", source], size, 3 if size > MiB else runs, sink)
                rows["ceiling: dd bs=1M"] = speeds(["dd", "if=" + same_size, "of=" + sink, "bs=1M", "status=none"],
                                                   size, runs)
            xxd = rows.get("xxd -i", (None,))[0]
            ceiling = rows.get("ceiling: dd bs=1M", (None,))[0]
            for tool, (best, median) in rows.items():
                versus_xxd = f"{best / xxd:.1f}" if xxd else "–"
                versus_ceiling = f"{best / ceiling:.2f}" if ceiling else "–"
                print(f"| {name} | {sink_name} | {tool} | {best:,.0f} | {median:,.0f} | {versus_xxd} | "
                      f"{versus_ceiling} |")
                summary[(name, sink_name, tool)] = (best, versus_xxd, versus_ceiling)
            sys.stdout.flush()

    print("\n| input | peak resident memory of hexorin-cli |")
    print("|---|---:|")
    for name in inputs:
        peak = peak_memory_kib([cli, paths[name], "/dev/null"], work)
        print(f"| {name} | {peak / 1024:.1f} MiB |")

    four = os.path.join(work, "4MiB.bin")
    with open(four, "wb") as f:
        f.write(os.urandom(4 * MiB))
    empty = os.path.join(work, "empty.bin")
    open(empty, "wb").close()
    per_byte = (callgrind_instructions([cli, four, "/dev/null"]) -
                callgrind_instructions([cli, empty, "/dev/null"])) / (4 * MiB)
    print(f"\nInstructions per input byte (callgrind, 4 MiB less empty, C array): {per_byte:.2f}")

    best = summary[("64 MiB", "/dev/null", "hexorin-cli (C array)")]
    to_file = summary[("64 MiB", "a file", "hexorin-cli (C array)")]
    print(f"\nTargets (64 MiB, C array): to /dev/null {best[1]} × xxd -i (at least 60); "
          f"to a file {to_file[2]} of the ceiling (at least 0.5); {per_byte:.2f} instructions a byte (at most 10).")
    compile_table(cli, work)
    embed_table(cli, work)
    rebuild_table(cli, work, source_dir)
    clone_table(cli, work)
    bundle_table(cli, work)
    if builds:
        windows_table(cli, builds, paths, work)


if __name__ == "__main__":
    main()
