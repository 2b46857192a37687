// SPDX-License-Identifier: MIT
// Compiled with a header that hexorin-cli made from the file named on the
// command line (symbol Data); proves that the compiler sees every byte.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "expected_bytes.h"

#include "data.h"

static_assert(sizeof(Data) == Data_Size, "the array and the size macro agree");

#ifdef HEXORIN_SECOND_USER
const unsigned char* SecondUserData();
size_t SecondUserSize();
#endif

int main(int argc, char** argv)
{
    std::vector<unsigned char> expected = ExpectedBytes(argc, argv);

    if (Data_Size != expected.size() || !std::equal(expected.begin(), expected.end(), Data)) {
        std::printf("FAILED: %zu bytes embedded, %zu expected\n", static_cast<size_t>(Data_Size), expected.size());
        return 1;
    }
#ifdef HEXORIN_SECOND_USER
    const unsigned char* second = SecondUserData();
    if (SecondUserSize() != expected.size() || !std::equal(expected.begin(), expected.end(), second)) {
        std::printf("FAILED: the second source sees %zu bytes, %zu expected\n", SecondUserSize(), expected.size());
        return 1;
    }
#endif
    std::printf("ok: %zu bytes\n", expected.size());
    return 0;
}
