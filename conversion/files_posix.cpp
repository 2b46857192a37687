// SPDX-License-Identifier: MIT
// Files on POSIX systems.
#include "files.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef O_PATH
const int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no right to read the folder
#else
const int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// The one test of "the same file": two objects that hold or carry data.
FileSameness Compare(const struct stat& a, const struct stat& b)
{
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return DifferentFiles;
    if (S_ISBLK(a.st_mode))
        return a.st_rdev == b.st_rdev ? SameFile : DifferentFiles;  // two device nodes may lead to one disk
    if (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode))
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? SameFile : DifferentFiles;
    return DifferentFiles;
}

bool NameLeadsTo(int folder, const char* name, const struct stat& file)
{
    struct stat named;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
           Compare(named, file) == SameFile;
}

// Holds the file open at descriptor by the folder it really lives in
// (every link followed) and its name there, and by a second descriptor.
void Hold(Target* target, const char* path, int descriptor, const struct stat& file)
{
    target->state = FileNotHeld;
    char resolved[PATH_MAX];
    if (!realpath(path, resolved))
        return;
    char* slash = std::strrchr(resolved, '/');  // the resolved path is absolute
    if (!slash || std::strlen(slash + 1) >= sizeof target->name)
        return;
    std::strcpy(target->name, slash + 1);
    *slash = '\0';
    int folder = open(slash == resolved ? "/" : resolved, FolderOpenFlags);
    int held = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    // The name found must lead to the file that is open, not to one that
    // took its place meanwhile.
    if (folder < 0 || held < 0 || !NameLeadsTo(folder, target->name, file)) {
        if (folder >= 0)
            close(folder);
        if (held >= 0)
            close(held);
        return;
    }
    target->folder = folder;
    target->file = held;
    target->state = FileHeld;
}

// Interrupts wait while a target is created and until it is held: a
// signal handler that then removes the partial target finds it.
struct SignalsHeld {
    sigset_t previous;
};

void HoldSignals(SignalsHeld* held)
{
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &held->previous);
}

void LetSignalsIn(SignalsHeld* held)
{
    int error = errno;
    sigprocmask(SIG_SETMASK, &held->previous, nullptr);
    errno = error;
}

// The failure of an opening that got as far as a descriptor: what the run
// created goes again, and errno is kept.
TargetOpening NotOpened(Target* target, int descriptor, bool created, TargetOpening result)
{
    int error = errno;
    if (created && target->state == FileHeld)
        RemoveHeldFile(target);
    ReleaseTarget(target);
    close(descriptor);
    errno = error;
    return result;
}

}  // namespace

FILE* OpenSource(const char* path, int64_t* size)
{
    FILE* stream = std::fopen(path, "rb");
    struct stat status;
    const bool examined = stream && fstat(fileno(stream), &status) == 0;
    // Opening a folder succeeds on POSIX systems; reading it does not.
    if (examined && S_ISDIR(status.st_mode)) {
        std::fclose(stream);
        errno = EISDIR;
        return nullptr;
    }
    if (size)
        *size = examined && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : -1;
    return stream;
}

int64_t SizeOf(FILE* stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size)
                                                                           : -1;
}

TargetPlace PlaceOf(FILE* stream)
{
    struct stat status;
    const int descriptor = fileno(stream);
    if (fstat(descriptor, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISBLK(status.st_mode)))
        return OnAStream;
    int flags = fcntl(descriptor, F_GETFL);
    return flags != -1 && !(flags & O_APPEND) && lseek(descriptor, 0, SEEK_CUR) == 0 ? AtFileStart : InsideAFile;
}

namespace {

// Where a copy inside the kernel cannot be had (a pipe, another file
// system on an old kernel, another system), through this buffer.
unsigned char CopyBuffer[256 * 1024];
const int64_t CopyStep = 8 << 20;  // bytes between two reports to the observer

bool IsWriteError(int error)
{
    return error == ENOSPC || error == EFBIG || error == EPIPE || error == EDQUOT;
}

// What a copy inside the kernel answers where it cannot copy between these
// two files (pipes, devices, another file system, an old kernel), at any
// point: the rest goes through the buffer.
bool IsNotForTheKernel(int error)
{
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS || error == EBADF;
}

}  // namespace

