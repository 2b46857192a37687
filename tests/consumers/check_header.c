/* SPDX-License-Identifier: MIT */
/* The C compiler's view of a header hexorin-cli made from the file named on
   the command line (symbol Data): every byte, the size macro, and for the
   string-literal form its own closing zero behind the data. Compiled as
   C90, C11 and, through check_literal.cpp, as C++17. */
#include <stdio.h>
#include <string.h>

#include "data.h"

#ifndef HEXORIN_LITERAL
#define HEXORIN_LITERAL 0
#endif

/* A literal's closing zero is the terminator, or stays behind the data. */
typedef char SizeMacroAgrees[sizeof(Data) == Data_Size + (HEXORIN_LITERAL && !HEXORIN_TERMINATOR) ? 1 : -1];

int main(int argc, char** argv)
{
    static unsigned char expected[(1 << 20) + 1024];
    size_t count;
    FILE* source = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (!source) {
        printf("FAILED: cannot read the data file\n");
        return 2;
    }
    count = fread(expected, 1, sizeof expected - 1, source);
    fclose(source);
    if (HEXORIN_TERMINATOR)
        expected[count++] = 0;
    if (Data_Size != count || memcmp(expected, Data, count) != 0 || (HEXORIN_LITERAL && Data[sizeof(Data) - 1] != 0)) {
        printf("FAILED: %u bytes embedded, %u expected\n", (unsigned)Data_Size, (unsigned)count);
        return 1;
    }
    printf("ok: %u bytes\n", (unsigned)count);
    return 0;
}
