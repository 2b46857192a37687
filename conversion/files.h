// What the run needs to know about files beyond the C streams; the one place
// where POSIX and Windows differ. One target is open at a time.
#ifndef HEXORIN_FILES_H
#define HEXORIN_FILES_H

#include <cstdio>

// fopen(path, "rb"), but on Windows with deny-none sharing, so that other
// programs may read or write the file meanwhile.
FILE* OpenSource(const char* path);

bool IsDirectory(FILE* stream);

// True when both streams are one object that holds or carries data: the same
// regular file, block device or pipe, whatever spelling, link or descriptor
// led to it. A character device such as /dev/null may be both.
bool IsSameFile(FILE* source, FILE* target);

// True when both paths name the same named pipe: opening it as the source
// would wait for ever for a writer.
bool AreSamePipe(const char* sourcePath, const char* targetPath);

enum TargetOpening {
    TargetOpened,
    TargetIsSource,   // refused; nothing was created or emptied
    TargetNotOpened   // errno says why
};

// Opens the target for writing, creating it when missing but not emptying
// it; refuses it when it is the source; only then empties it through the
// same handle. A regular file is held by its identity until ReleaseTarget,
// so that RemoveTarget can take exactly it away again. A pipe waits for its
// reader, as with any writer.
TargetOpening OpenTarget(const char* path, FILE* source, FILE** target);

// Removes the file that OpenTarget created or emptied: found by identity,
// never a link that leads to it and never another name. True when it is gone
// or was no file (a device, a pipe); false when the name no longer leads to
// it, so it was left where it is. Usable before or after the stream is
// closed, and from a signal handler (it only calls async-signal-safe
// functions).
bool RemoveTarget();

// Forgets the target held by OpenTarget.
void ReleaseTarget();

#endif