CopyEnd CopyData(FILE* source, FILE* target, int64_t limit, int64_t* copied, const ChunkObserver* observer)
{
    *copied = 0;
    if (std::fflush(target) != 0)
        return CopyWriteFailed;
    const int in = fileno(source), out = fileno(target);
    bool inKernel = true;
    int64_t nextReport = CopyStep;
    for (;;) {
        ssize_t done = -1;
        // Never much past the limit: one byte more tells that it was passed.
        int64_t room = limit - *copied;
        if (room < INT64_MAX)
            ++room;
#ifdef __linux__
        if (inKernel) {
            // As much as the kernel takes at once where no one waits for reports.
            int64_t step = observer ? CopyStep : static_cast<int64_t>(1) << 30;
            done = copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(step < room ? step : room), 0);
            // A failure the kernel cannot attribute (EIO: which device?), or
            // one that says it cannot copy here, is taken up by the buffer:
            // its read or its write then says which file failed.
            if (done < 0 && errno != EINTR && !IsWriteError(errno) && (IsNotForTheKernel(errno) || errno == EIO ||
                                                                        *copied == 0)) {
                inKernel = false;
                continue;
            }
        }
#else
        inKernel = false;
#endif
        if (!inKernel) {
            const int64_t size = static_cast<int64_t>(sizeof CopyBuffer);
            done = read(in, CopyBuffer, static_cast<size_t>(size < room ? size : room));
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0)
                return CopyReadFailed;
            for (ssize_t written = 0; written < done;) {
                ssize_t step = write(out, CopyBuffer + written, static_cast<size_t>(done - written));
                if (step < 0 && errno == EINTR)
                    continue;
                if (step < 0)
                    return CopyWriteFailed;
                written += step;
            }
        } else if (done < 0) {
            if (errno == EINTR)
                continue;
            return IsWriteError(errno) ? CopyWriteFailed : CopyReadFailed;
        }
        if (done == 0)
            return CopyCompleted;
        *copied += done;
        if (*copied > limit)
            return CopyTooLarge;
        if (observer && *copied >= nextReport) {
            nextReport = *copied + CopyStep;
            if (!observer->afterChunk(observer->context, *copied))
                return CopyStopped;
        }
    }
}

FileSameness CompareFiles(FILE* source, FILE* target)
{
    if (fileno(source) < 0 || fileno(target) < 0)
        return DifferentFiles;  // a stream over no file at all
    struct stat sourceStatus, targetStatus;
    if (fstat(fileno(source), &sourceStatus) != 0 || fstat(fileno(target), &targetStatus) != 0)
        return SamenessUnknown;
    return Compare(sourceStatus, targetStatus);
}

bool AreSameNamedPipe(const char* sourcePath, const char* targetPath)
{
    struct stat sourceStatus, targetStatus;
    return stat(sourcePath, &sourceStatus) == 0 && S_ISFIFO(sourceStatus.st_mode) &&
           stat(targetPath, &targetStatus) == 0 && Compare(sourceStatus, targetStatus) == SameFile;
}

