/* SPDX-License-Identifier: MIT */
/* Prints what the build embedded:
 *   embed_example           hello.txt's bytes
 *   embed_example PATH      the bundled folder's file PATH (css/style.css)
 *   embed_example --list    every path of the bundle, a line each */
#define site_IMPLEMENTATION /* the header form holds the data here; the object form ignores it */
#include "site.h"
#include "hello.txt.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char **argv)
{
    const unsigned char *bytes = hello_txt;
    size_t size = hello_txt_Size;
    if (argc > 1 && strcmp(argv[1], "--list") == 0) {
        size_t i;
        for (i = 0; i < site_Count; ++i)
            puts(site_Path(i));
        return 0;
    }
    if (argc > 1 && !(bytes = site_Find(argv[1], &size))) {
        fprintf(stderr, "no such file: %s\n", argv[1]);
        return 1;
    }
    return fwrite(bytes, 1, size, stdout) == size ? 0 : 1;
}
