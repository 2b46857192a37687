// SPDX-License-Identifier: MIT
// hexorin-cli in a real Windows console: a console shows text by the
// console's own code page, not the program's, so a message with a name in
// any language must reach it as UTF-16 to be readable there.
#include <windows.h>

#include <string>

#include "test_support.h"

namespace {

class ConsoleTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        FreeConsole();
        ASSERT_TRUE(AllocConsole()) << "no console, error " << GetLastError();
        SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
        screen = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                             OPEN_EXISTING, 0, nullptr);
        keyboard = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(screen, INVALID_HANDLE_VALUE);
        ASSERT_NE(keyboard, INVALID_HANDLE_VALUE);
    }

    void TearDown() override
    {
        if (screen != INVALID_HANDLE_VALUE)
            CloseHandle(screen);
        if (keyboard != INVALID_HANDLE_VALUE)
            CloseHandle(keyboard);
        FreeConsole();
        TempFolderTest::TearDown();
    }

    // Starts hexorin-cli with the console as its standard streams, as when
    // typed at a prompt; null on failure.
    HANDLE StartInConsole(const std::string& arguments)
    {
        std::string commandLine = "\"" + WindowsPath(HEXORIN_CLI_PATH) + "\" " + arguments;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = keyboard;
        startup.hStdOutput = screen;
        startup.hStdError = screen;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                            &process)) {
            ADD_FAILURE() << "cannot start hexorin-cli, error " << GetLastError();
            return nullptr;
        }
        CloseHandle(process.hThread);
        return process.hProcess;
    }

    // Its exit code, once it has ended.
    static DWORD ExitCodeOf(HANDLE process)
    {
        DWORD code = 12345;
        if (process && WaitForSingleObject(process, 20000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        if (process)
            CloseHandle(process);
        return code;
    }

    // Ctrl-C as the keyboard gives it: a key record in the console's input.
    bool PressControlC()
    {
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = 'C';
            keys[i].Event.KeyEvent.uChar.UnicodeChar = 3;
            keys[i].Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        }
        DWORD written = 0;
        return WriteConsoleInputW(keyboard, keys, 2, &written) && written == 2;
    }

    // What the console shows, row after row as one text (a long line wraps
    // into the next row, a short one is followed by blanks), in UTF-8.
    std::string ScreenText()
    {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(screen, &info))
            return "no screen buffer";
        DWORD cellCount = static_cast<DWORD>(info.dwSize.X) * (info.dwCursorPosition.Y + 1);
        std::wstring cells(cellCount, L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, &cells[0], cellCount, COORD{0, 0}, &read);
        int size = WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(read), nullptr, 0, nullptr, nullptr);
        std::string text(size, '\0');
        WideCharToMultiByte(CP_UTF8, 0, cells.data(), static_cast<int>(read), &text[0], size, nullptr, nullptr);
        return text;
    }

    // hexorin-cli in the middle of a run into the target: its source is a pipe
    // that the caller keeps open, so the run is still going when the target has
    // text in it. Null when it did not get that far.
    HANDLE StartLongRun(const std::string& target, HANDLE* pipe)
    {
        std::string pipeName = "\\\\.\\pipe\\hexorin-console-test-" + std::to_string(GetCurrentProcessId());
        *pipe = CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 65536, 65536, 0,
                                 nullptr);
        if (*pipe == INVALID_HANDLE_VALUE) {
            ADD_FAILURE() << "no pipe, error " << GetLastError();
            return nullptr;
        }
        HANDLE process = StartInConsole(pipeName + " \"" + target + "\"");
        bool connected = process && (ConnectNamedPipe(*pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED);
        std::string data = PatternBytes(256 * 1024);
        DWORD written = 0;
        if (!connected || !WriteFile(*pipe, data.data(), static_cast<DWORD>(data.size()), &written, nullptr)) {
            ADD_FAILURE() << "the run did not take its source";
            return process;
        }
        WIN32_FILE_ATTRIBUTE_DATA attributes = {};
        for (int waited = 0; waited < 20000; waited += 50) {
            if (GetFileAttributesExA(target.c_str(), GetFileExInfoStandard, &attributes) && attributes.nFileSizeLow > 0)
                break;
            Sleep(50);
        }
        EXPECT_GT(attributes.nFileSizeLow, 0u) << "no text in the target";
        return process;
    }

    HANDLE screen = INVALID_HANDLE_VALUE;
    HANDLE keyboard = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTest, ShowsNamesInAnyLanguage)
{
    for (const char* name : NamesInAnyLanguage) {
        std::string missing = std::string(name) + ".bin";
        EXPECT_EQ(ExitCodeOf(StartInConsole("\"" + PathOf(missing) + "\" \"" + PathOf("out.h") + "\"")), 1u) << name;
        EXPECT_NE(ScreenText().find("Error Reading Source File: " + PathOf(missing) + ": No such file or directory"),
                  std::string::npos)
            << ScreenText();
    }
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

// The console's Ctrl-C reaches every program attached to it; this test,
// like a command prompt, stays and watches what becomes of hexorin-cli.
BOOL WINAPI StayForTheOutcome(DWORD)
{
    return TRUE;
}

// Ctrl-C in the middle of a run: the partial target goes, and the program
// ends as an interrupted console program does, never with success.
TEST_F(ConsoleTest, ControlCRemovesThePartialTarget)
{
    ASSERT_TRUE(SetConsoleCtrlHandler(StayForTheOutcome, TRUE));
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE process = StartLongRun(PathOf("out.h"), &pipe);
    EXPECT_TRUE(PressControlC());
    EXPECT_EQ(ExitCodeOf(process), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    EXPECT_FALSE(FileExists(PathOf("out.h")));
    SetConsoleCtrlHandler(StayForTheOutcome, FALSE);
    CloseHandle(pipe);
}

// Ctrl-C while another program holds the target open without sharing its
// deletion: the partial target cannot go, and the user is told so.
TEST_F(ConsoleTest, ControlCSaysWhatItLeft)
{
    ASSERT_TRUE(WriteWholeFile(PathOf("out.h"), "old"));
    HANDLE holder = CreateFileA(PathOf("out.h").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetConsoleCtrlHandler(StayForTheOutcome, TRUE));
    HANDLE pipe = INVALID_HANDLE_VALUE;
    HANDLE process = StartLongRun(PathOf("out.h"), &pipe);
    EXPECT_TRUE(PressControlC());
    EXPECT_EQ(ExitCodeOf(process), static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
    CloseHandle(holder);
    EXPECT_TRUE(FileExists(PathOf("out.h")));
    EXPECT_NE(ScreenText().find("hexorin-cli: interrupted. The incomplete target could not be removed safely and "
                                "was left in place."),
              std::string::npos)
        << ScreenText();
    SetConsoleCtrlHandler(StayForTheOutcome, FALSE);
    CloseHandle(pipe);
}

}  // namespace
