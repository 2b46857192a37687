/* SPDX-License-Identifier: MIT */
/* The object file in a program with no C library at all, as MSVC's side
 * links one (lld-link, no runtime, run under Wine): it compares every byte
 * with the same file embedded as string literals, the size macro, sizeof,
 * Data_End - Data and Data_len where there is one, and writes to writable
 * data. The process's exit code is 0, or 100 and the number
 * of faults: any other code means that the program did not run. */
#include "data.h"
#include "expected.h"

int start(void);
int start(void)
{
    unsigned long i;
    int faults = 0;
    if ((unsigned long)Data_Size != (unsigned long)Expected_Size - 1 + HEXORIN_TERMINATOR)
        ++faults;
#if Data_Size > 0
    if (sizeof Data != Data_Size)
        ++faults;
#endif
    if ((unsigned long)(Data_End - Data) != (unsigned long)Data_Size)
        ++faults;
    if (((unsigned long)(__SIZE_TYPE__)Data & 15) != 0)
        ++faults;
    for (i = 0; i < (unsigned long)Data_Size; ++i) {
        if (Data[i] != Expected[i]) {
            ++faults;
            break;
        }
    }
#ifdef HEXORIN_LENGTH_TYPE
    /* xxd -i's length variable, of the type's size on this machine. */
    if (Data_len != (HEXORIN_LENGTH_TYPE)Data_Size || sizeof Data_len != sizeof(HEXORIN_LENGTH_TYPE))
        ++faults;
#endif
#ifndef HEXORIN_CONST
    /* Writable data, as the C header's array is: in a read-only section
     * this write ends the program. */
    if (Data_Size > 0) {
        volatile unsigned char* first = (volatile unsigned char*)Data;
        *first = (unsigned char)(*first + 1);
        *first = (unsigned char)(*first - 1);
    }
#endif
    return faults == 0 ? 0 : 100 + faults;
}
