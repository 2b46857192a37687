/* The C compiler's view of a header hexorin-cli made (symbol Data, with the
   terminator): every byte, and the size macro. */
#include <stdio.h>
#include <string.h>

#include "data.h"

typedef char SizeMacroAgrees[sizeof(Data) == Data_Size ? 1 : -1];

int main(int argc, char** argv)
{
    static unsigned char expected[1 << 20];
    size_t count;
    FILE* source = argc == 2 ? fopen(argv[1], "rb") : NULL;
    if (!source) {
        printf("FAILED: cannot read the data file\n");
        return 2;
    }
    count = fread(expected, 1, sizeof expected - 1, source);
    fclose(source);
    expected[count++] = 0;
    if (Data_Size != count || memcmp(expected, Data, count) != 0) {
        printf("FAILED: %u bytes embedded, %u expected\n", (unsigned)Data_Size, (unsigned)count);
        return 1;
    }
    printf("ok: %u bytes\n", (unsigned)count);
    return 0;
}
