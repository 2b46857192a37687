// Preloaded into hexorin-cli by a test: the fclose of the file whose path
// ends with "/$HEXORIN_FAIL_CLOSE_OF" closes it and then reports EIO, as a
// network file system or an exceeded quota does when the data reach the
// server only at close.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool IsTheFile(FILE* stream)
{
    const char* name = std::getenv("HEXORIN_FAIL_CLOSE_OF");
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    ssize_t length = name ? readlink(link, path, sizeof path - 1) : -1;
    if (length <= 0)
        return false;
    path[length] = '\0';
    size_t nameLength = std::strlen(name);
    size_t pathLength = static_cast<size_t>(length);
    return pathLength > nameLength && path[pathLength - nameLength - 1] == '/' &&
           std::strcmp(path + pathLength - nameLength, name) == 0;
}

extern "C" int fclose(FILE* stream)
{
    using Close = int (*)(FILE*);
    static Close realClose = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "fclose"));
    bool fail = IsTheFile(stream);
    int result = realClose(stream);
    if (!fail)
        return result;
    errno = EIO;
    return EOF;
}
