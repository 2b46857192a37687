/* SPDX-License-Identifier: MIT */
/* A second source of the program: it includes the bundle's header without
   the implementation, and a second bundle, Other, with it. */
#include "bundle.h"
#define Other_IMPLEMENTATION
#include "other.h"

const unsigned char *FoundElsewhere(const char *path, size_t *size);
size_t OtherCount(void);

const unsigned char *FoundElsewhere(const char *path, size_t *size)
{
    return Bundle_Find(path, size);
}

size_t OtherCount(void)
{
    return Other_Find("other.txt", 0) && Other_Path(0) ? Other_Count : 0;
}
