// SPDX-License-Identifier: MIT
// hexorin-cli on Windows.
#include "platform.h"

#include <windows.h>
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
