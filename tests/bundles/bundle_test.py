# SPDX-License-Identifier: MIT
"""hexorin-cli --bundle, proven by the programs that use it. A tree of
awkward names (spaces, quotes, backslashes, ??/, newlines, control bytes,
UTF-8, names that start with ".", links, an empty file, files of 1 MiB and
more) goes into every form; a program of two sources and two bundles
(check_bundle.c, bundle_user.c) reads every file back through every
function, built by gcc and clang in every C and C++ standard with every
warning an error, on every machine that runs here (natively, under
qemu-user, or under Wine); the Mach-O objects are linked by ld64.lld and
read back from the linked file. Then what the tools read in the objects,
the bad inputs, and two runs that must give the same bytes.
usage: bundle_test.py [--emulator EMULATOR] HEXORIN_CLI native|windows"""
import os
import shutil
import socket
import subprocess
import sys
import tempfile

args = sys.argv[1:]
emulator = []
if args[0] == "--emulator":
    emulator = [args[1]]
    args = args[2:]
cli, mode = os.path.abspath(args[0]), args[1]
windows = mode.startswith("windows")
tools = ["gcc", "clang-19", "ld64.lld-19", "lld-link-19", "llvm-objcopy-19", "llvm-readobj-19", "llvm-nm-19", "readelf", "objdump", "eu-elflint",
         "i686-linux-gnu-gcc", "aarch64-linux-gnu-gcc", "arm-linux-gnueabihf-gcc", "riscv64-linux-gnu-gcc",
         "qemu-aarch64", "qemu-arm", "qemu-riscv64"]
if windows:
    tools = [("x86_64" if mode.endswith("x86_64") else "i686") + "-w64-mingw32-gcc"]
missing = [tool for tool in tools if not shutil.which(tool)]
if missing:
    print(f"SKIPPED: not installed: {' '.join(missing)} (tools/install-deps.sh installs them)")
    sys.exit(0)
here = os.path.dirname(os.path.abspath(__file__))
work = tempfile.mkdtemp(prefix="bundle-test-")
os.chdir(work)
passed = failed = 0


def check(description, ok, detail=""):
    global passed, failed
    if ok:
        passed += 1
    else:
        failed += 1
        print(f"FAILED: {description}\n{detail[-3000:]}".rstrip())


def run(command, **options):
    return subprocess.run(command, capture_output=True, **options)


def hexorin(*arguments):
    return run(emulator + [cli] + list(arguments))


def write(path, data):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as file:
        file.write(data)


