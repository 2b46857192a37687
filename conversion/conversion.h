// SPDX-License-Identifier: MIT
// Hexorin conversion core: turns any file into a C/C++ header or an
// assembler include that embeds its bytes. No windows, no console output;
// every failure comes back as a ConversionOutcome.
#ifndef HEXORIN_CONVERSION_H
#define HEXORIN_CONVERSION_H

#include <cstdint>
#include <cstdio>

#include "engine.h"
#include "object_file.h"

// What a run writes. Held in one byte; any value but the last four means the
// assembler include. The window offers the first two.
enum OutputFormat : unsigned char {
    FormatAssembler = 1,
    FormatCArray = 2,
    FormatCLiteral = 3,      // the C header with its data as string literals: compiles many times faster
    FormatObject = 4,        // a relocatable object file for the settings' objectMachine: no compile at all
    FormatObjectHeader = 5   // the declarations of that object's symbols, with the size
};

// Everything about a format that is text, in one place: the run writes its
// opening and closing from here, and the command line, the pickers and the
// tests read it. In the templates %T stands for the title, %N for the byte
// count and %Q for the qualifiers ("static ", "const ") where the format
// takes them. The data lines are the engine's writer named here.
struct FormatDescription {
    OutputFormat format;
    const char* option;        // hexorin-cli's option: "--c", "--asm"
    const char* extension;     // of the target file, without the dot
    const char* pickerFilter;  // the Save As dialog's filter: zero-ended pairs, an empty string last
    const char* opening;       // the lines before the data
    const char* closing;       // the lines after it; the size line ends the file
    bool takesQualifiers;      // const and static apply
    DataWriter writeData;      // the engine's writer of the data lines
    bool isObject;             // the run writes an object file instead of the text above
};

const int FormatCount = 5;
extern const FormatDescription Formats[FormatCount];
const FormatDescription& DescriptionOf(OutputFormat format);

// The variable that code written for `xxd -i` declares and takes the
// address of (extern unsigned int NAME_len;): defined next to NAME_Size in
// the C headers and in the object file, declared in the object's header.
enum LengthVariable : unsigned char {
    LengthNone,
    LengthInt,
    LengthUnsignedInt,
    LengthLong,
    LengthUnsignedLong,
    LengthLongLong,
    LengthUnsignedLongLong,
    LengthSizeT
};
const int LengthVariableCount = 8;
// The type as C names it ("unsigned int"); "" for LengthNone.
const char* TypeOf(LengthVariable variable);
// The variable whose type is named so, or false.
bool FindLengthVariable(const char* type, LengthVariable* variable);

// The buffer every run borrows: chunks of ChunkSize bytes are read into it,
// and the terminator may go right behind a chunk.
const int ReadBufferSize = 1280;

struct ConversionSettings {
    const char* sourcePath;   // empty or null: "Please select a source file"
    const char* targetPath;   // empty or null: "Please select a target file"
    const char* title;        // symbol name; empty or null means "Output"
    OutputFormat format;
    bool appendTerminator;    // one zero byte after the data
    // Already-open streams (standard input, standard output) used instead of
    // opening the paths; the run neither closes nor removes them. The paths
    // then only name them. Null for both in the dialog.
    FILE* sourceStream;
    FILE* targetStream;
    // For build scripts; the window leaves both off.
    bool constData;           // "const " before the C array: read-only data
    bool staticData;          // "static " before it: a header that several sources may include
    // For a front end that must keep answering during a long run: called
    // after every chunk with the bytes of the source read so far and its
    // size (-1 where it is not known, as for a pipe). Returning false
    // cancels the run, which ends as ResultCancelled and removes its partial
    // target as a failed run does. Null for none.
    bool (*reportProgress)(void* context, int64_t bytesRead, int64_t sourceSize);
    void* progressContext;
    ObjectMachine objectMachine;  // the machine a FormatObject run writes for
    LengthVariable lengthVariable;  // NAME_len besides NAME_Size; not for the assembler include
    bool hiddenSymbols;           // the object's symbols are its module's own (a shared library's)
};

// Every way a run can end, in the order the run can reach them.
enum ConversionResult : unsigned char {
    ResultCompleted,
    ResultNoSource,          // source path empty
    ResultNoTarget,          // target path empty
    ResultSourceUnreadable,  // source cannot be opened or read
    ResultSourceTooLarge,    // more bytes than the object format can hold
    ResultLengthTooLarge,    // more bytes than the length variable's type can count
    ResultSameFile,          // target is the source itself
    ResultSamenessUnknown,   // the system cannot tell whether the target is the source
    ResultTargetHasOtherNames, // the target has hard links; replacing it would change them too
    ResultTargetNotCreated,  // target cannot be created
    ResultTargetNotWritten,  // a write, flush or close of the target failed
    ResultSourceChangedSize, // an object went into a pipe, and its front stated another size
    ResultCancelled,         // reportProgress asked to stop
    // A bundle's sources (files and folders) are read first.
    ResultNotFileOrFolder,   // a pipe, a socket or a device where a file or a folder was looked for
    ResultFolderLoop,        // a folder that leads back into itself through a link
    ResultSamePath,          // two sources give one path
    ResultOutOfMemory        // the list of files did not fit in memory
};

struct ConversionOutcome {
    ConversionResult result;
    const char* message;     // the text the user sees
    const char* caption;
    int systemError;         // errno of the failing call, 0 when none
    // A failed run removes the target it created or emptied. True when it
    // could not be sure which file that was any more (its name was moved
    // or replaced meanwhile) and so left it where it is.
    bool partialTargetKept;
};

// What a front end adds to the message of an outcome whose
// partialTargetKept is set.
extern const char PartialTargetKeptNote[];

// What became of a partial target that was to be removed.
enum TargetRemoval {
    TargetRemoved,       // the file written is gone
    NothingToRemove,     // no file was written: a device, a pipe, a stream, or no run
    TargetLeftInPlace    // its name no longer leads to it, or the system refused
};

// For an interrupt handler (a signal handler, a console control handler,
// the end of a Windows session): removes the partial target of the run in
// progress, as a failed run does. Only async-signal-safe calls.
TargetRemoval RemoveRunningTarget();

// The outcome of a given result, with its text: for a front end that finds
// a failure before a run can start.
ConversionOutcome OutcomeOf(ConversionResult result, int systemError = 0);

// Checks the settings, opens both files, writes the whole target and closes
// both. A target that is, or may be, the source is refused before anything
// is created or emptied. Once the target is open, a read or write failure
// removes the regular file it created or emptied, by identity, so no
// truncated output is left behind. readBuffer must hold ReadBufferSize bytes.
ConversionOutcome RunConversion(const ConversionSettings& settings, unsigned char* readBuffer);

#endif
