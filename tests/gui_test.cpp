// SPDX-License-Identifier: MIT
// The Windows program, started for real and driven through window messages.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "test_support.h"
#include "version.h"
#include "window_driver.h"

namespace fs = std::filesystem;

namespace {

const char MainCaption[] = "Norvane's Hexorin Creator Version " HEXORIN_VERSION_TEXT;

// Control ids of the main window, the About box and the common file dialogs.
enum {
    AsmHeaders = 1000, CppHeaders = 1001, Create = 1002, SourceField = 1003, TargetField = 1004,
    BrowseSource = 1005, BrowseTarget = 1006, About = 1007, TitleField = 1008, Terminator = 1009,
    EmailMe = 1009, Donate = 1010,
    PickerFileName = 0x047C, PickerFilter = 0x0470, PickerReadOnly = 0x0410
};

class HexorinWindowTest : public TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        data = PatternBytes(1500);
        ASSERT_TRUE(WriteWholeFile(PathOf("data.bin"), data));
        process = StartProgram(HEXORIN_PROGRAM_PATH, &processId);
        DWORD error = process ? 0 : GetLastError();
        ASSERT_NE(process, nullptr) << "cannot start " << HEXORIN_PROGRAM_PATH << ", error " << error;
        main = WaitForDialog(processId, MainCaption);
        ASSERT_NE(main, nullptr) << "the main window did not show";
    }

    void TearDown() override
    {
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) {
                PostMessageA(main, WM_CLOSE, 0, 0);
                if (WaitForSingleObject(process, WaitMilliseconds) != WAIT_OBJECT_0) {
                    TerminateProcess(process, 99);
                    ADD_FAILURE() << "the program did not end on WM_CLOSE";
                }
            }
            CloseHandle(process);
        }
        TempFolderTest::TearDown();
    }

    // "Create!" and the message box it brings; its text.
    std::string CreateAndRead(const char* caption)
    {
        Click(main, Create);
        MessageBoxSeen seen;
        if (!ReadAndCloseMessageBox(processId, caption, &seen))
            return "no message box captioned " + std::string(caption);
        EXPECT_FALSE(seen.hasIcon);
        EXPECT_EQ(seen.owner, main);
        return seen.text;
    }

    void Fill(const std::string& source, const std::string& target, const std::string& title)
    {
        SetControlText(main, SourceField, source);
        SetControlText(main, TargetField, target);
        SetControlText(main, TitleField, title);
    }

    DWORD ExitCode()
    {
        DWORD code = 12345;
        if (WaitForSingleObject(process, WaitMilliseconds) == WAIT_OBJECT_0)
            GetExitCodeProcess(process, &code);
        return code;
    }

    std::string data;
    HANDLE process = nullptr;
    DWORD processId = 0;
    HWND main = nullptr;
};

// A fresh start: "C++ Headers" and the terminator chosen, empty fields.
TEST_F(HexorinWindowTest, StartsWithDefaults)
{
    EXPECT_TRUE(IsChecked(main, CppHeaders));
    EXPECT_FALSE(IsChecked(main, AsmHeaders));
    EXPECT_TRUE(IsChecked(main, Terminator));
    EXPECT_EQ(ControlText(main, SourceField), "");
    EXPECT_EQ(ControlText(main, TargetField), "");
    EXPECT_EQ(ControlText(main, TitleField), "");
    EXPECT_EQ(ControlText(main, Create), "Create!");
}

// Typed paths, each format and terminator setting: the file the core writes.
TEST_F(HexorinWindowTest, ConvertsTypedPaths)
{
    struct Case {
        int formatButton;
        bool terminator;
        OutputFormat format;
    } cases[] = {
        {CppHeaders, true, FormatCArray},
        {AsmHeaders, true, FormatAssembler},
        {AsmHeaders, false, FormatAssembler},
        {CppHeaders, false, FormatCArray},
    };
    bool terminatorOn = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format == FormatCArray ? "C array" : "assembler");
        Click(main, c.formatButton);
        if (c.terminator != terminatorOn) {
            Click(main, Terminator);
            terminatorOn = c.terminator;
        }
        Fill(PathOf("data.bin"), PathOf("out.txt"), "Logo");
        EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
        EXPECT_EQ(ReadWholeFile(PathOf("out.txt")), ReferenceOutput(data, "Logo", c.format, c.terminator));
    }
}

