// SPDX-License-Identifier: MIT
// The C check of a header, as C++.
#include "check_header.c"
