#include "files.h"

#include <cerrno>
#include <csignal>

namespace {

// What RemoveTarget knows of the file the run writes.
enum HeldState {
    NoFileHeld,     // no target, or one that is no file: nothing to remove
    FileHeld,       // a regular file, held by its identity
    FileNotHeld     // a regular file whose identity could not be held
};

}  // namespace

#ifdef _WIN32

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// A second handle to the target, with the right to delete it: the file it
// marks for deletion is the very file written, whatever name led there. It
// outlives the stream, so the file can be removed after a failed close.
volatile LONG HeldStatus = NoFileHeld;
HANDLE HeldHandle = INVALID_HANDLE_VALUE;

bool IdentityOf(HANDLE file, BY_HANDLE_FILE_INFORMATION* info)
{
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(file, info);
}

HANDLE HandleOf(FILE* stream)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

bool SameIdentity(HANDLE a, HANDLE b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    return IdentityOf(a, &first) && IdentityOf(b, &second) &&
           first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// The C library's reading of the few system errors that opening, emptying
// and writing a file can meet.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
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
    default:
        return EIO;
    }
}

TargetOpening NotOpened(HANDLE handle, DWORD error)
{
    ReleaseTarget();
    if (handle != INVALID_HANDLE_VALUE)
        CloseHandle(handle);
    errno = ErrnoOf(error);
    return TargetNotOpened;
}

}  // namespace

FILE* OpenSource(const char* path)
{
    // Deny-none sharing, delete included: the target may then be opened with
    // the right to delete it even where it turns out to be this very file.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(GetLastError());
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
    return stream;
}

