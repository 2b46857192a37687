// SPDX-License-Identifier: MIT
// Files on Windows.
#include "files.h"

#include <windows.h>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <cstring>

namespace {

const DWORD ShareEverything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE HandleOf(FILE* stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool IsDiskFile(HANDLE file)
{
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK;
}

// The one test of "the same file". A file's identity is its volume and its
// index on it. The classic call fails on some handles (under Wine, those
// that a Unix shell's redirection gave the process); the 128-bit file id
// of Windows 8 and later still answers there, but may not know the volume
// (0). Two identities of different kinds cannot be compared, so both kinds
// are tried on both handles; where the ids agree and a volume is unknown,
// the files may be one, and the caller refuses.
FileSameness Compare(HANDLE a, HANDLE b)
{
    if (!IsDiskFile(a) || !IsDiskFile(b))
        return DifferentFiles;  // a pipe or a device: Windows offers no identity to compare
    BY_HANDLE_FILE_INFORMATION first, second;
    if (GetFileInformationByHandle(a, &first) && GetFileInformationByHandle(b, &second)) {
        if (first.nFileIndexHigh != second.nFileIndexHigh || first.nFileIndexLow != second.nFileIndexLow ||
            first.dwVolumeSerialNumber != second.dwVolumeSerialNumber)
            return DifferentFiles;
        // Volumes that report no serial (two tmpfs mounts under Wine) can
        // give two files one index.
        return first.dwVolumeSerialNumber == 0 ? SamenessUnknown : SameFile;
    }
    FILE_ID_INFO firstId, secondId;
    if (GetFileInformationByHandleEx(a, FileIdInfo, &firstId, sizeof firstId) &&
        GetFileInformationByHandleEx(b, FileIdInfo, &secondId, sizeof secondId)) {
        if (memcmp(&firstId.FileId, &secondId.FileId, sizeof firstId.FileId) != 0)
            return DifferentFiles;
        if (firstId.VolumeSerialNumber == secondId.VolumeSerialNumber)
            return SameFile;
        return firstId.VolumeSerialNumber == 0 || secondId.VolumeSerialNumber == 0 ? SamenessUnknown
                                                                                   : DifferentFiles;
    }
    return SamenessUnknown;
}

// The C library's reading of the system errors that opening, emptying and
// writing a file can meet; a folder is told apart from a refusal.
int ErrnoOf(DWORD error, const char* path)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED: {
        // What CreateFile says of a folder, which it opens only when asked to.
        DWORD attributes = path ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return EISDIR;
        return EACCES;
    }
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_TOO_MANY_OPEN_FILES:
        return EMFILE;
    default:
        return EIO;
    }
}

// Marks the held file for deletion: it goes when its last handle closes.
bool MarkForDeletion(HANDLE file)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The failure of an opening that got as far as a handle: a file the run
// created goes again, and errno says why.
TargetOpening NotOpened(Target* target, HANDLE handle, bool created, int error, TargetOpening result)
{
    if (created && target->state == FileHeld)
        RemoveHeldFile(target);
    ReleaseTarget(target);
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    errno = error;
    return result;
}

}  // namespace

FILE* OpenSource(const char* path, int64_t* size)
{
    // Deny-none sharing, delete included: the target may then be opened with
    // the right to delete it even where it turns out to be this very file.
    HANDLE handle = CreateFileA(path, GENERIC_READ, ShareEverything, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError(), path);
        return nullptr;
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_RDONLY);
    if (descriptor == -1) {
        CloseHandle(handle);
        errno = EMFILE;
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, "rb");
    if (!stream)
        _close(descriptor);
    if (stream && size)
        *size = SizeOf(stream);
    return stream;
}

int64_t SizeOf(FILE* stream)
{
    HANDLE file = HandleOf(stream);
    LARGE_INTEGER size;
    return IsDiskFile(file) && GetFileSizeEx(file, &size) ? size.QuadPart : -1;
}

TargetPlace PlaceOf(FILE* stream)
{
    HANDLE file = HandleOf(stream);
    if (!IsDiskFile(file))
        return OnAStream;
    LARGE_INTEGER zero = {}, position;
    return SetFilePointerEx(file, zero, &position, FILE_CURRENT) && position.QuadPart == 0 ? AtFileStart
                                                                                            : InsideAFile;
}

namespace {

unsigned char CopyBuffer[256 * 1024];
const int64_t CopyStep = 8 << 20;  // bytes between two reports to the observer

}  // namespace

CopyEnd CopyData(FILE* source, FILE* target, int64_t limit, int64_t* copied, const ChunkObserver* observer)
{
    *copied = 0;
    int64_t nextReport = CopyStep;
    for (;;) {
        size_t done = std::fread(CopyBuffer, 1, sizeof CopyBuffer, source);
        if (done > 0 && std::fwrite(CopyBuffer, 1, done, target) != done)
            return CopyWriteFailed;
        *copied += static_cast<int64_t>(done);
        if (*copied > limit)
            return CopyTooLarge;
        if (done < sizeof CopyBuffer)
            return std::ferror(source) ? CopyReadFailed : CopyCompleted;
        if (observer && *copied >= nextReport) {
            nextReport = *copied + CopyStep;
            if (!observer->afterChunk(observer->context, *copied))
                return CopyStopped;
        }
    }
}

FileSameness CompareFiles(FILE* source, FILE* target)
{
    return Compare(HandleOf(source), HandleOf(target));
}

