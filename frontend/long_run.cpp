// SPDX-License-Identifier: MIT
// A conversion that may take long, run on the window's own thread: between
// chunks the window gets its pending messages a few times a second, so it
// keeps answering; once the run has lasted a quarter of a second its
// caption and taskbar button show how far it is, the settings are locked
// and "Create!" reads "Cancel".
#include <windows.h>
#include <shobjidl.h>

#include "frontend.h"
#include "resource.h"

// The run in progress. Everything in it starts afresh with each run.
struct LongRun {
    bool running;          // a run is under way; its settings were read when it started
    bool stopRequested;    // Cancel, Escape, or the window or the session ending
    bool closeRequested;   // the window closes once the run has stopped
    int quitCode;          // for the quit message that closes it
    bool showing;          // the run shows its progress and has the settings locked
    bool sizeHolds;        // the source has not outgrown the size it had at the start
    DWORD startTime;
    DWORD lastLook;        // when the window last had its messages
    unsigned chunksSinceLook;
    int shownNumber;       // the percentage, or the MB read where the size is unknown
    HWND focusBefore;      // the focus before the settings were locked
    LONG createStyleBefore; // the button's type then: default or not
    char caption[128];     // the window's own caption, restored after the run
};
static LongRun Run;

static ITaskbarList3* Taskbar;  // null where Windows offers none (before 7)
static bool TaskbarTried;

const DWORD ShowAfter = 250;       // milliseconds before a run shows its progress
const DWORD LookEvery = 100;       // milliseconds between two looks at the messages
const unsigned ChunksPerClock = 64;  // chunks between two readings of the clock

// What a run locks: everything but the button that stops it.
static const int LockedControls[] = {IDC_ASM_HEADERS,   IDC_CPP_HEADERS,   IDC_SOURCE, IDC_TARGET,
                                     IDC_BROWSE_SOURCE, IDC_BROWSE_TARGET, IDC_ABOUT,  IDC_TITLE,
                                     IDC_APPEND_TERMINATOR};

// Locked, the focus is on Cancel, where Enter presses it; unlocked, the
// focus and the default button are what they were before.
static void LockSettings(HWND window, bool locked)
{
    HWND button = GetDlgItem(window, IDC_CREATE);
    if (locked) {
        Run.focusBefore = GetFocus();
        Run.createStyleBefore = GetWindowLongA(button, GWL_STYLE) & BS_TYPEMASK;
    }
    for (int control : LockedControls)
        EnableWindow(GetDlgItem(window, control), !locked);
    SetDlgItemTextA(window, IDC_CREATE, locked ? "Cancel" : "Create!");
    HWND focus = button;
    if (!locked && Run.focusBefore && IsChild(window, Run.focusBefore) && IsWindowEnabled(Run.focusBefore))
        focus = Run.focusBefore;
    // Focusing a push button makes it the default one, which Enter presses:
    // after the run it is again what it was, so Enter does nothing again.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
    if (!locked)
        SendMessageA(button, BM_SETSTYLE, static_cast<WPARAM>(Run.createStyleBefore), TRUE);
}

static void ShowTaskbarProgress(HWND window, int64_t done, int64_t size)
{
    if (!TaskbarTried) {
        TaskbarTried = true;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList3,
                                    reinterpret_cast<void**>(&Taskbar))) ||
            FAILED(Taskbar->HrInit())) {
            if (Taskbar)
                Taskbar->Release();
            Taskbar = nullptr;
        }
    }
    if (!Taskbar)
        return;
    if (size > 0)
        Taskbar->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(size));
    else
        Taskbar->SetProgressState(window, TBPF_INDETERMINATE);
}

// "37% - <caption>", or "512 MB - <caption>" where the size is unknown: a
// pipe, a file that was empty at the start, or one that has grown past
// its size since (a percentage would then pass 100). Written only when
// the number changes.
static void ShowProgress(HWND window, int64_t done, int64_t size)
{
    if (!Run.showing) {
        Run.showing = true;
        GetWindowTextA(window, Run.caption, sizeof Run.caption);
        LockSettings(window, true);
    }
    Run.sizeHolds = Run.sizeHolds && size > 0 && done <= size;
    if (!Run.sizeHolds)
        size = -1;
    int number = size > 0 ? static_cast<int>(done * 100 / size) : static_cast<int>(done >> 20);
    if (number == Run.shownNumber)
        return;
    Run.shownNumber = number;
    char text[sizeof Run.caption + 32];
    wsprintfA(text, size > 0 ? "%d%% - %s" : "%d MB - %s", number, Run.caption);
    SetWindowTextA(window, text);
    ShowTaskbarProgress(window, done, size);
}

// The window's pending messages, as its own modal loop would handle them.
static void LookAtMessages(HWND window)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Posted again for the dialog's own loop once the run has
            // stopped: now it would end the result's message box instead.
            Run.quitCode = static_cast<int>(message.wParam);
            StopRun(true);
            return;
        }
        if (!IsDialogMessageA(window, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

static bool OnProgress(void* context, int64_t bytesRead, int64_t sourceSize)
{
    if (Run.stopRequested || ++Run.chunksSinceLook < ChunksPerClock)
        return !Run.stopRequested;
    Run.chunksSinceLook = 0;
    // A short run looks as it always did: no message is handled before the
    // settings are locked.
    DWORD now = GetTickCount();
    if (now - Run.startTime < ShowAfter || now - Run.lastLook < LookEvery)
        return true;
    Run.lastLook = now;
    HWND window = static_cast<HWND>(context);
    ShowProgress(window, bytesRead, sourceSize);
    LookAtMessages(window);
    return !Run.stopRequested;
}

ConversionOutcome ConvertWhileAnswering(HWND window, ConversionSettings settings, unsigned char* readBuffer)
{
    Run = LongRun{};
    Run.running = Run.sizeHolds = true;
    Run.startTime = Run.lastLook = GetTickCount();
    Run.shownNumber = -1;
    settings.reportProgress = OnProgress;
    settings.progressContext = window;
    ConversionOutcome outcome = RunConversion(settings, readBuffer);
    if (Run.showing) {
        SetWindowTextA(window, Run.caption);
        LockSettings(window, false);
        if (Taskbar)
            Taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    }
    Run.running = false;
    return outcome;
}

bool IsRunning()
{
    return Run.running;
}

void StopRun(bool thenClose)
{
    Run.stopRequested = true;
    Run.closeRequested = Run.closeRequested || thenClose;
}

bool CloseAfterRun(int* quitCode)
{
    *quitCode = Run.quitCode;
    return Run.closeRequested;
}
