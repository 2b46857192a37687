// The same check as C++.
#include "check_literal.c"
