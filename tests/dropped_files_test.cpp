// SPDX-License-Identifier: MIT
// Files dropped on the main window. The window runs in this process, on a
// thread of its own, so that the test can hand it a drop: a drop handle is
// valid only in the process that made it.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>  // DROPFILES

#include <filesystem>
#include <thread>
#include <vector>

#include "frontend.h"
#include "resource.h"
#include "test_support.h"
#include "version.h"
#include "window_driver.h"

namespace fs = std::filesystem;

namespace {

std::wstring Wide(const std::string& utf8)
{
    std::wstring wide(utf8.size() + 1, L'\0');
    int count = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], static_cast<int>(wide.size()));
    wide.resize(count > 0 ? count - 1 : 0);
    return wide;
}

class DroppedFilesTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8)) << "the program's manifest sets the UTF-8 code page";
        data = PatternBytes(2000);
        ASSERT_TRUE(WriteWholeFile(PathOf(u8"データ ファイル.bin"), data));
        ASSERT_TRUE(WriteWholeFile(PathOf(u8"Данные.bin"), "other"));
        fs::create_directory(fs::u8path(PathOf(u8"Φάκελος")));
        window = std::thread([] { RunHexorin(GetModuleHandleA(nullptr)); });
        main = WaitForDialog(GetCurrentProcessId(), "Norvane's Hexorin Creator Version " HEXORIN_VERSION_TEXT);
        ASSERT_NE(main, nullptr) << "the main window did not show";
    }

    void TearDown() override
    {
        if (main)
            PostMessageA(main, WM_CLOSE, 0, 0);
        if (window.joinable())
            window.join();
        TempFolderTest::TearDown();
    }

    // The middle of a control, in the window's client coordinates.
    POINT PointOver(int control)
    {
        RECT rect;
        GetWindowRect(GetDlgItem(main, control), &rect);
        POINT point = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        ScreenToClient(main, &point);
        return point;
    }

    // Drops the files at the point, as the shell does: a DROPFILES record
    // and the names in UTF-16, each ended by a zero, an empty one last. A
    // drop outside the client area gives its point in screen coordinates.
    void Drop(const std::vector<std::string>& paths, POINT point, bool outsideClientArea = false)
    {
        std::wstring names;
        for (const std::string& path : paths)
            names += Wide(path) + L'\0';
        names += L'\0';
        size_t size = sizeof(DROPFILES) + names.size() * sizeof(wchar_t);
        HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        ASSERT_NE(drop, nullptr);
        DROPFILES* record = static_cast<DROPFILES*>(GlobalLock(drop));
        record->pFiles = sizeof(DROPFILES);
        record->pt = point;
        record->fNC = outsideClientArea;
        record->fWide = TRUE;
        memcpy(record + 1, names.data(), names.size() * sizeof(wchar_t));
        GlobalUnlock(drop);
        ASSERT_TRUE(PostMessageA(main, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0));
    }

    std::string CreateAndRead(const char* caption)
    {
        Click(main, IDC_CREATE);
        MessageBoxSeen seen;
        if (!ReadAndCloseMessageBox(GetCurrentProcessId(), caption, &seen))
            return "no message box captioned " + std::string(caption);
        return seen.text;
    }

    std::string data;
    std::thread window;
    HWND main = nullptr;
};

// A file dropped on the target field becomes the target; on the source
// field, on the title or anywhere else, the source. Field and buffer both
// take it, the title and format stay, and nothing is converted until
// "Create!".
TEST_F(DroppedFilesTest, OnEachField)
{
    std::string source = PathOf(u8"データ ファイル.bin");
    std::string target = PathOf(u8"Ελληνικά αρχεία.h");
    SetControlText(main, IDC_TITLE, "Sprite");
    Click(main, IDC_ASM_HEADERS);
    Drop({source}, PointOver(IDC_TARGET));
    EXPECT_TRUE(WaitForControlText(main, IDC_TARGET, source));
    Drop({target}, PointOver(IDC_TARGET));
    EXPECT_TRUE(WaitForControlText(main, IDC_TARGET, target));
    EXPECT_EQ(std::string(TargetPath), target);
    EXPECT_EQ(ControlText(main, IDC_SOURCE), "");

    for (int elsewhere : {IDC_SOURCE, IDC_TITLE, IDC_CREATE}) {
        SetControlText(main, IDC_SOURCE, "");
        Drop({source}, PointOver(elsewhere));
        EXPECT_TRUE(WaitForControlText(main, IDC_SOURCE, source)) << elsewhere;
        EXPECT_EQ(std::string(SourcePath), source);
    }
    EXPECT_EQ(ControlText(main, IDC_TITLE), "Sprite");
    EXPECT_TRUE(IsChecked(main, IDC_ASM_HEADERS));
    EXPECT_EQ(ControlText(main, IDC_TARGET), target);
    EXPECT_FALSE(FileExists(target));

    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(target), ReferenceOutput(data, "Sprite", FormatAssembler, true));
}

// A drop on the caption or the frame is the source's, even where its point,
// in screen coordinates, reads like one over the target field.
TEST_F(DroppedFilesTest, OutsideTheClientAreaIsTheSource)
{
    Drop({PathOf(u8"Данные.bin")}, PointOver(IDC_TARGET), true);
    EXPECT_TRUE(WaitForControlText(main, IDC_SOURCE, PathOf(u8"Данные.bin")));
    EXPECT_EQ(ControlText(main, IDC_TARGET), "");
}

// Of several files dropped at once, the first is taken.
TEST_F(DroppedFilesTest, SeveralFilesTheFirst)
{
    Drop({PathOf(u8"Данные.bin"), PathOf(u8"データ ファイル.bin")}, PointOver(IDC_SOURCE));
    EXPECT_TRUE(WaitForControlText(main, IDC_SOURCE, PathOf(u8"Данные.bin")));
}

// A folder is taken like any path; "Create!" then reports it.
TEST_F(DroppedFilesTest, FolderIsTakenAndReported)
{
    Drop({PathOf(u8"Φάκελος")}, PointOver(IDC_SOURCE));
    EXPECT_TRUE(WaitForControlText(main, IDC_SOURCE, PathOf(u8"Φάκελος")));
    SetControlText(main, IDC_TARGET, PathOf("out.h"));
    EXPECT_EQ(CreateAndRead("File Error"), "Error Reading Source File");
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

}  // namespace
