// A conversion that may take long, run on the window's own thread: between
// chunks the window gets its pending messages a few times a second, so it
// keeps answering; once the run has lasted a quarter of a second its
// caption and taskbar button show how far it is, the settings are locked
// and "Create!" reads "Cancel".
#include <windows.h>
#include <shobjidl.h>

#include "frontend.h"
#include "resource.h"

static bool Running;           // a run is under way; its settings were read when it started
static bool StopRequested;     // Cancel was clicked, or the window is closing
static bool CloseRequested;    // the window closes once the run has stopped
static bool Showing;           // the run shows its progress and has the settings locked
static DWORD StartTime;
static DWORD LastLook;         // when the window last had its messages
static unsigned ChunksSinceLook;
static int ShownNumber;        // the percentage, or the MB done where the size is unknown
static char Caption[128];      // the window's own caption, restored after the run
static ITaskbarList3* Taskbar; // null where Windows offers none (before 7)
static bool TaskbarTried;

const DWORD ShowAfter = 250;       // milliseconds before a run shows its progress
const DWORD LookEvery = 100;       // milliseconds between two looks at the messages
const unsigned ChunksPerClock = 64;  // chunks between two readings of the clock

// What a run locks: everything but the button that stops it.
static const int LockedControls[] = {IDC_ASM_HEADERS,   IDC_CPP_HEADERS,   IDC_SOURCE, IDC_TARGET,
                                     IDC_BROWSE_SOURCE, IDC_BROWSE_TARGET, IDC_ABOUT,  IDC_TITLE,
                                     IDC_APPEND_TERMINATOR};

static void LockSettings(HWND window, bool locked)
{
    for (int control : LockedControls)
        EnableWindow(GetDlgItem(window, control), !locked);
    SetDlgItemTextA(window, IDC_CREATE, locked ? "Cancel" : "Create!");
    // The focus stays on a control that answers.
    SendMessageA(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(window, IDC_CREATE)), TRUE);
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
    if (size > 0) {
        Taskbar->SetProgressValue(window, static_cast<ULONGLONG>(done), static_cast<ULONGLONG>(size));
    } else {
        Taskbar->SetProgressState(window, size < 0 ? TBPF_INDETERMINATE : TBPF_NORMAL);
    }
}

// "37% - <caption>", or "512 MB - <caption>" where the size is unknown;
// written only when the number changes.
static void ShowProgress(HWND window, int64_t done, int64_t size)
{
    if (!Showing) {
        Showing = true;
        GetWindowTextA(window, Caption, sizeof Caption);
        LockSettings(window, true);
    }
    int number = size > 0 ? static_cast<int>(done * 100 / size) : static_cast<int>(done >> 20);
    if (number == ShownNumber)
        return;
    ShownNumber = number;
    char text[sizeof Caption + 32];
    wsprintfA(text, size > 0 ? "%d%% - %s" : "%d MB - %s", number, Caption);
    SetWindowTextA(window, text);
    ShowTaskbarProgress(window, done, size);
}

// The window's pending messages, as its own modal loop would handle them.
static void LookAtMessages(HWND window)
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // For the dialog's own loop, once the run has stopped.
            PostQuitMessage(static_cast<int>(message.wParam));
            StopRequested = true;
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
    if (StopRequested || ++ChunksSinceLook < ChunksPerClock)
        return !StopRequested;
    ChunksSinceLook = 0;
    // A short run looks as it always did: no message is handled before the
    // settings are locked.
    DWORD now = GetTickCount();
    if (now - StartTime < ShowAfter || now - LastLook < LookEvery)
        return true;
    LastLook = now;
    HWND window = static_cast<HWND>(context);
    ShowProgress(window, bytesRead, sourceSize);
    LookAtMessages(window);
    return !StopRequested;
}

ConversionOutcome ConvertWhileAnswering(HWND window, ConversionSettings settings, unsigned char* readBuffer)
{
    Running = true;
    StopRequested = CloseRequested = Showing = false;
    StartTime = LastLook = GetTickCount();
    ChunksSinceLook = 0;
    ShownNumber = -1;
    settings.reportProgress = OnProgress;
    settings.progressContext = window;
    ConversionOutcome outcome = RunConversion(settings, readBuffer);
    if (Showing) {
        SetWindowTextA(window, Caption);
        LockSettings(window, false);
        if (Taskbar)
            Taskbar->SetProgressState(window, TBPF_NOPROGRESS);
    }
    Running = false;
    return outcome;
}

bool IsRunning()
{
    return Running;
}

void StopRun(bool thenClose)
{
    StopRequested = true;
    CloseRequested = CloseRequested || thenClose;
}

bool CloseAfterRun()
{
    return CloseRequested;
}