bool AreSameNamedPipe(const char*, const char*)
{
    return false;  // each opening of a Windows pipe is an instance of its own
}

TargetOpening OpenTarget(const char* path, FILE* source, Target* target)
{
    *target = Target{nullptr, NoFileHeld, INVALID_HANDLE_VALUE};
    // Deny-none sharing, as for the source. OPEN_ALWAYS creates a missing
    // file and leaves an existing one as it is until it is known not to be
    // the source.
    HANDLE handle = CreateFileA(path, GENERIC_WRITE | DELETE, ShareEverything, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD error = GetLastError();
    bool deletable = handle != INVALID_HANDLE_VALUE;
    // Without that right where it is refused, or where another program has
    // the file open without sharing deletion; a failed run then says it
    // could not remove the file.
    if (!deletable && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)) {
        handle = CreateFileA(path, GENERIC_WRITE, ShareEverything, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        error = GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(error, path);
        return TargetNotOpened;
    }
    // A file this run has just created is never the source; only an
    // existing one can be, and one that cannot be told apart from it is
    // left as it is.
    bool created = error != ERROR_ALREADY_EXISTS;
    bool isDisk = IsDiskFile(handle);
    if (isDisk) {
        HANDLE process = GetCurrentProcess();
        HANDLE held = INVALID_HANDLE_VALUE;
        if (deletable && DuplicateHandle(process, handle, process, &held, 0, FALSE, DUPLICATE_SAME_ACCESS))
            target->file = held;
        target->state = held != INVALID_HANDLE_VALUE ? FileHeld : FileNotHeld;
    }
    if (!created) {
        FileSameness sameness = source ? Compare(HandleOf(source), handle) : DifferentFiles;
        if (sameness != DifferentFiles)
            return NotOpened(target, handle, false, 0, sameness == SameFile ? TargetIsSource : TargetIdentityUnknown);
        // Emptying a file with other names (hard links) would empty them all,
        // and a failed run could give none of them their contents back.
        BY_HANDLE_FILE_INFORMATION information;
        if (isDisk && GetFileInformationByHandle(handle, &information) && information.nNumberOfLinks > 1)
            return NotOpened(target, handle, false, 0, TargetHasOtherNames);
    }
    if (isDisk && !SetEndOfFile(handle))  // the handle is at the start: this empties the file
        return NotOpened(target, handle, created, ErrnoOf(GetLastError(), nullptr), TargetNotOpened);
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (descriptor == -1)
        return NotOpened(target, handle, true, EMFILE, TargetNotOpened);
    target->stream = _fdopen(descriptor, "wb");
    if (!target->stream) {
        int failure = errno;
        _close(descriptor);  // closes the handle too; the held one still reaches the file
        return NotOpened(target, INVALID_HANDLE_VALUE, true, failure, TargetNotOpened);
    }
    return TargetOpened;
}

TargetRemoval RemoveHeldFile(Target* target)
{
    if (target->state != FileHeld)
        return target->state == NoFileHeld ? NothingToRemove : TargetLeftInPlace;
    // The file goes when its last handle closes: the stream's, then the held
    // one. Marking it twice (an interrupt's thread and the run) does no harm.
    if (!MarkForDeletion(target->file))
        return TargetLeftInPlace;
    target->state = NoFileHeld;
    return TargetRemoved;
}

void ReleaseTarget(Target* target)
{
    target->state = NoFileHeld;
    HANDLE held = target->file;
    target->file = INVALID_HANDLE_VALUE;
    if (held != INVALID_HANDLE_VALUE)
        CloseHandle(held);
}

namespace {

void FactsOfHandle(HANDLE file, PathFacts* facts)
{
    BY_HANDLE_FILE_INFORMATION information;
    if (!IsDiskFile(file) || !GetFileInformationByHandle(file, &information)) {
        *facts = PathFacts{PathIsOther, -1, 0, 0};
        return;
    }
    const bool folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts->kind = folder ? PathIsFolder : PathIsFile;
    facts->size = folder ? -1
                         : static_cast<int64_t>(static_cast<uint64_t>(information.nFileSizeHigh) << 32 |
                                                information.nFileSizeLow);
    facts->volume = information.dwVolumeSerialNumber;
    facts->index = static_cast<uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow;
}

}  // namespace

bool FactsOfPath(const char* path, PathFacts* facts)
{
    // Opened, not just looked up, so that links lead to what they name;
    // backup semantics open folders too.
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, ShareEverything, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError(), nullptr);
        return false;
    }
    FactsOfHandle(file, facts);
    CloseHandle(file);
    return true;
}

bool ListFolder(const char* path, bool (*take)(void* context, const char* name), void* context)
{
    char pattern[MAX_PATH * 4];
    const size_t length = strlen(path);
    if (length + 3 > sizeof pattern) {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(pattern, path, length);
    memcpy(pattern + length, "\\*", 3);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES)
            return true;  // an empty folder (a drive's root has no "." and "..")
        errno = ErrnoOf(error, nullptr);
        return false;
    }
    DWORD error = ERROR_NO_MORE_FILES;
    for (;;) {
        const char* name = found.cFileName;
        const bool dots = name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
        if (!dots && !take(context, name))
            break;
        if (!FindNextFileA(search, &found)) {
            error = GetLastError();
            break;
        }
    }
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES) {
        errno = ErrnoOf(error, nullptr);
        return false;
    }
    return true;
}
