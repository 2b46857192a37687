// SPDX-License-Identifier: MIT
// Preloaded into hexorin-cli by a test: makes one call fail on one file,
// as a network file system, an exceeded quota or a full process table can.
// The file is the one whose path ends with "/NAME":
//   HEXORIN_FAIL_CLOSE_OF=NAME     its fclose closes it, then reports EIO (the
//                                  data reached the server only at close)
//   HEXORIN_FAIL_TRUNCATE_OF=NAME  its ftruncate fails with EIO
//   HEXORIN_FAIL_FDOPEN_OF=NAME    fdopen on it fails with ENOMEM
//   HEXORIN_FAIL_FSTAT_OF=NAME     its fstat fails with EIO
//   HEXORIN_FAIL_READ_OF=NAME      its reads fail with EIO
//   HEXORIN_FAIL_WRITE_OF=NAME     its writes fail with EIO
// and, for any file:
//   HEXORIN_COPY_FAILS_WITH=ERRNO  copy_file_range copies at most 1000 bytes
//                                  at its first call, then fails with ERRNO
//                                  (a number), as a failing device or a
//                                  file system that gives up midway does
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool IsTheFile(int descriptor, const char* variable)
{
    const char* name = std::getenv(variable);
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    ssize_t length = name ? readlink(link, path, sizeof path - 1) : -1;
    if (length <= 0)
        return false;
    path[length] = '\0';
    size_t nameLength = std::strlen(name);
    size_t pathLength = static_cast<size_t>(length);
    return pathLength > nameLength && path[pathLength - nameLength - 1] == '/' &&
           std::strcmp(path + pathLength - nameLength, name) == 0;
}

template <typename Function>
static Function Real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

extern "C" int fclose(FILE* stream)
{
    static auto real = Real<int (*)(FILE*)>("fclose");
    bool fail = IsTheFile(fileno(stream), "HEXORIN_FAIL_CLOSE_OF");
    int result = real(stream);
    if (!fail)
        return result;
    errno = EIO;
    return EOF;
}

extern "C" int ftruncate(int descriptor, off_t length)
{
    static auto real = Real<int (*)(int, off_t)>("ftruncate");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_TRUNCATE_OF")) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, length);
}

extern "C" FILE* fdopen(int descriptor, const char* mode)
{
    static auto real = Real<FILE* (*)(int, const char*)>("fdopen");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_FDOPEN_OF")) {
        errno = ENOMEM;
        return nullptr;
    }
    return real(descriptor, mode);
}

extern "C" int fstat(int descriptor, struct stat* status)
{
    static auto real = Real<int (*)(int, struct stat*)>("fstat");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_FSTAT_OF")) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, status);
}

extern "C" ssize_t read(int descriptor, void* buffer, size_t count)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t)>("read");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_READ_OF")) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, count);
}

// What read() is called as in a program built with _FORTIFY_SOURCE.
extern "C" ssize_t __read_chk(int descriptor, void* buffer, size_t count, size_t size)
{
    static auto real = Real<ssize_t (*)(int, void*, size_t, size_t)>("__read_chk");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_READ_OF")) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, count, size);
}

extern "C" ssize_t write(int descriptor, const void* buffer, size_t count)
{
    static auto real = Real<ssize_t (*)(int, const void*, size_t)>("write");
    if (IsTheFile(descriptor, "HEXORIN_FAIL_WRITE_OF")) {
        errno = EIO;
        return -1;
    }
    return real(descriptor, buffer, count);
}

extern "C" ssize_t copy_file_range(int in, __off64_t* inOffset, int out, __off64_t* outOffset, size_t length,
                                   unsigned int flags)
{
    static auto real = Real<ssize_t (*)(int, __off64_t*, int, __off64_t*, size_t, unsigned int)>("copy_file_range");
    static int calls = 0;
    const char* failure = std::getenv("HEXORIN_COPY_FAILS_WITH");
    if (failure && calls++ > 0) {
        errno = std::atoi(failure);
        return -1;
    }
    return real(in, inOffset, out, outOffset, failure && length > 1000 ? 1000 : length, flags);
}
