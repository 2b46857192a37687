/* SPDX-License-Identifier: MIT */
/* The object's header included twice, in a unit of its own: it must
 * compile in every C and C++ standard with every warning an error. */
#include "data.h"
#include "data.h"

int header_size(void);
int header_size(void)
{
#if Data_Size > 0
    return (int)sizeof Data + (int)(Data_End - Data);
#else
    return (int)(Data_End - Data);
#endif
}
