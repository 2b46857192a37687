// SPDX-License-Identifier: MIT
// Bundles: the files of folders (and single files) in one C/C++ header or
// object file, each found by its path. Every form gives C code the same
// interface: NAME_Count (a macro), NAME_Find(path, &size), NAME_Path(i)
// and NAME_At(i, &size), over the files sorted by the bytes of their
// paths. The data is NAME_Data: a count, an index of (path, data, size)
// entries as 8-byte little-endian numbers, the paths, then each file's
// bytes on a 16-byte boundary (in an object file, those of 1 MiB and more
// on a 64 KiB one, where file systems that share extents can clone them).
#ifndef HEXORIN_BUNDLE_H
#define HEXORIN_BUNDLE_H

#include <cstdio>

#include "conversion.h"

struct BundleSettings {
    const char* const* sources;  // files and folders; a folder gives every file below it
    int sourceCount;
    const char* targetPath;
    FILE* targetStream;          // already open (standard output), or null; the path then only names it
    const char* title;           // a C identifier
    OutputFormat format;         // FormatCArray, FormatCLiteral, FormatObject or FormatObjectHeader
    ObjectMachine objectMachine;
    bool constData;
    bool appendTerminator;       // a zero byte after each file's bytes
    bool hiddenSymbols;
    bool allNames;               // names that start with "." too
    const char* dependencyPath;  // a make rule naming the target and every file and folder read; null for none
};

// The outcome, and the paths that its message is about: a file or folder,
// and the second source of a path given twice; the target for its own
// failures.
struct BundleOutcome {
    ConversionOutcome outcome;
    const char* paths[2];
};

// Lists the sources, refuses what cannot go in a bundle before the target
// is touched, and writes the target whole or removes it, as RunConversion
// does. A file found in a source folder that is the target itself is left
// out. readBuffer must hold ReadBufferSize bytes.
BundleOutcome MakeBundle(const BundleSettings& settings, unsigned char* readBuffer);

#endif