// Clicking the chosen radio button again changes nothing, and two clicks on
// the check box leave the terminator as it was.
TEST_F(HexorinWindowTest, RadioButtonsAndCheckBoxClickedTwice)
{
    Click(main, AsmHeaders);
    Click(main, AsmHeaders);
    Click(main, Terminator);
    Click(main, Terminator);
    Fill(PathOf("data.bin"), PathOf("out.inc"), "");
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(PathOf("out.inc")), ReferenceOutput(data, "", FormatAssembler, true));
    EXPECT_TRUE(IsChecked(main, AsmHeaders));
    EXPECT_TRUE(IsChecked(main, Terminator));
}

TEST_F(HexorinWindowTest, TitleIsCutAt49Characters)
{
    std::string title(60, 'T');
    title[48] = 'E';
    Fill(PathOf("data.bin"), PathOf("out.h"), title);
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, title.substr(0, 49), FormatCArray, true));
}

// Every outcome in a message box: the text, the caption, no icon, owned by
// the main window; and no target file after a failure.
TEST_F(HexorinWindowTest, EveryOutcomeInAMessageBox)
{
    fs::create_directory(PathOf("folder"));
    // A file another program holds open without sharing cannot be replaced.
    ASSERT_TRUE(WriteWholeFile(PathOf("locked.h"), "keep"));
    HANDLE locked = CreateFileA(PathOf("locked.h").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    struct Case {
        std::string source, target, text, caption;
    } cases[] = {
        {"", "", "Please select a source file", "File Error"},
        {PathOf("data.bin"), "", "Please select a target file", "File Error"},
        {PathOf("missing.bin"), PathOf("out.h"), "Error Reading Source File", "File Error"},
        {PathOf("data.bin"), PathOf("nowhere\\out.h"), "Error Creating Target File", "File Error"},
        {PathOf("data.bin"), PathOf("folder"), "Error Creating Target File", "File Error"},
        {PathOf("data.bin"), PathOf("locked.h"), "Error Creating Target File", "File Error"},
        {PathOf("data.bin"), PathOf(".\\data.bin"), "Source and target are the same file", "File Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + ": " + c.target);
        Fill(c.source, c.target, "");
        EXPECT_EQ(CreateAndRead(c.caption.c_str()), c.text);
    }
    CloseHandle(locked);
    EXPECT_FALSE(FileExists(PathOf("out.h")));
    EXPECT_EQ(ReadWholeFile(PathOf("locked.h")), "keep");
    EXPECT_EQ(ReadWholeFile(PathOf("data.bin")), data);
}

// Enter and Escape reach the window as IDOK and IDCANCEL and do nothing: the
// window is still there to answer the click posted after them.
TEST_F(HexorinWindowTest, EnterAndEscapeAreIgnored)
{
    PressKey(main, TitleField, VK_RETURN);
    PressKey(main, TitleField, VK_ESCAPE);
    PostCommand(main, IDOK);
    PostCommand(main, IDCANCEL);
    EXPECT_EQ(CreateAndRead("File Error"), "Please select a source file");
    EXPECT_TRUE(IsWindowVisible(main));
}

// Closing by the close box (WM_CLOSE), by Alt+F4 (SC_CLOSE) and at the end
// of the session ends the program with exit code 0.
TEST_F(HexorinWindowTest, ClosesWithExitCodeZero)
{
    PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(ExitCode(), 0u);
}

// The end of the session is a question first: the answer is yes, and the
// window stays, since another program may still refuse; a session that
// goes on after all (WM_ENDSESSION with FALSE) changes nothing.
TEST_F(HexorinWindowTest, EndOfSessionIsAQuestionFirst)
{
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer));
    EXPECT_EQ(WaitForSingleObject(process, 500), static_cast<DWORD>(WAIT_TIMEOUT));
    Fill(PathOf("data.bin"), PathOf("out.h"), "Logo");
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
}