bool IsDirectory(FILE* stream)
{
    struct _stat64 status;
    return _fstat64(_fileno(stream), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFDIR;
}

bool IsSameFile(FILE* source, FILE* target)
{
    return SameIdentity(HandleOf(source), HandleOf(target));
}

bool AreSamePipe(const char*, const char*)
{
    return false;  // each opening of a Windows pipe is an instance of its own
}

TargetOpening OpenTarget(const char* path, FILE* source, FILE** target)
{
    // Deny-none sharing, as for the source. OPEN_ALWAYS creates a missing
    // file and leaves an existing one as it is until it is known not to be
    // the source.
    const DWORD sharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE handle = CreateFileA(path, GENERIC_WRITE | DELETE, sharing, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    bool deletable = handle != INVALID_HANDLE_VALUE;
    // Without that right where it is refused, or where another program has
    // the file open without sharing deletion; a failed run then says it
    // could not remove the file.
    if (!deletable && (GetLastError() == ERROR_ACCESS_DENIED || GetLastError() == ERROR_SHARING_VIOLATION))
        handle = CreateFileA(path, GENERIC_WRITE, sharing, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return NotOpened(handle, GetLastError());
    if (SameIdentity(HandleOf(source), handle)) {
        CloseHandle(handle);
        return TargetIsSource;
    }
    if (GetFileType(handle) == FILE_TYPE_DISK) {
        HANDLE process = GetCurrentProcess();
        bool held = deletable && DuplicateHandle(process, handle, process, &HeldHandle, 0, FALSE,
                                                 DUPLICATE_SAME_ACCESS);
        HeldStatus = held ? FileHeld : FileNotHeld;
        if (!SetEndOfFile(handle))  // the handle is at the start: this empties the file
            return NotOpened(handle, GetLastError());
    }
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
    if (descriptor == -1)
        return NotOpened(handle, ERROR_TOO_MANY_OPEN_FILES);
    *target = _fdopen(descriptor, "wb");
    if (!*target) {
        int error = errno;
        _close(descriptor);
        ReleaseTarget();
        errno = error;
        return TargetNotOpened;
    }
    return TargetOpened;
}

bool RemoveTarget()
{
    if (HeldStatus != FileHeld)
        return HeldStatus == NoFileHeld;
    // The file goes when its last handle closes: the stream's, then the held one.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!SetFileInformationByHandle(HeldHandle, FileDispositionInfo, &disposition, sizeof disposition))
        return false;
    HeldStatus = NoFileHeld;
    return true;
}

void ReleaseTarget()
{
    HeldStatus = NoFileHeld;
    if (HeldHandle != INVALID_HANDLE_VALUE)
        CloseHandle(HeldHandle);
    HeldHandle = INVALID_HANDLE_VALUE;
}

#else

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The target is held by the folder it is in (opened), its name there after
// every link was followed, and its identity: removal checks that this name
// still leads to this very file.
volatile sig_atomic_t HeldStatus = NoFileHeld;
int HeldFolder = -1;
char HeldName[NAME_MAX + 1];
dev_t HeldDevice;
ino_t HeldInode;
char ResolvedPath[PATH_MAX];

#ifdef O_PATH
const int FolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // needs no right to read the folder
#else
const int FolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

bool SameObject(const struct stat& a, const struct stat& b)
{
    if ((a.st_mode & S_IFMT) != (b.st_mode & S_IFMT))
        return false;
    if (S_ISBLK(a.st_mode))
        return a.st_rdev == b.st_rdev;  // two device nodes may lead to one disk
    if (S_ISREG(a.st_mode) || S_ISFIFO(a.st_mode))
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return false;
}

bool NameLeadsTo(int folder, const char* name, const struct stat& file)
{
    struct stat named;
    return fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(named.st_mode) &&
           named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

void HoldTarget(const char* path, const struct stat& file)
{
    HeldStatus = FileNotHeld;
    if (!realpath(path, ResolvedPath))
        return;
    char* slash = std::strrchr(ResolvedPath, '/');  // the resolved path is absolute
    if (!slash || std::strlen(slash + 1) > NAME_MAX)
        return;
    std::strcpy(HeldName, slash + 1);
    *slash = '\0';
    int folder = open(slash == ResolvedPath ? "/" : ResolvedPath, FolderOpenFlags);
    if (folder < 0)
        return;
    // The name found must lead to the file that is open, not to one that
    // took its place meanwhile.
    if (!NameLeadsTo(folder, HeldName, file)) {
        close(folder);
        return;
    }
    HeldFolder = folder;
    HeldDevice = file.st_dev;
    HeldInode = file.st_ino;
    HeldStatus = FileHeld;
}

TargetOpening NotOpened(int descriptor)
{
    int error = errno;
    ReleaseTarget();
    close(descriptor);
    errno = error;
    return TargetNotOpened;
}

}  // namespace

FILE* OpenSource(const char* path)
{
    return std::fopen(path, "rb");
}

bool IsDirectory(FILE* stream)
{
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsSameFile(FILE* source, FILE* target)
{
    struct stat sourceStatus, targetStatus;
    return fstat(fileno(source), &sourceStatus) == 0 && fstat(fileno(target), &targetStatus) == 0 &&
           SameObject(sourceStatus, targetStatus);
}

bool AreSamePipe(const char* sourcePath, const char* targetPath)
{
    struct stat sourceStatus, targetStatus;
    return stat(sourcePath, &sourceStatus) == 0 && S_ISFIFO(sourceStatus.st_mode) &&
           stat(targetPath, &targetStatus) == 0 && SameObject(sourceStatus, targetStatus);
}

TargetOpening OpenTarget(const char* path, FILE* source, FILE** target)
{
    // Write-only: a pipe then waits for a reader of its own instead of this
    // process reading what it writes. No O_TRUNC: nothing is emptied before
    // the identity check.
    int descriptor = open(path, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return TargetNotOpened;
    struct stat sourceStatus, targetStatus;
    if (fstat(descriptor, &targetStatus) != 0)
        return NotOpened(descriptor);
    if (fstat(fileno(source), &sourceStatus) == 0 && SameObject(sourceStatus, targetStatus)) {
        close(descriptor);
        return TargetIsSource;
    }
    if (S_ISREG(targetStatus.st_mode)) {
        HoldTarget(path, targetStatus);
        if (ftruncate(descriptor, 0) != 0)
            return NotOpened(descriptor);
    }
    *target = fdopen(descriptor, "wb");
    if (!*target)
        return NotOpened(descriptor);
    return TargetOpened;
}

bool RemoveTarget()
{
    if (HeldStatus != FileHeld)
        return HeldStatus == NoFileHeld;
    struct stat file;
    file.st_dev = HeldDevice;
    file.st_ino = HeldInode;
    if (!NameLeadsTo(HeldFolder, HeldName, file) || unlinkat(HeldFolder, HeldName, 0) != 0)
        return false;
    HeldStatus = NoFileHeld;
    return true;
}

void ReleaseTarget()
{
    HeldStatus = NoFileHeld;
    if (HeldFolder >= 0)
        close(HeldFolder);
    HeldFolder = -1;
}

#endif
