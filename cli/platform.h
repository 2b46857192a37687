// SPDX-License-Identifier: MIT
// What hexorin-cli does differently on POSIX and Windows; the build takes
// platform_posix.cpp or platform_windows.cpp.
#ifndef HEXORIN_CLI_PLATFORM_H
#define HEXORIN_CLI_PLATFORM_H

#include <cstdio>

// Before anything else: an interrupt (Ctrl-C, SIGTERM, SIGHUP, a closed
// console) removes the partial target of the run in progress and ends the
// process as interrupted; standard streams the caller closed stay unusable.
void PrepareProcess();

// Standard input or output carries bytes untranslated.
void UseBinaryMode(FILE* stream);

// Writes a message to standard error; a Windows console is given it so that
// it shows every name readably, whatever the console's code page.
void WriteMessage(const char* text);

#endif
