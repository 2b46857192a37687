// SPDX-License-Identifier: MIT
// What the run needs of files beyond the C streams: the one place where
// POSIX and Windows differ. The build takes files_posix.cpp or
// files_windows.cpp; this header is the face of both.
#ifndef HEXORIN_FILES_H
#define HEXORIN_FILES_H

#include <csignal>
#include <cstdint>
#include <cstdio>

#include "conversion.h"
#include "engine.h"

// fopen(path, "rb"), but on Windows with deny-none sharing, so that other
// programs may read or write the file meanwhile. A folder fails with EISDIR
// on both systems. Where size is not null, it gets SizeOf the file opened.
FILE* OpenSource(const char* path, int64_t* size = nullptr);

// The size of the file the stream reads, or -1 where it is no file (a pipe,
// a device).
int64_t SizeOf(FILE* stream);

// Where a target stream that nothing has been written to yet puts its
// first byte: at the start of a file that can be written at any offset
// again, at the end of a pipe or terminal (which cannot), or elsewhere in a
// file (one opened to append to, or at an offset).
enum TargetPlace { AtFileStart, OnAStream, InsideAFile };
TargetPlace PlaceOf(FILE* stream);

// Copies the rest of the source to the target's end, past everything the
// target stream holds, the fastest way the system has (on Linux, inside the
// kernel). The observer is told every few MiB. It stops as soon as more
// than `limit` bytes have come (CopyTooLarge), not at the source's end. The
// bytes copied; where it stopped early, why, with errno set for a failure.
enum CopyEnd { CopyCompleted, CopyReadFailed, CopyWriteFailed, CopyStopped, CopyTooLarge };
CopyEnd CopyData(FILE* source, FILE* target, int64_t limit, int64_t* copied, const ChunkObserver* observer);

// Whether two open streams lead to one object that holds or carries data:
// the same regular file, block device or pipe, whatever spelling, link,
// device node or descriptor led to it. A character device such as
// /dev/null may be both. Unknown where two files on disk cannot be told
// apart by any means the system offers: the caller refuses rather than
// guesses.
enum FileSameness { DifferentFiles, SameFile, SamenessUnknown };
FileSameness CompareFiles(FILE* source, FILE* target);

// True when both paths name one named pipe: opening it as the source would
// wait for ever for a writer.
bool AreSameNamedPipe(const char* sourcePath, const char* targetPath);

// What a path leads to, every link followed, for a run that reads a
// folder: a regular file, a folder or something else (a pipe, a socket, a
// device), its size where it is a file, and its identity (its device or
// volume and its number there).
enum PathKind { PathIsFile, PathIsFolder, PathIsOther };
struct PathFacts {
    PathKind kind;
    int64_t size;
    uint64_t volume;
    uint64_t index;
};
// False, with errno set, where the path leads nowhere or cannot be examined.
bool FactsOfPath(const char* path, PathFacts* facts);

// Calls take with each name in the folder but "." and "..", in the order the
// system gives them, until it returns false. False, with errno set, where
// the folder cannot be read; true where take stopped it.
bool ListFolder(const char* path, bool (*take)(void* context, const char* name), void* context);

// What a failed or interrupted run may do with its target. Changed only
// where no interrupt can come between the change and what it records.
enum TargetState {
    NoFileHeld,   // no target, or one that is no file (a pipe, a device): nothing to remove
    FileHeld,     // a file on disk, held open and found again by identity: it may be removed
    FileNotHeld   // a file on disk that could not be held (POSIX: its folder or name could
                  // not be kept; Windows: no right to delete it): it is left in place
};

// The file a run writes, and what it takes to remove exactly that file
// again. The run owns it from OpenTarget to ReleaseTarget.
struct Target {
    FILE* stream;
    volatile std::sig_atomic_t state;  // a TargetState
#ifdef _WIN32
    // A second handle of the file, with the right to delete it, open until
    // ReleaseTarget: it keeps the file, and so its identity, from being
    // reused while the run may still remove it.
    void* file;
#else
    // A second descriptor of the file (as the handle above), the folder the
    // file really lives in, opened, and its name there.
    int file;
    int folder;
    char name[256];
#endif
};

enum TargetOpening {
    TargetOpened,
    TargetIsSource,          // refused; nothing was created or emptied
    TargetIdentityUnknown,   // refused: it could be the source; nothing was emptied
    TargetHasOtherNames,     // refused: a file with other names (hard links), whose
                             // contents those names would lose; nothing was emptied
    TargetNotOpened          // errno says why; nothing is left behind
};

// Opens the target for writing, creating it when missing but not emptying
// it; refuses it when it is, or may be, the source; only then empties it
// through the same handle; a null source is compared with nothing. An interrupt in between acts only once the file
// is held, so that it can be removed. A pipe waits for its reader, as with
// any writer, and may be interrupted while it waits.
TargetOpening OpenTarget(const char* path, FILE* source, Target* target);

// Removes the file on disk that OpenTarget created or emptied: found by
// identity, never a link that leads to it and never another name. Usable
// before or after the stream is closed, and from a signal handler (only
// async-signal-safe calls). Says TargetRemoved only when the file is gone.
TargetRemoval RemoveHeldFile(Target* target);

// The target of the run in progress (a single file's or a bundle's), for
// an interrupt handler: set only while the run may still remove it.
extern Target* volatile RunningTarget;

// The end of a run that opened its target (conversion.cpp): removes the
// file where the run failed, or where closing it fails (then the result
// becomes ResultTargetNotWritten, with errno), closes and releases it, and
// clears RunningTarget. True when a file to remove was left in place.
bool CloseTarget(Target* target, ConversionResult* result, int* systemError);

// Closes what OpenTarget held besides the stream; the stream is the
// caller's to close first.
void ReleaseTarget(Target* target);

#endif