TargetOpening OpenTarget(const char* path, FILE* source, Target* target)
{
    *target = Target{nullptr, NoFileHeld, -1, -1, {}};
    SignalsHeld signals;
    HoldSignals(&signals);
    // Write-only: a pipe then waits for a reader of its own instead of this
    // process reading what it writes. No O_TRUNC: nothing is emptied before
    // the identity check. O_EXCL first, to know whether the file is new;
    // non-blocking, so that a pipe with no reader does not wait here.
    const int flags = O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK;
    bool created = true;
    int descriptor = open(path, flags | O_CREAT | O_EXCL, 0666);
    if (descriptor < 0 && errno == EEXIST) {
        created = false;
        descriptor = open(path, flags);
        if (descriptor < 0 && errno == ENOENT)  // a link that leads nowhere yet
            descriptor = open(path, flags | O_CREAT, 0666);
    }
    if (descriptor < 0 && errno == ENXIO) {
        // A named pipe with no reader: wait for one with the interrupts let
        // in, as any writer waits. Nothing has been created.
        LetSignalsIn(&signals);
        descriptor = open(path, flags & ~O_NONBLOCK);
        HoldSignals(&signals);
    }
    if (descriptor < 0) {
        LetSignalsIn(&signals);
        return TargetNotOpened;
    }
    fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);

    TargetOpening result = TargetOpened;
    struct stat sourceStatus, targetStatus;
    if (fstat(descriptor, &targetStatus) != 0) {
        result = NotOpened(target, descriptor, false, TargetNotOpened);
    } else if (!created && source && fstat(fileno(source), &sourceStatus) != 0) {
        // A source that cannot be examined may be this very file; one just
        // created cannot be.
        result = NotOpened(target, descriptor, false, TargetIdentityUnknown);
    } else if (!created && source && Compare(sourceStatus, targetStatus) == SameFile) {
        result = NotOpened(target, descriptor, false, TargetIsSource);
    } else if (S_ISREG(targetStatus.st_mode) && !created && targetStatus.st_nlink > 1) {
        // Emptying it would empty every other name too, and a failed run
        // could give none of them their contents back.
        result = NotOpened(target, descriptor, false, TargetHasOtherNames);
    } else {
        if (S_ISREG(targetStatus.st_mode)) {
            Hold(target, path, descriptor, targetStatus);
            // A file that is empty already is not truncated: on ext4 a
            // truncated file is written back in full when it is closed.
            if (targetStatus.st_size != 0 && ftruncate(descriptor, 0) != 0)
                result = NotOpened(target, descriptor, created, TargetNotOpened);
        }
        if (result == TargetOpened) {
            target->stream = fdopen(descriptor, "wb");
            if (!target->stream)
                result = NotOpened(target, descriptor, true, TargetNotOpened);
        }
    }
    LetSignalsIn(&signals);
    return result;
}

TargetRemoval RemoveHeldFile(Target* target)
{
    // An interrupt between the unlink and the new state would find the name
    // gone and report the removed file as left in place: none comes between.
    SignalsHeld signals;
    HoldSignals(&signals);
    TargetRemoval removal = target->state == NoFileHeld ? NothingToRemove : TargetLeftInPlace;
    // The held descriptor keeps the file's inode from going to another file
    // until the name is gone.
    struct stat file;
    if (target->state == FileHeld && fstat(target->file, &file) == 0 &&
        NameLeadsTo(target->folder, target->name, file) && unlinkat(target->folder, target->name, 0) == 0) {
        target->state = NoFileHeld;
        removal = TargetRemoved;
    }
    LetSignalsIn(&signals);
    return removal;
}

void ReleaseTarget(Target* target)
{
    target->state = NoFileHeld;
    if (target->folder >= 0)
        close(target->folder);
    if (target->file >= 0)
        close(target->file);
    target->folder = -1;
    target->file = -1;
}

namespace {

void TakeFacts(const struct stat& status, PathFacts* facts)
{
    facts->kind = S_ISREG(status.st_mode) ? PathIsFile : S_ISDIR(status.st_mode) ? PathIsFolder : PathIsOther;
    facts->size = S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : -1;
    facts->volume = static_cast<uint64_t>(status.st_dev);
    facts->index = static_cast<uint64_t>(status.st_ino);
}

}  // namespace

bool FactsOfPath(const char* path, PathFacts* facts)
{
    struct stat status;
    if (stat(path, &status) != 0)
        return false;
    TakeFacts(status, facts);
    return true;
}

bool ListFolder(const char* path, bool (*take)(void* context, const char* name), void* context)
{
    DIR* folder = opendir(path);
    if (!folder)
        return false;
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(folder);
        if (!entry)
            break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (!take(context, name)) {
            closedir(folder);
            return true;
        }
    }
    const int error = errno;
    closedir(folder);
    errno = error;
    return error == 0;
}
