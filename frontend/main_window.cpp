// SPDX-License-Identifier: MIT
// The main window.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cerrno>

#include "frontend.h"
#include "resource.h"

HINSTANCE Instance;
HWND MainWindow;
OutputFormat Format = FormatCArray;
char SourcePath[PathBufferSize];
char TargetPath[PathBufferSize];

static char TitleText[TitleBufferSize];
static bool AppendTerminator;
static unsigned char* ReadBuffer;  // taken once at start, left to the end of the process

static void OnInitDialog(HWND window)
{
    AppendTerminator = true;
    CheckDlgButton(window, IDC_APPEND_TERMINATOR, BST_CHECKED);
    MainWindow = window;
    CheckDlgButton(window, Format == FormatCArray ? IDC_CPP_HEADERS : IDC_ASM_HEADERS, BST_CHECKED);
    SendDlgItemMessageA(window, IDC_SOURCE, EM_LIMITTEXT, PathFieldLength, 0);
    SendDlgItemMessageA(window, IDC_TARGET, EM_LIMITTEXT, PathFieldLength, 0);
    DragAcceptFiles(window, TRUE);
}

// Reads a path field whole. False when its text would not fit the buffer
// (only another program's WM_SETTEXT puts that much there): a path cut
// short could name another file.
static bool ReadPathField(HWND window, int control, char* path)
{
    HWND field = GetDlgItem(window, control);
    path[0] = '\0';
    if (GetWindowTextLengthA(field) >= PathBufferSize)
        return false;
    GetWindowTextA(field, path, PathBufferSize);
    return true;
}

// Bytes of the character that starts at text, in the code page given.
static int CharacterLength(const char* text, UINT codePage)
{
    unsigned char lead = static_cast<unsigned char>(text[0]);
    int length = 1;
    if (codePage == CP_UTF8)
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    else if (IsDBCSLeadByte(lead))
        length = 2;
    for (int i = 1; i < length; ++i) {
        if (text[i] == '\0')
            return i;
    }
    return length;
}

// The title: its first TitleCharacters characters, never part of one.
static void ReadTitle(HWND window)
{
    GetDlgItemTextA(window, IDC_TITLE, TitleText, TitleBufferSize);
    const UINT codePage = GetACP();
    int end = 0;
    for (int count = 0; count < TitleCharacters && TitleText[end] != '\0'; ++count)
        end += CharacterLength(TitleText + end, codePage);
    TitleText[end] = '\0';
}

// The radio buttons and the check box as the program holds them (a click
// queued just before a run locked them must not show another format).
static void ShowSettings(HWND window)
{
    CheckRadioButton(window, IDC_ASM_HEADERS, IDC_CPP_HEADERS,
                     Format == FormatCArray ? IDC_CPP_HEADERS : IDC_ASM_HEADERS);
    CheckDlgButton(window, IDC_APPEND_TERMINATOR, AppendTerminator ? BST_CHECKED : BST_UNCHECKED);
}

// "Create!": the fields are read in the order the run checks them, so an
// empty source field leaves TargetPath as it was. (During a run the button
// reads "Cancel", and OnCommand stops the run instead.)
static void OnCreate(HWND window)
{
    ConversionOutcome outcome;
    if (!ReadPathField(window, IDC_SOURCE, SourcePath)) {
        outcome = OutcomeOf(ResultSourceUnreadable, ENAMETOOLONG);
    } else if (SourcePath[0] != '\0' && !ReadPathField(window, IDC_TARGET, TargetPath)) {
        outcome = OutcomeOf(ResultTargetNotCreated, ENAMETOOLONG);
    } else {
        if (SourcePath[0] != '\0' && TargetPath[0] != '\0')
            ReadTitle(window);
        ConversionSettings settings = {};
        settings.sourcePath = SourcePath;
        settings.targetPath = TargetPath;
        settings.title = TitleText;
        settings.format = Format;
        settings.appendTerminator = AppendTerminator;
        HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
        outcome = ConvertWhileAnswering(window, settings, ReadBuffer);
        SetCursor(previous);
        ShowSettings(window);
        int quitCode = 0;
        if (CloseAfterRun(&quitCode)) {  // the partial target is gone: now the window may close
            PostQuitMessage(quitCode);
            return;
        }
    }
    const char* text = outcome.message;
    char textWithNote[192];
    if (outcome.partialTargetKept) {
        wsprintfA(textWithNote, "%s\r\n\r\n%s", outcome.message, PartialTargetKeptNote);
        text = textWithNote;
    }
    MessageBoxA(MainWindow, text, outcome.caption, MB_OK);
}