// An empty source field stops "Create!" before the target field is read: the
// target picker still starts from the path of the last conversion.
TEST_F(HexorinWindowTest, EmptySourceLeavesTargetPathAlone)
{
    Fill(PathOf("data.bin"), PathOf("first.h"), "");
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    Fill("", PathOf("second.h"), "");
    EXPECT_EQ(CreateAndRead("File Error"), "Please select a source file");
    Click(main, BrowseTarget);
    HWND picker = WaitForDialog(processId, "Select Target File");
    ASSERT_NE(picker, nullptr);
    std::string startName = ControlText(picker, PickerFileName);
    PostCommand(picker, IDCANCEL);
    EXPECT_TRUE(WaitForWindowToClose(picker));
    EXPECT_EQ(startName, "first.h");
}

// The Open dialog: its title and filter, no read-only box; a chosen name
// (existing or not) lands in the field, a cancel changes nothing.
TEST_F(HexorinWindowTest, SourcePicker)
{
    Click(main, BrowseSource);
    HWND picker = WaitForDialog(processId, "Select Source File");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(ControlText(picker, PickerFilter), "All Files");
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(picker, PickerReadOnly)));
    SetControlText(picker, PickerFileName, PathOf("data.bin"));
    PostCommand(picker, IDOK);
    EXPECT_TRUE(WaitForControlText(main, SourceField, PathOf("data.bin")));
    EXPECT_TRUE(WaitForWindowToClose(picker));

    Click(main, BrowseSource);
    picker = WaitForDialog(processId, "Select Source File");
    ASSERT_NE(picker, nullptr);
    SetControlText(picker, PickerFileName, PathOf("other.bin"));
    PostCommand(picker, IDCANCEL);
    EXPECT_TRUE(WaitForWindowToClose(picker));
    EXPECT_EQ(ControlText(main, SourceField), PathOf("data.bin"));

    Click(main, BrowseSource);
    picker = WaitForDialog(processId, "Select Source File");
    ASSERT_NE(picker, nullptr);
    SetControlText(picker, PickerFileName, PathOf("missing.bin"));
    PostCommand(picker, IDOK);
    EXPECT_TRUE(WaitForControlText(main, SourceField, PathOf("missing.bin")));
    SetControlText(main, TargetField, PathOf("out.h"));
    EXPECT_EQ(CreateAndRead("File Error"), "Error Reading Source File");
}

// Names in Japanese, Cyrillic, Greek and accented Latin, with spaces, typed
// as source and target; the same file through another spelling of such a
// name is refused.
TEST_F(HexorinWindowTest, NamesInAnyLanguage)
{
    for (const char* name : NamesInAnyLanguage) {
        SCOPED_TRACE(name);
        std::string source = PathOf(std::string(name) + ".bin");
        std::string target = PathOf(std::string(name) + ".h");
        ASSERT_TRUE(WriteWholeFile(source, data));
        Fill(source, target, "");
        EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
        EXPECT_EQ(ReadWholeFile(target), ReferenceOutput(data, "", FormatCArray, true));
        Fill(source, folder + "\\.\\" + name + ".bin", "");
        EXPECT_EQ(CreateAndRead("File Error"), "Source and target are the same file");
        EXPECT_EQ(ReadWholeFile(source), data);
    }
}

// A title in any language goes into the output in UTF-8, cut after its
// 49th character and never inside one (characters of 2, 3 and 4 bytes).
TEST_F(HexorinWindowTest, TitleInAnyLanguage)
{
    std::string title, kept;
    int count = 0;
    for (const char* character : {u8"Ω", u8"語", u8"😀"}) {
        for (int i = 0; i < 20; ++i, ++count) {
            title += character;
            if (count < 49)
                kept += character;
        }
    }
    Fill(PathOf("data.bin"), PathOf("out.h"), title);
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, kept, FormatCArray, true));
}

