/* SPDX-License-Identifier: MIT */
/* The rest of a program that takes the data object: it names every symbol,
 * so a linker must resolve them all. */
extern const unsigned char Data[];
extern const unsigned char Data_End[];
int data_span(void);
int data_span(void)
{
    return (int)(Data_End - Data);
}
