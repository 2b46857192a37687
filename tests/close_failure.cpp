// SPDX-License-Identifier: MIT
// Preloaded into hexorin-cli by a test: makes one call fail on one file,
// as a network file system, an exceeded quota or a full process table can.
// The file is the one whose path ends with "/NAME":
//   HEXORIN_FAIL_CLOSE_OF=NAME     its fclose closes it, then reports EIO (the
//                                  data reached the server only at close)
//   HEXORIN_FAIL_TRUNCATE_OF=NAME  its ftruncate fails with EIO
//   HEXORIN_FAIL_FDOPEN_OF=NAME    fdopen on it fails with ENOMEM
//   HEXORIN_FAIL_FSTAT_OF=NAME     its fstat fails with EIO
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
