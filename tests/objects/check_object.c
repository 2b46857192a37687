/* SPDX-License-Identifier: MIT */
/* A program that embeds a file through hexorin-cli's object file and the
 * header that goes with it, and compares, at run time, every byte with the
 * file itself, the size macro, sizeof, Data_End - Data and Data_len where
 * there is one. Built as C89 to
 * C23 and as C++98 to C++23 with every warning an error.
 * usage: check_object FILE TERMINATOR(0|1) CONST(0|1) */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "data.h"

static unsigned char expected[(1 << 20) + 16];

int main(int argc, char** argv)
{
    FILE* file;
    size_t length, i;
    size_t size = Data_Size; /* a variable: compared with no warning when it is 0 */
    int terminator, failures = 0;
    if (argc != 4 || (file = fopen(argv[1], "rb")) == NULL) {
        printf("FAILED: usage: check_object FILE TERMINATOR CONST\n");
        return 2;
    }
    length = fread(expected, 1, sizeof expected, file);
    fclose(file);
    terminator = atoi(argv[2]);
    if (size != length + (size_t)terminator) {
        printf("FAILED: Data_Size is %lu, the file has %lu bytes\n", (unsigned long)Data_Size, (unsigned long)length);
        ++failures;
    }
#if Data_Size > 0
    if (sizeof Data != Data_Size) {
        printf("FAILED: sizeof Data is %lu, not Data_Size\n", (unsigned long)sizeof Data);
        ++failures;
    }
#endif
    if ((size_t)(Data_End - Data) != size) {
        printf("FAILED: Data_End - Data is %ld\n", (long)(Data_End - Data));
        ++failures;
    }
    if (((size_t)Data & 15) != 0) {
        printf("FAILED: Data is not aligned to 16 bytes\n");
        ++failures;
    }
    for (i = 0; i < length && i < size; ++i) {
        if (Data[i] != expected[i]) {
            printf("FAILED: byte %lu is %u, not %u\n", (unsigned long)i, Data[i], expected[i]);
            ++failures;
            break;
        }
    }
    if (terminator && size > length && Data[length] != 0) {
        printf("FAILED: no terminator\n");
        ++failures;
    }
#ifdef HEXORIN_LENGTH_TYPE
    /* xxd -i's length variable, of the type's size on this machine. */
    if (Data_len != (HEXORIN_LENGTH_TYPE)size || sizeof Data_len != sizeof(HEXORIN_LENGTH_TYPE)) {
        printf("FAILED: Data_len is %lu, of %lu bytes\n", (unsigned long)Data_len, (unsigned long)sizeof Data_len);
        ++failures;
    }
#endif
#ifndef HEXORIN_CONST
    /* Writable data, as the array of the C header is: in a read-only
     * section this write would end the program. */
    if (size > 0) {
        volatile unsigned char* first = (volatile unsigned char*)Data;
        *first = (unsigned char)(*first + 1);
        *first = (unsigned char)(*first - 1);
    }
#endif
    (void)argv[3];
    if (failures == 0)
        printf("ok: %lu bytes\n", (unsigned long)length);
    return failures == 0 ? 0 : 1;
}