// A path of 255 characters, none of them Latin after the test's folder: in
// UTF-8 twice as many bytes as the path fields take characters.
TEST_F(HexorinWindowTest, LongestNonLatinPath)
{
    std::string folderPath = folder;
    size_t characters = folder.size();  // the test's folder has only ASCII in its name
    while (255 - characters > 110) {
        folderPath += "\\";
        for (int i = 0; i < 100; ++i)
            folderPath += u8"Ж";
        characters += 101;
        ASSERT_TRUE(fs::create_directory(fs::u8path(folderPath)));
    }
    std::string source = folderPath + "\\", target = folderPath + "\\";
    for (size_t i = characters + 1; i < 255; ++i) {
        source += u8"д";
        target += u8"т";
    }
    ASSERT_TRUE(WriteWholeFile(source, data));
    Fill(source, target, "");
    EXPECT_EQ(ControlText(main, SourceField), source);
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(target), ReferenceOutput(data, "", FormatCArray, true));
}

// The pickers take names in any language, into the fields and the buffers.
TEST_F(HexorinWindowTest, PickersTakeNamesInAnyLanguage)
{
    std::string source = PathOf(u8"Ιστορικό αρχείο.bin");
    std::string target = PathOf(u8"出力 ファイル.h");
    ASSERT_TRUE(WriteWholeFile(source, data));
    struct Pick {
        int button;
        const char* caption;
        const std::string& path;
        int field;
    } picks[] = {{BrowseSource, "Select Source File", source, SourceField},
                 {BrowseTarget, "Select Target File", target, TargetField}};
    for (const Pick& pick : picks) {
        Click(main, pick.button);
        HWND picker = WaitForDialog(processId, pick.caption);
        ASSERT_NE(picker, nullptr);
        SetControlText(picker, PickerFileName, pick.path);
        PostCommand(picker, IDOK);
        EXPECT_TRUE(WaitForControlText(main, pick.field, pick.path));
        EXPECT_TRUE(WaitForWindowToClose(picker));
    }
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(target), ReferenceOutput(data, "", FormatCArray, true));
}

// The Save As dialog takes its filter and default extension from the format
// chosen at the moment of the click, and replaces a file without asking.
TEST_F(HexorinWindowTest, TargetPickerFollowsTheFormat)
{
    struct Case {
        int formatButton;
        const char* filter;
        const char* chosen;
        const char* expected;
    } cases[] = {
        {CppHeaders, "Header Files", "logo", "logo.h"},
        {AsmHeaders, "Include Files", "logo", "logo.inc"},
        {CppHeaders, "Header Files", "data.bin", "data.bin"},  // exists: no question asked
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        Click(main, c.formatButton);
        Click(main, BrowseTarget);
        HWND picker = WaitForDialog(processId, "Select Target File");
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(ControlText(picker, PickerFilter), c.filter);
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(picker, PickerReadOnly)));
        SetControlText(picker, PickerFileName, PathOf(c.chosen));
        PostCommand(picker, IDOK);
        EXPECT_TRUE(WaitForControlText(main, TargetField, PathOf(c.expected)));
        EXPECT_TRUE(WaitForWindowToClose(picker));
    }
}

// One About box at a time; Enter and Escape leave it open; the main window
// converts while it is open; its close box closes it.
TEST_F(HexorinWindowTest, AboutBox)
{
    Click(main, About);
    HWND about = WaitForDialog(processId, "About Hexorin");
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(GetWindow(about, GW_OWNER), nullptr);
    Click(main, About);
    PressKey(about, EmailMe, VK_ESCAPE);
    PressKey(about, Donate, VK_RETURN);
    PostCommand(about, IDOK);
    PostCommand(about, IDCANCEL);
    // The conversion's message box shows after the clicks and keys above were handled.
    Fill(PathOf("data.bin"), PathOf("out.h"), "");
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(CountDialogs(processId, "About Hexorin"), 1);
    EXPECT_TRUE(IsWindowVisible(about));

    PostMessageA(about, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowToClose(about));
    EXPECT_TRUE(IsWindowVisible(main));
}

