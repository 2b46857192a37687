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

    // Runs hexorin-cli with the console as its standard streams, as when
    // typed at a prompt; its exit code.
    DWORD RunInConsole(const std::string& arguments)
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
            return 12345;
        }
        DWORD code = 12345;
        if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.hProcess, &code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return code;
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

    HANDLE screen = INVALID_HANDLE_VALUE;
    HANDLE keyboard = INVALID_HANDLE_VALUE;
};

TEST_F(ConsoleTest, ShowsNamesInAnyLanguage)
{
    for (const char* name : NamesInAnyLanguage) {
        std::string missing = std::string(name) + ".bin";
        EXPECT_EQ(RunInConsole("\"" + PathOf(missing) + "\" \"" + PathOf("out.h") + "\""), 1u) << name;
        EXPECT_NE(ScreenText().find("Error Reading Source File: " + PathOf(missing) + ": No such file or directory"),
                  std::string::npos)
            << ScreenText();
    }
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

}  // namespace
