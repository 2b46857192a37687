// SPDX-License-Identifier: MIT
#include "window_driver.h"

#include "test_support.h"

#include <cstdio>
#include <vector>

// Wine, with the machine busy, has been seen to fail a process start once
// in hundreds, before any code of the program ran; a second try tells that
// apart from a program that cannot start. The first failure stays in the log.
HANDLE StartProgram(const std::string& path, DWORD* processId)
{
    // The quotes keep a path with spaces in one argument; CreateProcess may write into its
    // command-line buffer, so a writable string is passed.
    std::string commandLine = "\"" + WindowsPath(path) + "\"";
    for (int attempt = 1;; ++attempt) {
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
            // The thread handle is not needed; the caller owns the process handle and must close
            // it.
            CloseHandle(process.hThread);
            *processId = process.dwProcessId;
            return process.hProcess;
        }
        // Saved before fprintf and Sleep can overwrite it, and restored so the caller's
        // GetLastError reports the second start's failure.
        DWORD error = GetLastError();
        std::fprintf(stderr, "starting %s failed, error %lu\n", commandLine.c_str(), error);
        if (attempt == 2) {
            SetLastError(error);
            return nullptr;
        }
        Sleep(1000);
    }
}

// State that EnumWindows hands to MatchDialog through its LPARAM; found ends as the last match in
// enumeration order, count as the number of matches.
struct DialogSearch {
    DWORD processId;
    const char* caption;
    HWND found;
    int count;
};

static BOOL CALLBACK MatchDialog(HWND window, LPARAM lParam)
{
    DialogSearch* search = reinterpret_cast<DialogSearch*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // A class name longer than 15 characters is cut short, and so cannot equal "#32770".
    char className[16] = "", caption[256] = "";
    GetClassNameA(window, className, sizeof className);
    GetWindowTextA(window, caption, sizeof caption);
    // A match needs the same process, exactly this caption and a visible window, so a dialog still
    // hidden or already hidden is skipped.
    if (owner == search->processId && lstrcmpA(className, "#32770") == 0 && lstrcmpA(caption, search->caption) == 0 &&
        IsWindowVisible(window)) {
        search->found = window;
        ++search->count;
    }
    // TRUE keeps the enumeration going past a match, so count sees every dialog.
    return TRUE;
}

static HWND FindDialog(DWORD processId, const char* caption)
{
    DialogSearch search = {processId, caption, nullptr, 0};
    // EnumWindows visits top-level windows only, so child dialogs are never found.
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

int CountDialogs(DWORD processId, const char* caption)
{
    DialogSearch search = {processId, caption, nullptr, 0};
    EnumWindows(MatchDialog, reinterpret_cast<LPARAM>(&search));
    return search.count;
}

HWND WaitForDialog(DWORD processId, const char* caption, int milliseconds)
{
    // Checks milliseconds / 20 + 1 times, e.g. 1001 for 20000; time spent enumerating is not
    // counted, so the real wait is longer.
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        if (HWND window = FindDialog(processId, caption))
            return window;
        Sleep(20);
    }
    return nullptr;
}

bool WaitForWindowToClose(HWND window, int milliseconds)
{
    for (int waited = 0; waited <= milliseconds; waited += 20) {
        // A window that is hidden but not yet destroyed already counts as closed.
        if (!IsWindow(window) || !IsWindowVisible(window))
            return true;
        Sleep(20);
    }
    return false;
}

std::string TextOf(HWND window)
{
    char text[1024] = "";
    DWORD_PTR length = 0;
    // SMTO_ABORTIFHUNG and the time-out keep a hung program from blocking the test; on failure the
    // text stays empty, and text over 1023 characters is cut short.
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        WaitMilliseconds, &length);
    return text;
}

std::string ControlText(HWND dialog, int control)
{
    return TextOf(GetDlgItem(dialog, control));
}

void SetControlText(HWND dialog, int control, const std::string& text)
{
    // Sent, not posted: the call waits for the target to copy the text, so the pointer into the
    // caller's string is still valid.
    SendMessageTimeoutA(GetDlgItem(dialog, control), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                        SMTO_ABORTIFHUNG, WaitMilliseconds, nullptr);
}

bool IsChecked(HWND dialog, int control)
{
    DWORD_PTR state = 0;
    // A send that fails or times out leaves state at zero, so it reads as unchecked; an
    // indeterminate box is also false.
    SendMessageTimeoutA(GetDlgItem(dialog, control), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &state);
    return state == BST_CHECKED;
}

void Click(HWND dialog, int control)
{
    // Returns before the click is handled; callers wait for its effect, e.g. with WaitForDialog.
    PostMessageA(GetDlgItem(dialog, control), BM_CLICK, 0, 0);
}

void PostCommand(HWND dialog, int command)
{
    // BN_CLICKED goes in the high word; lParam 0 names no control window.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
}

void PressKey(HWND dialog, int control, int key)
{
    HWND target = GetDlgItem(dialog, control);
    PostMessageA(target, WM_KEYDOWN, key, 1);
    // Key-up lParam: repeat count 1, previous-state and transition bits set, as a real key release
    // carries.
    PostMessageA(target, WM_KEYUP, key, 0xC0000001);
}

bool WaitForControlText(HWND dialog, int control, const std::string& text)
{
    for (int waited = 0; waited <= WaitMilliseconds; waited += 20) {
        if (ControlText(dialog, control) == text)
            return true;
        Sleep(20);
    }
    return false;
}

bool ReadAndCloseMessageBox(DWORD processId, const char* caption, MessageBoxSeen* seen)
{
    HWND box = WaitForDialog(processId, caption);
    if (!box)
        return false;
    // Everything is read before OK is posted; seen is filled even when the box then fails to close
    // in time and false is returned.
    seen->caption = TextOf(box);
    seen->text = ControlText(box, 0xFFFF);
    // The icon's place is there in every box; only a box with an icon fills it.
    DWORD_PTR icon = 0;
    SendMessageTimeoutA(GetDlgItem(box, 0x0440), STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, WaitMilliseconds, &icon);
    seen->hasIcon = icon != 0;
    seen->owner = GetWindow(box, GW_OWNER);
    PostCommand(box, IDOK);
    return WaitForWindowToClose(box);
}

// Copies from the screen, so the window must be visible and on top: anything covering it shows in
// the picture.
bool SaveWindowPicture(HWND window, const std::string& path)
{
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return false;
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    // The bitmap is taken out of the memory DC first, since GetDIBits needs a bitmap not selected
    // into any DC.
    SelectObject(memory, previous);

    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = width;
    // A positive height makes GetDIBits write rows bottom-up, the order a BMP file stores them.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    // Rows are padded to four bytes: a width of 101 needs 303 bytes, stored as 304.
    int rowBytes = (width * 3 + 3) & ~3;
    std::vector<unsigned char> pixels(static_cast<size_t>(rowBytes) * height);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file = {};
    // The BMP signature, as little-endian bytes.
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof header;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    bool written = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&header, sizeof header, 1, out) == 1 &&
                   std::fwrite(pixels.data(), 1, pixels.size(), out) == pixels.size();
    // fclose runs even after a failed write, so the file is always closed.
    return std::fclose(out) == 0 && written;
}