// Any window captioned "About Hexorin" keeps the box from opening.
TEST_F(HexorinWindowTest, AboutBoxSuppressedByAnyWindowOfThatCaption)
{
    HWND stranger = CreateWindowA("STATIC", "About Hexorin", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(stranger, nullptr);
    Click(main, About);
    EXPECT_EQ(CreateAndRead("File Error"), "Please select a source file");
    EXPECT_EQ(CountDialogs(processId, "About Hexorin"), 0);
    DestroyWindow(stranger);
}

// The handler of a link scheme that the shell finds (HKEY_CLASSES_ROOT; Wine
// does not look at the user's own classes), as it was before a test put a
// recorder there.
struct SchemeHandler {
    std::string scheme;
    bool schemeKeyExisted;
    bool commandExisted;
    std::string command;
};

std::string CommandKeyOf(const std::string& scheme)
{
    return scheme + "\\shell\\open\\command";
}

SchemeHandler SaveHandler(const std::string& scheme)
{
    SchemeHandler saved = {scheme, false, false, ""};
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, scheme.c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
        saved.schemeKeyExisted = true;
        RegCloseKey(key);
    }
    char value[2048];
    DWORD size = sizeof value;
    if (RegGetValueA(HKEY_CLASSES_ROOT, CommandKeyOf(scheme).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value,
                     &size) == ERROR_SUCCESS) {
        saved.commandExisted = true;
        saved.command = value;
    }
    return saved;
}

bool SetHandler(const std::string& scheme, const std::string& command)
{
    return RegSetKeyValueA(HKEY_CLASSES_ROOT, CommandKeyOf(scheme).c_str(), nullptr, REG_SZ, command.c_str(),
                           static_cast<DWORD>(command.size() + 1)) == ERROR_SUCCESS;
}

void RestoreHandler(const SchemeHandler& saved)
{
    if (!saved.schemeKeyExisted)
        RegDeleteTreeA(HKEY_CLASSES_ROOT, saved.scheme.c_str());
    else if (saved.commandExisted)
        SetHandler(saved.scheme, saved.command);
    else
        RegDeleteTreeA(HKEY_CLASSES_ROOT, CommandKeyOf(saved.scheme).c_str());
}

// The About box's links, caught by a recorder registered as the user's
// handler of mailto: and https: for the test's time only: the user's own
// handlers are back afterwards, whatever the test found.
class AboutLinksTest : public HexorinWindowTest {
protected:
    void SetUp() override
    {
        for (const char* scheme : {"mailto", "https"})
            saved.push_back(SaveHandler(scheme));
        HexorinWindowTest::SetUp();
    }

    void TearDown() override
    {
        HexorinWindowTest::TearDown();
        for (const SchemeHandler& handler : saved) {
            RestoreHandler(handler);
            SchemeHandler now = SaveHandler(handler.scheme);
            EXPECT_EQ(now.schemeKeyExisted, handler.schemeKeyExisted) << handler.scheme;
            EXPECT_EQ(now.commandExisted, handler.commandExisted) << handler.scheme;
            EXPECT_EQ(now.command, handler.command) << handler.scheme;
        }
    }

    std::vector<SchemeHandler> saved;
};

// "Email Me" and "Donate" hand their links to the shell, hidden.
TEST_F(AboutLinksTest, ButtonsReachTheShell)
{
    std::string record = PathOf("links.txt");
    std::string command = "\"" + WindowsPath(HEXORIN_URI_RECORDER_PATH) + "\" \"" + record + "\" \"%1\"";
    for (const char* scheme : {"mailto", "https"})
        ASSERT_TRUE(SetHandler(scheme, command)) << scheme;
    Click(main, About);
    HWND about = WaitForDialog(processId, "About Hexorin");
    ASSERT_NE(about, nullptr);
    // One at a time: the shell starts each recorder on its own, in no set order.
    const std::string mail = "mailto:norvane@example.com 0\n";
    const std::string donation =
        "https://www.paypal.com/xclick/business=norvane%40example.com&item_name=Hexorin+Donation 0\n";
    Click(about, EmailMe);
    EXPECT_TRUE(WaitForFileText(record, mail)) << ReadWholeFile(record);
    Click(about, Donate);
    EXPECT_TRUE(WaitForFileText(record, mail + donation)) << ReadWholeFile(record);
    EXPECT_TRUE(IsWindowVisible(about));
    PostMessageA(about, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitForWindowToClose(about));
}

