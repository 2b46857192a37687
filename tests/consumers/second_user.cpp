// SPDX-License-Identifier: MIT
// A second source of the same program that includes the same header: with
// static data, each has its own copy and the program links.
#include <cstddef>

#include "data.h"

const unsigned char* SecondUserData()
{
    return Data;
}

size_t SecondUserSize()
{
    return sizeof Data;
}
