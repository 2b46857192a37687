# SPDX-License-Identifier: MIT
"""The documents that a user reads against the code they describe:
hexorin_embed()'s every keyword in the README's and the manual page's
signature of it, and the license line atop every source.
usage: check_documents.py SOURCE_DIR"""
import os
import re
import sys

top = sys.argv[1]
failures = []


def read(path):
    with open(os.path.join(top, path), encoding="utf-8") as file:
        return file.read()


# The keywords the function takes, as cmake_parse_arguments lists them.
embed = read("cmake/HexorinEmbed.cmake")
call = re.search(r"cmake_parse_arguments\(PARSE_ARGV 1 EMBED((?:\s+\"[^\"]*\")+)\)", embed)
keywords = [word for group in re.findall(r"\"([^\"]*)\"", call.group(1)) for word in group.split(";") if word]
if len(keywords) < 5:
    failures.append(f"cannot read hexorin_embed()'s keywords: {keywords}")

signatures = {
    "README.md": re.findall(r"`hexorin_embed\(<target>[^`]*`", read("README.md")),
    "docs/hexorin-cli.1.in": re.findall(r"^\.B hexorin_embed\(\\fItarget.*$", read("docs/hexorin-cli.1.in"), re.M),
    "cmake/HexorinEmbed.cmake": re.findall(r"# hexorin_embed\(<target>(?:.|\n)*?\)\n", embed),
}
for document, found in signatures.items():
    if not found:
        failures.append(f"{document}: no signature of hexorin_embed()")
        continue
    words = set(re.findall(r"[A-Z_]+", " ".join(found)))
    for keyword in keywords:
        if keyword not in words:
            failures.append(f"{document}: hexorin_embed()'s signature lacks {keyword}")

# Every source names its license in its first lines.
sources = re.compile(r".*\.(cpp|h|c|cmake|sh|py|rc|asm)$|CMakeLists\.txt$")
for folder, subfolders, files in os.walk(top):
    subfolders[:] = [name for name in subfolders if name not in (".git", "build")]
    for name in files:
        path = os.path.join(folder, name)
        if sources.match(name):
            with open(path, encoding="utf-8", errors="replace") as file:
                head = "".join(file.readline() for _ in range(3))
            if "SPDX-License-Identifier: MIT" not in head:
                failures.append(f"{os.path.relpath(path, top)}: no SPDX-License-Identifier line at the top")

for failure in failures:
    print("FAILED:", failure)
print(f"{len(keywords)} keywords checked in {len(signatures)} documents; {len(failures)} failed")
sys.exit(1 if failures else 0)