// A long run: a large sparse file (zeros, read fast) into NUL. While it
// goes, the window answers within a second whenever asked, its caption
// carries the percentage and the button reads Cancel; at the end come the
// usual message and the usual caption.
TEST_F(HexorinWindowTest, LongRunKeepsAnswering)
{
    fs::resize_file(PathOf("data.bin"), 2LL << 30);
    Fill(PathOf("data.bin"), "NUL", "Big");
    Click(main, Create);
    int answered = 0, unanswered = 0;
    bool percentShown = false, cancelShown = false;
    const std::string percentCaption = std::string("% - ") + MainCaption;
    for (int waited = 0; waited < 180000 && CountDialogs(processId, "Conversion Complete") == 0; waited += 50) {
        DWORD_PTR result;
        if (SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &result))
            ++answered;
        else
            ++unanswered;
        std::string caption = TextOf(main);
        size_t at = caption.find(percentCaption);
        percentShown = percentShown || (at != std::string::npos && at > 0 && at + percentCaption.size() == caption.size());
        cancelShown = cancelShown || ControlText(main, Create) == "Cancel";
        Sleep(50);
    }
    EXPECT_GT(answered, 0);
    EXPECT_EQ(unanswered, 0);
    EXPECT_TRUE(percentShown);
    EXPECT_TRUE(cancelShown);
    MessageBoxSeen seen;
    ASSERT_TRUE(ReadAndCloseMessageBox(processId, "Conversion Complete", &seen));
    EXPECT_EQ(seen.text, "Data conversion is now completed!");
    EXPECT_EQ(TextOf(main), MainCaption);
    EXPECT_EQ(ControlText(main, Create), "Create!");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, SourceField)));
}

// A source that grows during the run: past the size it had at the start, a
// percentage would pass 100, so the caption shows the megabytes read.
TEST_F(HexorinWindowTest, GrowingSourceNeverPasses100Percent)
{
    fs::resize_file(PathOf("data.bin"), 1LL << 30);
    Fill(PathOf("data.bin"), "NUL", "Big");
    Click(main, Create);
    ASSERT_TRUE(WaitForControlText(main, Create, "Cancel"));
    fs::resize_file(PathOf("data.bin"), 3LL << 29);
    int highestPercent = 0;
    bool megabytesShown = false;
    for (int waited = 0; waited < 180000 && CountDialogs(processId, "Conversion Complete") == 0; waited += 20) {
        std::string caption = TextOf(main);
        if (caption.find("% - ") != std::string::npos)
            highestPercent = std::max(highestPercent, std::atoi(caption.c_str()));
        megabytesShown = megabytesShown || caption.find(" MB - ") != std::string::npos;
        Sleep(20);
    }
    EXPECT_LE(highestPercent, 100);
    EXPECT_TRUE(megabytesShown);
    MessageBoxSeen seen;
    ASSERT_TRUE(ReadAndCloseMessageBox(processId, "Conversion Complete", &seen));
}

// Starts a run from a sparse GiB into the target, which would take long,
// and waits until it is under way: the button reads Cancel and the target
// has text. False if it does not get there.
bool StartLongRunIntoAFile(HWND main, const std::string& source, const std::string& target)
{
    if (!WriteWholeFile(source, ""))
        return false;
    fs::resize_file(source, 1LL << 30);
    SetControlText(main, SourceField, source);
    SetControlText(main, TargetField, target);
    Click(main, Create);
    return WaitForControlText(main, Create, "Cancel") && WaitForFileSize(target, 1);
}