# ---- The tree ----------------------------------------------------------------
# Names no Windows file may have are left out there.
def content(seed, size):
    return bytes((i * seed + seed // 3) % 256 for i in range(size))


names = ["index.html", "css/app.css", "css/print.css", "with space.txt", "utf8-\u00e9\u6f22.txt",
         "empty", "zero\x00bytes", "deep/a/b/c/d.bin", "Upper.txt", "_under", "css-sibling"]
if not windows:
    names += ['quote".txt', "back\\slash.txt", "what??/x.txt", "new\nline.txt", "ctrl\x01\x1f\x7f.txt", "hash#$.txt"]
names = [name for name in names if "\x00" not in name] + ["zero-bytes.bin"]


def make_tree(root, big, order=1):
    """Writes the tree (in the given order of creation); returns {path in the bundle: bytes}."""
    files = {}
    for name in names[::order]:
        data = b"" if name == "empty" else content(sum(name.encode()) % 251 + 2, 40 + 37 * len(name))
        if name == "zero-bytes.bin":
            data = b"a\x00b\x00\x00c"
        write(os.path.join(root, name), data)
        files[name] = data
    write(os.path.join(root, ".hidden"), b"hidden")
    write(os.path.join(root, ".config/settings"), b"left out")
    if big:
        files["media/big.bin"] = content(11, (1 << 20) + 3)
        files["media/small.bin"] = content(5, 65536)
        for name in ("media/big.bin", "media/small.bin"):
            write(os.path.join(root, name), files[name])
    if not windows:
        os.symlink("index.html", os.path.join(root, "link-to-file"))
        os.symlink("css", os.path.join(root, "link-to-folder"))
        files["link-to-file"] = files["index.html"]
        for name in list(files):
            if name.startswith("css/"):
                files["link-to-folder/" + name[4:]] = files[name]
    return files


small = make_tree("small", big=False)
big = make_tree("big", big=True)
write("favicon.ico", b"\x00\x01icon")
write(".dotted", b"given by itself")
write("other.txt", b"the other bundle")
for tree in (small, big):
    tree["favicon.ico"] = b"\x00\x01icon"
    tree[".dotted"] = b"given by itself"


def expected(files, terminator=True):
    def fnv(data):
        hash = 2166136261
        for byte in data:
            hash = ((hash ^ byte) * 16777619) & 0xFFFFFFFF
        return hash
    lines = [f"{path.encode().hex()} {len(data)} {fnv(data):08x}"
             for path, data in sorted(files.items(), key=lambda item: item[0].encode())]
    return "\n".join(lines + [f"end {len(files)}"]) + "\n"


# ---- Each form, read back by its programs -------------------------------------
def bundle(folder, form, tree, title="Bundle", options=(), sources=None):
    """Writes FOLDER/<title lower>.h (and the object) of TREE and two files
    given by themselves; True when hexorin-cli did."""
    os.makedirs(folder, exist_ok=True)
    header = os.path.join(folder, title.lower() + ".h")
    if sources is None:
        sources = [tree, "favicon.ico", ".dotted"] if title == "Bundle" else ["other.txt"]
    if form.startswith("--object"):
        result = hexorin("--bundle", form, "--title", title, *options, *sources, os.path.join(folder, title.lower() + ".o"))
        header_result = hexorin("--bundle", "--object-header", "--title", title, *[o for o in options if o == "--const"],
                                *sources, header)
        ok = result.returncode == 0 and header_result.returncode == 0
        check(f"{folder}: hexorin-cli writes the object and its header", ok, (result.stderr + header_result.stderr).decode())
        return ok
    result = hexorin("--bundle", form, "--title", title, *options, *sources, header)
    check(f"{folder}: hexorin-cli writes {header}", result.returncode == 0, result.stderr.decode())
    return result.returncode == 0


def program(folder, compiler, flags, defines=(), runner=(), objects=True):
    """Builds the two-source program against FOLDER and runs it; its output, or None."""
    sources = [os.path.join(here, "check_bundle.c"), os.path.join(here, "bundle_user.c")]
    linked = [os.path.join(folder, name) for name in ("bundle.o", "other.o")] if objects else []
    language = ["-x", "c++"] if "++" in " ".join(flags) else []
    executable = os.path.join(folder, "check" + ("-".join(flags)).replace("=", "").replace("+", "x") + ".exe")
    build = run(compiler.split() + language + flags + ["-Wall", "-Wextra", "-pedantic", "-Werror", *defines,
                                                     "-I", folder] + sources + ["-x", "none"] * bool(linked) + linked +
                ["-o", executable])
    if build.returncode != 0:
        check(f"{folder}: {compiler} {' '.join(flags)} compiles and links, with no warning", False, build.stderr.decode())
        return None
    result = run(list(runner) + [executable])
    return result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace")


def reads_back(description, output, files, terminator=True):
    want = expected(files, terminator)
    check(f"{description}: every file read back through every function", output == want,
          f"got:\n{output}\nwanted:\n{want}")


forms = {"array": "--c", "literal": "--literal", "object": "--object"}
if not windows:
    c_standards = ["c89", "c99", "c11", "c17"]
    cxx_standards = ["c++98", "c++11", "c++14", "c++17", "c++20"]
    compilers = {"gcc": (c_standards + ["c2x"], cxx_standards + ["c++2b"]),
                 "clang-19": (c_standards + ["c23"], cxx_standards + ["c++23"])}
    for name, form in forms.items():
        folder = f"small-{name}"
        if not (bundle(folder, form, "small") and bundle(folder, form, "", title="Other")):
            continue
        for compiler, (cs, cxxs) in compilers.items():
            for standard in cs + cxxs:
                output = program(folder, compiler, [f"-std={standard}"], objects=form == "--object")
                if output is not None:
                    reads_back(f"{folder} {compiler} -std={standard}", output, small)
    # Read-only data and no terminator, and files of 1 MiB and more.
    for name, form in forms.items():
        for options, defines in (((), ()), (("--const", "--no-terminator"), ("-DCONST_DATA", "-DTERMINATOR=0"))):
            folder = f"big-{name}{''.join(options)}"
            if bundle(folder, form, "big", options=options) and bundle(folder, form, "", title="Other", options=options):
                output = program(folder, "gcc", ["-std=c99"], defines, objects=form == "--object")
                if output is not None:
                    reads_back(folder, output, big)

    # Every ELF machine that runs here, natively or under qemu-user.
    machines = [("x86_64-elf", "clang-19", []), ("i386-elf", "i686-linux-gnu-gcc -static", []),
                ("aarch64-elf", "aarch64-linux-gnu-gcc -static", ["qemu-aarch64"]),
                ("arm-elf", "arm-linux-gnueabihf-gcc -static", ["qemu-arm"]),
                ("riscv64-elf", "riscv64-linux-gnu-gcc -static", ["qemu-riscv64"])]
    for machine, compiler, runner in machines:
        folder = f"machine-{machine}"
        if bundle(folder, f"--object={machine}", "big") and bundle(folder, f"--object={machine}", "", title="Other"):
            output = program(folder, compiler, ["-std=c89"], runner=runner)
            if output is not None:
                reads_back(f"{folder} ({compiler})", output, big)

    # Mach-O: linked by ld64.lld; the linked file's data section read as the
    # header's functions read it.
    def read_bundle(data, terminator=True):
        number = lambda at: int.from_bytes(data[at:at + 8], "little")
        files = {}
        for i in range(number(0)):
            path_at, data_at, size = (number(8 + 24 * i + 8 * k) for k in range(3))
            path = data[path_at:data.index(b"\0", path_at)].decode()
            files[path] = data[data_at:data_at + size]
            if data_at % 16 or (terminator and data[data_at + size] != 0):
                files[path] = b"misaligned or no terminator"
        return files

    for machine, arch, platform in (("arm64-macho", "arm64", "macos 11.0 11.0"),
                                    ("x86_64-macho", "x86_64", "macos 10.7 10.7"),
                                    ("arm64-ios", "arm64", "ios 7.0 7.0")):
        for const in (False, True):
            folder = f"machine-{machine}{'-const' * const}"
            options = ("--const",) if const else ()
            if not bundle(folder, f"--object={machine}", "big", options=options):
                continue
            linked = os.path.join(folder, "bundle.dylib")
            link = run(["ld64.lld-19", "-dylib", "-arch", arch, "-platform_version", *platform.split(),
                        "-o", linked, os.path.join(folder, "bundle.o")])
            check(f"{folder}: ld64.lld links it, silently", link.returncode == 0 and not link.stderr, link.stderr.decode())
            section = "__TEXT,__const" if const else "__DATA,__data"
            symbols = run(["llvm-nm-19", "-m", linked]).stdout.decode()
            check(f"{folder}: _Bundle_Data starts {section}", f"({section}) external _Bundle_Data" in symbols, symbols)
            # The section's place in the linked file, as llvm-readobj gives it.
            sections = run(["llvm-readobj-19", "--sections", linked]).stdout.decode()
            name = section.split(",")[1]
            fields = sections.split(f"Name: {name} (")[1] if f"Name: {name} (" in sections else ""
            try:
                size = int(fields.split("Size: ")[1].split()[0], 16)
                offset = int(fields.split("Offset: ")[1].split()[0])
                with open(linked, "rb") as file:
                    found = read_bundle(file.read()[offset:offset + size])
            except (IndexError, ValueError) as error:
                found = {"unreadable": str(error).encode()}
            check(f"{folder}: every file in the linked data", found == big, str(sorted(found)))

    # COFF: linked into a DLL by lld-link, the data section dumped and read.
    for machine, flag in (("arm64-coff", "arm64"), ("x86_64-coff", "x64"), ("i386-coff", "x86")):
        for const in (False, True):
            folder = f"machine-{machine}{'-const' * const}"
            if not bundle(folder, f"--object={machine}", "big", options=("--const",) if const else ()):
                continue
            linked = os.path.join(folder, "bundle.dll")
            link = run(["lld-link-19", "/dll", "/noentry", f"/machine:{flag}", f"/out:{linked}",
                        os.path.join(folder, "bundle.o")] + (["/safeseh"] if flag == "x86" else []))
            check(f"{folder}: lld-link links it, silently", link.returncode == 0 and not link.stdout + link.stderr,
                  (link.stdout + link.stderr).decode())
            section = ".rdata" if const else ".data"
            dumped = os.path.join(folder, "section.bin")
            dump = run(["llvm-objcopy-19", f"--dump-section={section}={dumped}", linked, os.path.join(folder, "copy.dll")])
            found = {}
            if dump.returncode == 0:
                with open(dumped, "rb") as file:
                    found = read_bundle(file.read())
            check(f"{folder}: every file in the linked {section}", found == big, dump.stderr.decode() + str(sorted(found)))

    # What the tools read in the objects: nothing but what they are asked.
    def quiet(description, command):
        result = run(command)
        output = result.stdout.decode(errors="replace")
        check(description, result.returncode == 0 and not result.stderr and "warning" not in output.lower(),
              result.stderr.decode(errors="replace") + output[-500:])

    listed = run([cli, "--help"]).stdout.decode()
    all_machines = listed.split("Machines for --object=MACHINE:")[1].split()
    check("the help lists every machine", len(all_machines) > 20, listed)
    for machine in all_machines:
        folder = f"tools-{machine}"
        if not bundle(folder, f"--object={machine}", "small"):
            continue
        obj = os.path.join(folder, "bundle.o")
        quiet(f"{obj} ({machine}): llvm-readobj --all", ["llvm-readobj-19", "--all", obj])
        if machine.endswith("-elf"):
            quiet(f"{obj} ({machine}): readelf -a", ["readelf", "-a", "-W", obj])
            quiet(f"{obj} ({machine}): eu-elflint --strict", ["eu-elflint", "--strict", obj])
        if machine.endswith(("-elf", "-coff")):  # GNU objdump knows no Mach-O
            quiet(f"{obj} ({machine}): objdump -x", ["objdump", "-x", obj])
    for machine, bits in (("x86_64-coff", "0x800"), ("i386-coff", "0x801"), ("arm64-coff", "0x800")):
        symbols = run(["llvm-readobj-19", "--symbols", os.path.join(f"tools-{machine}", "bundle.o")]).stdout.decode()
        feature = symbols.split("Name: @feat.00")[1].split("}")[0] if "Name: @feat.00" in symbols else ""
        check(f"the {machine} bundle says what it is safe for (@feat.00 {bits})", f"Value: {int(bits, 16)}" in feature,
              feature or symbols[-800:])
    notes = run(["readelf", "-n", os.path.join("tools-x86_64-elf", "bundle.o")]).stdout.decode()
    check("the x86-64 bundle keeps IBT and SHSTK", "x86 feature: IBT, SHSTK" in notes, notes)
    notes = run(["readelf", "-n", os.path.join("tools-aarch64-elf", "bundle.o")]).stdout.decode()
    check("the AArch64 bundle keeps BTI and PAC", "AArch64 feature: BTI, PAC" in notes, notes)
    with open(os.path.join("big-object", "bundle.o"), "rb") as file:
        image = file.read()
    at = image.find(big["media/big.bin"])
    check("a file of 1 MiB and more starts 64 KiB-aligned in the object (where it can be cloned)",
          at > 0 and at % 65536 == 0, str(at))
    at = image.find(big["media/small.bin"])
    check("a smaller one on 16 bytes, not 64 KiB", at > 0 and at % 16 == 0, str(at))
else:
    # The Windows build: hexorin-cli.exe lists the folders with Windows'
    # calls; MinGW's programs, run under Wine, read every file back.
    machine = mode.split("-", 1)[1] + "-coff"
    compiler = ("x86_64" if machine.startswith("x86_64") else "i686") + "-w64-mingw32-gcc"
    for name, form in forms.items():
        if form == "--object":
            form = f"--object={machine}"
        for tree, files in (("small", small), ("big", big)):
            folder = f"{tree}-{name}"
            if bundle(folder, form, tree) and bundle(folder, form, "", title="Other"):
                for flags in (["-std=c99"], ["-std=c++11"]):
                    output = program(folder, compiler, flags, runner=emulator, objects=name == "object")
                    if output is not None:
                        reads_back(f"{folder} {' '.join(flags)} (under Wine)", output.replace("\r\n", "\n"), files)


# ---- Bad input ---------------------------------------------------------------
def refused(description, arguments, code, named=(), target=None):
    result = hexorin(*arguments)
    message = result.stderr.decode(errors="replace")
    ok = result.returncode == code and all(name in message for name in named)
    if target:
        ok = ok and not os.path.exists(target)
    check(f"{description}: exit {code}, naming {', '.join(named) or 'nothing'}", ok,
          f"exit {result.returncode}: {message}")


write("one/same.txt", b"1")
write("two/same.txt", b"2")
refused("two sources give one path", ["--bundle", "one", "two", "dup.h"], 2,
        ["one/same.txt", "two/same.txt"], "dup.h")
refused("the assembler form", ["--bundle", "--asm", "one", "x.inc"], 2, ["--c, --literal, --object"], "x.inc")
refused("a title that is no C identifier", ["--bundle", "--title", "my-assets", "one", "x.h"], 2, ["my-assets"], "x.h")
refused("a folder given twice", ["--bundle", "one", "one/", "dup.h"], 2, ["same.txt"], "dup.h")
for arguments, named in ((["--static"], "--static"), (["--length-variable=int"], "--length-variable"),
                         (["--title", "static"], "keyword"), (["--c", "--hidden"], "--hidden")):
    refused(f"--bundle with {' '.join(arguments)}", ["--bundle", *arguments, "one", "x.h"], 2, [named], "x.h")
refused("--all without --bundle", ["--all", "favicon.ico", "x.h"], 2, ["--all belongs to --bundle"], "x.h")
refused("--depfile with standard output", ["--bundle", "--depfile=x.d", "one", "-"], 2, ["--depfile"], "x.d")
refused("a source that is missing", ["--bundle", "one", "missing", "x.h"], 1, ["missing"], "x.h")
os.makedirs("empty-folder")
empty = bundle("empty", "--c", "", sources=["empty-folder"]) and bundle("empty", "--c", "", title="Other")
if not windows and empty:
    output = program("empty", "gcc", ["-std=c99"], objects=False)
    check("an empty folder is a bundle of 0 files", output == "end 0\n", str(output))

    # Not a file nor a folder, a link that leads nowhere, a folder that
    # leads back into itself: named, and no target left behind.
    os.makedirs("pipe/in")
    os.mkfifo("pipe/in/fifo")
    refused("a named pipe in a folder", ["--bundle", "pipe", "x.h"], 1, ["pipe/in/fifo"], "x.h")
    os.makedirs("sock")
    server = socket.socket(socket.AF_UNIX)
    server.bind("sock/socket")
    refused("a socket in a folder", ["--bundle", "sock", "x.h"], 1, ["sock/socket"], "x.h")
    refused("a device given", ["--bundle", "/dev/null", "x.h"], 1, ["/dev/null"], "x.h")
    os.makedirs("dangling")
    os.symlink("nowhere", "dangling/link")
    refused("a link that leads nowhere", ["--bundle", "dangling", "x.h"], 1,
            ["dangling/link", "No such file or directory"], "x.h")
    os.makedirs("loop/inner")
    os.symlink("..", "loop/inner/up")
    refused("a folder that leads back into itself", ["--bundle", "--object", "loop", "x.o"], 1, ["loop/inner/up"], "x.o")
    refused("standard input as a source", ["--bundle", "-", "x.h"], 2, ["standard input"], "x.h")
    # A file that cannot be read once the target is open: the target goes again.
    refused("a file unreadable when its turn comes", ["--bundle", "/proc/self/mem", "x.h"], 1, ["/proc/self/mem"], "x.h")
    # A file that says it is empty and is not (as /proc's are): its bytes are not lost.
    for form, target in (("--c", "x.h"), ("--object", "x.o")):
        refused(f"{form}: a file whose size is not what it holds", ["--bundle", form, "/proc/self/status", target], 1,
                ["changed size", "/proc/self/status"], target)
    # More than a 32-bit object holds (two sparse files of 2.5 GiB): refused
    # before anything is read or created, with no system error to name.
    os.makedirs("huge")
    for name in ("a.bin", "b.bin"):
        with open(os.path.join("huge", name), "wb") as file:
            file.truncate(5 << 29)
    result = hexorin("--bundle", "--object=i386-elf", "huge", "huge.o")
    check("a bundle larger than its object format: refused, nothing created",
          result.returncode == 1 and result.stderr == b"hexorin-cli: Source File too large for the object format\n"
          and not os.path.exists("huge.o"), f"exit {result.returncode}: {result.stderr.decode()}")
    # An interrupt (SIGTERM, sent by strace as the first large file is
    # copied) removes the partial target, as for a single file.
    if shutil.which("strace"):
        result = run(["strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=copy_file_range",
                      "-e", "inject=copy_file_range:signal=SIGTERM", cli, "--bundle", "--object", "big", "x.o"])
        check("an interrupted bundle: ended by the signal, no target left",
              result.returncode in (-15, 128 + 15) and not os.path.exists("x.o"),
              f"exit {result.returncode}: {result.stderr.decode()}")
    else:
        check("strace is installed (tools/install-deps.sh installs it)", False)
    write("given.txt", b"kept as it is")
    refused("the target is a source given", ["--bundle", "given.txt", "given.txt"], 1, ["given.txt"])
    check("... and that source is kept", open("given.txt", "rb").read() == b"kept as it is")

# Standard output takes the same bytes as a file (binary, on Windows too).
for form in ("--c", "--object"):
    to_file = hexorin("--bundle", form, "small", "favicon.ico", "file.out")
    to_output = hexorin("--bundle", form, "small", "favicon.ico", "-")
    check(f"{form}: standard output gets the bytes the file gets",
          to_file.returncode == to_output.returncode == 0 and to_output.stdout == open("file.out", "rb").read(),
          (to_file.stderr + to_output.stderr).decode())

# The title: a symbol NAME_Data of at most 1024 characters.
for length, code in ((1019, 0), (1020, 2)):
    result = hexorin("--bundle", "--object", "--title", "t" * length, "one", "long.o")
    check(f"a title of {length} characters: exit {code}", result.returncode == code, result.stderr.decode()[:300])

# A target inside a source folder is never embedded into itself.
for form, target in (("--c", "inside.h"), ("--object", "inside.o")):
    shutil.copytree("small", "self")
    first = hexorin("--bundle", form, "self", "self/" + target)
    outside = hexorin("--bundle", form, "small", target)
    second = hexorin("--bundle", form, "self", "self/" + target)
    same = first.returncode == second.returncode == outside.returncode == 0 and \
        open("self/" + target, "rb").read() == open(target, "rb").read()
    check(f"{form}: a target in the folder is not embedded into itself", same,
          (first.stderr + second.stderr + outside.stderr).decode())
    shutil.rmtree("self")

# ---- The same output for the same input --------------------------------------
# Two copies of the tree created in opposite orders (a folder lists its
# names in another order), in other places, from another current folder.
make_tree("again/deep/small", big=False, order=-1)
for form in ("--c", "--literal", "--object", "--object-header"):
    first = hexorin("--bundle", form, "--title", "Bundle", "small", "favicon.ico", "first.out")
    os.chdir("again")
    second = hexorin("--bundle", form, "--title", "Bundle", "deep/small", "../favicon.ico", "second.out")
    os.chdir(work)
    ok = first.returncode == second.returncode == 0 and \
        open("first.out", "rb").read() == open("again/second.out", "rb").read()
    check(f"{form}: two runs on two copies made in other orders give the same bytes", ok,
          (first.stderr + second.stderr).decode())

os.chdir("/")
shutil.rmtree(work, ignore_errors=True)
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
