// SPDX-License-Identifier: MIT
// hexorin-cli on POSIX systems.
#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "conversion.h"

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
