// SPDX-License-Identifier: MIT
// hexorin-cli on Windows.
#include "platform.h"

#include <windows.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>

#include "conversion.h"

namespace {

void WriteToStandardError(const char* text)
{
    DWORD written;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// Ctrl-C, Ctrl-Break, a closed console: the partial target goes with the
// process (or the user is told it could not), which ends as Windows ends an
// interrupted console program. It ends here rather than by the default
// handler, which under Wine reports success, and without exit's clean-up,
// which could wait on the stream the main thread is writing.
BOOL WINAPI OnConsoleEvent(DWORD)
{
    if (RemoveRunningTarget() == TargetLeftInPlace) {
        WriteToStandardError("hexorin-cli: interrupted. ");
        WriteToStandardError(PartialTargetKeptNote);
        WriteToStandardError("\r\n");
    }
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

wchar_t WideMessage[8192];

}  // namespace

void PrepareProcess()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void UseBinaryMode(FILE* stream)
{
    _setmode(_fileno(stream), _O_BINARY);
}

void WriteMessage(const char* text)
{
    // A console gets UTF-16, which it shows whatever its own code page; a
    // file or pipe gets the bytes as they are (UTF-8 where the manifest's
    // code page holds).
    HANDLE console = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode, written;
    const int capacity = sizeof WideMessage / sizeof WideMessage[0];
    int count = GetConsoleMode(console, &mode) ? MultiByteToWideChar(CP_ACP, 0, text, -1, WideMessage, capacity) : 0;
    if (count > 1 && WriteConsoleW(console, WideMessage, static_cast<DWORD>(count - 1), &written, nullptr))
        return;
    std::fputs(text, stderr);
}

bool MakeTemporaryFolder(char* folder, size_t capacity)
{
    char base[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, base);
    if (length == 0 || length >= MAX_PATH || capacity < MAX_PATH)
        return false;
    // A unique name from the system, then a folder in the file's place.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (GetTempFileNameA(base, "hxr", 0, folder) == 0)
            return false;
        DeleteFileA(folder);
        if (CreateDirectoryA(folder, nullptr))
            return true;
    }
    return false;
}

void RemoveFolder(const char* folder)
{
    RemoveDirectoryA(folder);
}

bool ReplaceFileWith(const char* to, const char* from)
{
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING))
        return true;
    errno = EACCES;
    return false;
}

namespace {

// Appends one argument as the C runtime splits a command line: quoted where
// it has a space, a tab or a quote (or is empty), with the backslashes before
// a quote doubled. False where it may not fit.
bool AppendArgument(char* line, size_t capacity, size_t* used, const char* argument)
{
    // Every character doubled, a space and two quotes: the most it can take.
    if (*used + 2 * std::strlen(argument) + 3 >= capacity)
        return false;
    char* out = line + *used;
    if (*used > 0)
        *out++ = ' ';
    const bool quoted = argument[0] == '\0' || std::strpbrk(argument, " \t\"") != nullptr;
    if (quoted)
        *out++ = '"';
    for (const char* in = argument;; ++in) {
        size_t backslashes = 0;
        for (; *in == '\\'; ++in)
            ++backslashes;
        // Before a quote, or before the closing quote, backslashes are doubled.
        if (*in == '"' || (*in == '\0' && quoted))
            backslashes *= 2;
        for (; backslashes > 0; --backslashes)
            *out++ = '\\';
        if (*in == '\0')
            break;
        if (*in == '"')
            *out++ = '\\';
        *out++ = *in;
    }
    if (quoted)
        *out++ = '"';
    *out = '\0';
    *used = static_cast<size_t>(out - line);
    return true;
}

char CommandLine[32768];  // the longest command line Windows takes

}  // namespace

int RunWithOutputTo(const char* const* command, const char* outputPath)
{
    size_t used = 0;
    CommandLine[0] = '\0';
    for (const char* const* argument = command; *argument; ++argument) {
        if (!AppendArgument(CommandLine, sizeof CommandLine, &used, *argument)) {
            errno = E2BIG;
            return -1;
        }
    }
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    HANDLE output = CreateFileA(outputPath, GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (output == INVALID_HANDLE_VALUE) {
        errno = EACCES;
        return -1;
    }
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = output;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    BOOL started = CreateProcessA(nullptr, CommandLine, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    DWORD startError = GetLastError();
    CloseHandle(output);
    if (!started) {
        errno = startError == ERROR_FILE_NOT_FOUND || startError == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
