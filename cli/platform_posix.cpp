// SPDX-License-Identifier: MIT
// hexorin-cli on POSIX systems.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "conversion.h"

extern char** environ;

namespace {

// An interrupted run removes its partial target, as make does, says so when
// it could not, and then ends by the signal as if it had not been caught.
void OnInterrupt(int signalNumber)
{
    int savedError = errno;
    if (RemoveRunningTarget() == TargetLeftInPlace) {
        const char prefix[] = "hexorin-cli: interrupted. ";
        ssize_t ignored = write(STDERR_FILENO, prefix, sizeof prefix - 1);
        ignored = write(STDERR_FILENO, PartialTargetKeptNote, std::strlen(PartialTargetKeptNote));
        ignored = write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
    errno = savedError;
}

}  // namespace

void PrepareProcess()
{
    // A descriptor among 0 to 2 left closed by the caller is held by
    // /dev/null, opened the wrong way round, so that no file opened later
    // lands there by accident and "-" on it fails as a read or a write.
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            int reserved = open("/dev/null", descriptor == 0 ? O_WRONLY : O_RDONLY);
            if (reserved != descriptor && reserved >= 0)
                close(reserved);
        }
    }
    // Past a file size limit a write then fails with "File too large"
    // instead of the process dying silently.
    std::signal(SIGXFSZ, SIG_IGN);
    struct sigaction action = {};
    action.sa_handler = OnInterrupt;
    sigfillset(&action.sa_mask);
    const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
    for (int signalNumber : interrupts) {
        struct sigaction previous;
        // A signal the caller ignores (nohup, a background job) stays ignored.
        if (sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signalNumber, &action, nullptr);
    }
}

void UseBinaryMode(FILE*)
{
}

void WriteMessage(const char* text)
{
    std::fputs(text, stderr);
}

bool MakeTemporaryFolder(char* folder, size_t capacity)
{
    const char* base = std::getenv("TMPDIR");
    if (!base || base[0] == '\0')
        base = "/tmp";
    int length = std::snprintf(folder, capacity, "%s/hexorin-XXXXXX", base);
    if (length < 0 || static_cast<size_t>(length) >= capacity) {
        errno = ENAMETOOLONG;
        return false;
    }
    return mkdtemp(folder) != nullptr;
}

void RemoveFolder(const char* folder)
{
    rmdir(folder);
}

bool ReplaceFileWith(const char* to, const char* from)
{
    return std::rename(from, to) == 0;
}

int RunWithOutputTo(const char* const* command, const char* outputPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // This process ignores SIGXFSZ; the program it runs must not inherit that.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child;
    int error = posix_spawnp(&child, command[0], &actions, &attributes, const_cast<char* const*>(command), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        errno = error;
        return -1;
    }
    int status;
    while (waitpid(child, &status, 0) == -1) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}