// A file dropped on the target field becomes the target; anywhere else on
// the window, the source: into the field and its buffer as a picker's
// choice would go. Of several, the first; nothing is converted yet.
static void OnDropFiles(HWND window, HDROP drop)
{
    if (IsRunning()) {  // the paths were read when the run started
        DragFinish(drop);
        return;
    }
    // The point is in client coordinates only where the drop was inside the
    // client area; one on the caption or the frame is the source's.
    POINT point;
    bool inClientArea = DragQueryPoint(drop, &point) != 0;
    RECT targetField;
    GetWindowRect(GetDlgItem(window, IDC_TARGET), &targetField);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&targetField), 2);
    bool onTarget = inClientArea && PtInRect(&targetField, point) != 0;
    char* path = onTarget ? TargetPath : SourcePath;
    UINT length = DragQueryFileA(drop, 0, nullptr, 0);
    // Windows names no file that does not fit; a cut name would be another one.
    if (length > 0 && length < static_cast<UINT>(PathBufferSize) &&
        DragQueryFileA(drop, 0, path, PathBufferSize) == length)
        SetDlgItemTextA(window, onTarget ? IDC_TARGET : IDC_SOURCE, path);
    DragFinish(drop);
}

// Closing ends the modal loop; during a run, once the run has stopped and
// removed its partial target.
static void OnClose()
{
    if (IsRunning())
        StopRun(true);
    else
        PostQuitMessage(0);
}

// The end of the Windows session: the run stops, its partial target goes
// now (the process may end as soon as this returns), and the window closes
// once the run has stopped. A session that goes on after all changes nothing.
static void OnEndSession(bool ending)
{
    if (!ending || !IsRunning())
        return;
    RemoveRunningTarget();
    StopRun(true);
}

static void OnCommand(HWND window, int control)
{
    // During a run, Cancel (or Enter on it) and Escape stop it; the settings
    // were read when it started, so nothing else acts.
    if (IsRunning()) {
        if (control == IDC_CREATE || control == IDCANCEL)
            StopRun(false);
        return;
    }
    switch (control) {
    case IDC_ASM_HEADERS:
        Format = FormatAssembler;
        break;
    case IDC_CPP_HEADERS:
        Format = FormatCArray;
        break;
    case IDC_CREATE:
        OnCreate(window);
        break;
    case IDC_BROWSE_SOURCE:
        BrowseForSource(window);
        break;
    case IDC_BROWSE_TARGET:
        BrowseForTarget(window);
        break;
    case IDC_ABOUT:
        ShowAbout();
        break;
    case IDC_APPEND_TERMINATOR:
        AppendTerminator = !AppendTerminator;
        break;
    default:  // the fields, and IDOK and IDCANCEL from Enter and Escape
        break;
    }
}

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog(window);
        return TRUE;  // the focus goes to the first tab stop, "Create!"
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            OnCommand(window, LOWORD(wParam));
        return FALSE;
    case WM_DROPFILES:
        OnDropFiles(window, reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_QUERYENDSESSION:
        // Only a question: another program may still refuse, and the session go on.
        SetWindowLongPtrA(window, DWLP_MSGRESULT, TRUE);
        return TRUE;
    case WM_ENDSESSION:
        OnEndSession(wParam != FALSE);
        return TRUE;
    case WM_CLOSE:
    case WM_DESTROY:
        OnClose();
        return TRUE;
    default:
        return FALSE;
    }
}

int RunHexorin(HINSTANCE instance)
{
    ReadBuffer = static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, ReadBufferSize));
    if (!ReadBuffer) {
        MessageBoxA(nullptr, "Insufficient memory to proceed!", "Out of Memory", MB_ICONERROR);
        return 1;
    }
    Instance = instance;
    // The manifest asks for the themed controls of version 6.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    CoInitialize(nullptr);  // the taskbar button's progress is a COM object
    DialogBoxParamA(Instance, MAKEINTRESOURCEA(IDD_MAIN), nullptr, MainDialogProc, 0);
    HeapFree(GetProcessHeap(), 0, ReadBuffer);
    ReadBuffer = nullptr;
    return 0;
}
