// SPDX-License-Identifier: MIT
// hexorin-cli --machine-of: which --object machine a compiler builds for,
// for build systems other than CMake.
#ifndef HEXORIN_CLI_MACHINE_OF_H
#define HEXORIN_CLI_MACHINE_OF_H

// Runs the compiler (`command`: the program and its flags, `count` of them)
// on the probe that hexorin_embed() compiles, preprocessing only, and
// prints the machine's name, or "none" where hexorin-cli writes no object
// for it. Returns the exit status: 0 answered, 1 the compiler could not be
// run or gave no answer.
int ReportMachineOf(const char* const* command, int count);

#endif
