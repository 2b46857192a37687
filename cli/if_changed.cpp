// SPDX-License-Identifier: MIT
#include "if_changed.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

// Shared by every call: PathBeside returns this buffer, so each call overwrites the name the
// previous call gave.
char BesidePath[4096];
unsigned char Blocks[2][64 * 1024];

// True where both files can be read and hold the same bytes.
bool SameBytes(const char* first, const char* second)
{
    FILE* files[2] = {std::fopen(first, "rb"), std::fopen(second, "rb")};
    bool same = files[0] && files[1];
    while (same) {
        size_t read[2] = {std::fread(Blocks[0], 1, sizeof Blocks[0], files[0]),
                          std::fread(Blocks[1], 1, sizeof Blocks[1], files[1])};
        // Files of unequal length read unequal counts in some block. A file whose length is a
        // multiple of 64 KiB ends with a read of 0 on both sides, which compares equal and then
        // breaks the loop.
        same = read[0] == read[1] && std::memcmp(Blocks[0], Blocks[1], read[0]) == 0 && !std::ferror(files[0]) &&
               !std::ferror(files[1]);
        if (read[0] < sizeof Blocks[0])
            break;
    }
    for (FILE* file : files) {
        if (file)
            std::fclose(file);
    }
    return same;
}

}  // namespace

const char* PathBeside(const char* target)
{
    const int length = std::snprintf(BesidePath, sizeof BesidePath, "%s.hexorin-new", target);
    return length > 0 && static_cast<size_t>(length) < sizeof BesidePath ? BesidePath : nullptr;
}

bool SettleTarget(const char* written, const char* target)
{
    // A missing or unreadable target makes SameBytes false, so the written file replaces it.
    if (SameBytes(written, target))
        return std::remove(written) == 0;
    return ReplaceFileWith(target, written);
}
