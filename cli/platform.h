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

// A new, empty folder in the system's temporary folder; its path goes to
// `folder`. False, with errno, where none can be made.
bool MakeTemporaryFolder(char* folder, size_t capacity);

// Removes an empty folder.
void RemoveFolder(const char* folder);

// Puts the file `from` in the place of `to` at once, replacing it. False,
// with errno, where it cannot.
bool ReplaceFileWith(const char* to, const char* from);

// Runs `command` (its arguments, ending with null; the program is looked
// for as a shell would) with standard output written into the file
// `outputPath`, standard error the caller's. Returns the program's exit
// status, or -1 with errno where it could not be started.
int RunWithOutputTo(const char* const* command, const char* outputPath);

#endif