// Cancel mid-run: a message that says so, no partial target, the source
// untouched, the window as it was before the run; the next run converts.
TEST_F(HexorinWindowTest, CancelMidRun)
{
    SetControlText(main, TitleField, "Big");
    ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h")));
    Click(main, Create);
    MessageBoxSeen seen;
    ASSERT_TRUE(ReadAndCloseMessageBox(processId, "Conversion Cancelled", &seen));
    EXPECT_NE(seen.text.find("cancelled"), std::string::npos) << seen.text;
    EXPECT_FALSE(FileExists(PathOf("out.h")));
    EXPECT_EQ(fs::file_size(PathOf("big.bin")), 1ULL << 30);
    EXPECT_EQ(TextOf(main), MainCaption);
    EXPECT_EQ(ControlText(main, Create), "Create!");
    EXPECT_EQ(ControlText(main, SourceField), PathOf("big.bin"));
    EXPECT_EQ(ControlText(main, TitleField), "Big");
    for (int control : {SourceField, TargetField, TitleField, CppHeaders, BrowseSource, About, Terminator})
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, control))) << control;

    Fill(PathOf("data.bin"), PathOf("out.h"), "Logo");
    EXPECT_EQ(CreateAndRead("Conversion Complete"), "Data conversion is now completed!");
    EXPECT_EQ(ReadWholeFile(PathOf("out.h")), ReferenceOutput(data, "Logo", FormatCArray, true));
}

// During a run Escape stops it, as in any progress window, and so does
// Enter on Cancel; once it is over, neither starts or stops anything.
TEST_F(HexorinWindowTest, EscapeOrEnterOnCancelStopARun)
{
    for (int key : {VK_ESCAPE, VK_RETURN}) {
        ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h"))) << key;
        PressKey(main, Create, key);
        MessageBoxSeen seen;
        ASSERT_TRUE(ReadAndCloseMessageBox(processId, "Conversion Cancelled", &seen)) << key;
        EXPECT_FALSE(FileExists(PathOf("out.h"))) << key;
        PressKey(main, Create, VK_RETURN);
        PressKey(main, TitleField, VK_RETURN);
        PressKey(main, TitleField, VK_ESCAPE);
        Sleep(1000);
        EXPECT_FALSE(FileExists(PathOf("out.h"))) << "a key started a run after key " << key;
        EXPECT_EQ(ControlText(main, Create), "Create!");
        EXPECT_EQ(CountDialogs(processId, "Conversion Cancelled"), 0);
    }
}

// Mid-run, the question changes nothing, and neither does a session end
// that was called off (WM_ENDSESSION with FALSE): the run goes on. The
// session's end stops it, the partial target goes, and the program ends.
TEST_F(HexorinWindowTest, EndOfSessionMidRun)
{
    ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h")));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE));
    uintmax_t before = fs::file_size(PathOf("out.h"));
    EXPECT_TRUE(WaitForFileSize(PathOf("out.h"), before + 1)) << "the run stopped on the question";
    EXPECT_EQ(ControlText(main, Create), "Cancel");
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_ENDSESSION, FALSE, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer));
    before = fs::file_size(PathOf("out.h"));
    EXPECT_TRUE(WaitForFileSize(PathOf("out.h"), before + 1)) << "a session end called off stopped the run";
    EXPECT_EQ(ControlText(main, Create), "Cancel");
    SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

// Windows may end the process as soon as WM_ENDSESSION returns: the partial
// target must be gone by then, not later in the run.
TEST_F(HexorinWindowTest, EndOfSessionThenTheProcessEnds)
{
    ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h")));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutA(main, WM_ENDSESSION, TRUE, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &answer));
    TerminateProcess(process, 99);  // unless it has ended by itself already
    EXPECT_NE(ExitCode(), 12345u) << "the program did not end";
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

// A quit message posted by another program mid-run: the run stops, its
// partial target goes, and the program ends without a result box.
TEST_F(HexorinWindowTest, QuitMessageMidRun)
{
    ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h")));
    PostThreadMessageA(GetWindowThreadProcessId(main, nullptr), WM_QUIT, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

// Closing the window mid-run stops the run, removes the partial target and
// ends the program.
TEST_F(HexorinWindowTest, CloseMidRun)
{
    ASSERT_TRUE(StartLongRunIntoAFile(main, PathOf("big.bin"), PathOf("out.h")));
    PostMessageA(main, WM_CLOSE, 0, 0);
    EXPECT_EQ(ExitCode(), 0u);
    EXPECT_FALSE(FileExists(PathOf("out.h")));
}

}  // namespace
