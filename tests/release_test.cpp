// SPDX-License-Identifier: MIT
// The release zip as a Windows user gets it: unpacked into a folder of its
// own, both programs run from there and write what the format rules define.
#include <cstdlib>

#include "test_support.h"
#include "version.h"
#include "window_driver.h"

namespace {

// Each test gets its own temporary folder holding 3000 pattern bytes in data.bin.
class ReleaseTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        data = PatternBytes(3000);
        ASSERT_TRUE(WriteWholeFile(PathOf("data.bin"), data));
    }

    std::string data;
};

TEST_F(ReleaseTest, CommandLineFromTheUnpackedFolder)
{
    // The extra pair of quotes around the whole command keeps the quoted program path and file
    // paths intact when std::system passes the line to cmd.exe.
    std::string command = "\"\"" + WindowsPath(HEXORIN_RELEASE_FOLDER "/hexorin-cli.exe") + "\" --asm --title Tiles \"" +
                          PathOf("data.bin") + "\" \"" + PathOf("out.inc") + "\"\"";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // The command names no terminator option, yet the expected text ends with one.
    EXPECT_EQ(ReadWholeFile(PathOf("out.inc")), ReferenceOutput(data, "Tiles", FormatAssembler, true));
}

TEST_F(ReleaseTest, WindowFromTheUnpackedFolder)
{
    DWORD processId = 0;
    HANDLE process = StartProgram(HEXORIN_RELEASE_FOLDER "/hexorin.exe", &processId);
    DWORD error = process ? 0 : GetLastError();
    ASSERT_NE(process, nullptr) << "cannot start, error " << error;
    // The main dialog is found by its title, so the title must carry the version text built into
    // the test.
    HWND main = WaitForDialog(processId, "Norvane's Hexorin Creator Version " HEXORIN_VERSION_TEXT);
    ASSERT_NE(main, nullptr);
    const int SourceField = 1003, TargetField = 1004, TitleField = 1008, Create = 1002;
    SetControlText(main, SourceField, PathOf("data.bin"));
    SetControlText(main, TargetField, PathOf("out.h"));
    SetControlText(main, TitleField, "Tiles");
    Click(main, Create);
    MessageBoxSeen seen;
    // The completion message box is read and closed before the output file is compared.
    EXPECT_TRUE(ReadAndCloseMessageBox(processId, "Conversion Complete", &seen));
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, "Tiles", FormatCArray, true));
    // Closing the main window must end the process within the wait time.
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(process, WaitMilliseconds), WAIT_OBJECT_0);
    CloseHandle(process);
}

}  // namespace
