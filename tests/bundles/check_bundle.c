/* SPDX-License-Identifier: MIT */
/* Reads every file of the bundle Bundle (bundle.h) back through every
   function, prints a line for each (its path in hex, its size, a hash of
   its bytes) for the test to compare with the files themselves, and checks
   what needs no file: the order, the alignment, the terminator, Find of a
   missing path, the ends of the index, writes where the data is not const.
   Exits with the number of faults. Compiles as every C and C++ standard.
   -DTERMINATOR=0 for a bundle written with --no-terminator; -DCONST_DATA
   for one written with --const. */
#include <stdio.h>
#include <string.h>

#define Bundle_IMPLEMENTATION
#include "bundle.h"

#ifndef TERMINATOR
#define TERMINATOR 1
#endif

/* In bundle_user.c: the same bundle from another source, and a second one. */
const unsigned char *FoundElsewhere(const char *path, size_t *size);
size_t OtherCount(void);

static int faults = 0;

static void Fault(const char *what, size_t index)
{
    printf("FAULT %s (file %lu)\n", what, (unsigned long)index);
    ++faults;
}

static unsigned long Hash(const unsigned char *bytes, size_t size)
{
    unsigned long hash = 2166136261UL;
    size_t i;
    for (i = 0; i < size; ++i)
        hash = ((hash ^ bytes[i]) * 16777619UL) & 0xFFFFFFFFUL;
    return hash;
}

int main(void)
{
    size_t i, untouched = 7;
    /* Not i < Bundle_Count: with 0 files, compilers warn that it is never true. */
    for (i = 0; Bundle_Path(i); ++i) {
        const char *path = Bundle_Path(i);
        size_t size = 0, found = 0, elsewhere = 0;
        const unsigned char *data = Bundle_At(i, &size);
        const unsigned char *c;
        if (!path || !data) {
            Fault("no path or no data", i);
            continue;
        }
        if (Bundle_Find(path, &found) != data || found != size)
            Fault("Find does not give what At gives", i);
        if (Bundle_Find(path, 0) != data || Bundle_At(i, 0) != data)
            Fault("a null size is not taken", i);
        if (FoundElsewhere(path, &elsewhere) != data || elsewhere != size)
            Fault("another source finds other bytes", i);
        if ((size_t)data % 16 != 0)
            Fault("not on a 16-byte boundary", i);
        if (TERMINATOR && data[size] != 0)
            Fault("no zero byte after the file", i);
        if (i > 0 && strcmp(Bundle_Path(i - 1), path) >= 0)
            Fault("not sorted by the bytes of the paths", i);
        for (c = (const unsigned char *)path; *c; ++c)
            printf("%02x", *c);
        printf(" %lu %08lx\n", (unsigned long)size, Hash(data, size));
    }
    if (Bundle_Find("no such file", &untouched) || untouched != 7)
        Fault("Find of a missing path", 0);
    if (Bundle_Find(0, &untouched) || untouched != 7)
        Fault("Find of a null path", 0);
    if (i != Bundle_Count)
        Fault("Path ends elsewhere than at Bundle_Count", i);
    if (Bundle_Path(Bundle_Count) || Bundle_At(Bundle_Count, &untouched) || untouched != 7)
        Fault("past the end", Bundle_Count);
    if (Bundle_Path((size_t)-1) || Bundle_At((size_t)-1, 0))
        Fault("far past the end", 0);
#ifndef CONST_DATA
    if (Bundle_Count > 0) {
        size_t size;
        unsigned char *data = (unsigned char *)Bundle_At(0, &size);
        data[0] = (unsigned char)(data[0] + 1);
        if (Bundle_Find(Bundle_Path(0), 0)[0] != data[0])
            Fault("the data is not writable", 0);
        data[0] = (unsigned char)(data[0] - 1);
    }
#endif
    if (OtherCount() != 1)
        Fault("the second bundle", 0);
    printf("end %lu\n", (unsigned long)Bundle_Count);
    return faults;
}
