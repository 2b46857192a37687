// SPDX-License-Identifier: MIT
// Starts the Windows program, fills in an example, and saves pictures of the
// main window (once with names in another alphabet, once during a long run)
// and of the About box as BMP files into the folder given.
#include <cstdlib>
#include <string>

#include "version.h"
#include "window_driver.h"

// A disk image of 16 GiB to convert: sparse, so it takes no room.
static bool MakeDiskImage(const char* path)
{
    CreateDirectoryA("C:\\Projects", nullptr);
    CreateDirectoryA("C:\\Projects\\Game", nullptr);
    CreateDirectoryA("C:\\Projects\\Game\\data", nullptr);
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = 16LL << 30;
    bool made = file != INVALID_HANDLE_VALUE && SetFilePointerEx(file, size, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return made;
}

// The main window during a long run: its progress in the caption, Cancel.
static bool SaveRunningPicture(DWORD processId, HWND main, const std::string& path)
{
    const char image[] = "C:\\Projects\\Game\\data\\disk.img";
    if (!MakeDiskImage(image))
        return false;
    SetControlText(main, 1003, image);
    SetControlText(main, 1004, "NUL");
    SetControlText(main, 1008, "Disk");
    Click(main, 1002);
    bool saved = false;
    for (int waited = 0; waited < WaitMilliseconds; waited += 50) {
        std::string caption = TextOf(main);
        if (caption.find("% - ") != std::string::npos && std::atoi(caption.c_str()) >= 5) {
            Sleep(300);
            saved = SaveWindowPicture(main, path);
            break;
        }
        Sleep(50);
    }
    Click(main, 1002);  // Cancel
    MessageBoxSeen seen;
    saved = ReadAndCloseMessageBox(processId, "Conversion Cancelled", &seen) && saved;
    DeleteFileA(image);
    return saved;
}

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    std::string folder = std::string(argv[1]) + "\\";
    DWORD processId = 0;
    HANDLE process = StartProgram(HEXORIN_PROGRAM_PATH, &processId);
    if (!process)
        return 1;
    HWND main = WaitForDialog(processId, "Norvane's Hexorin Creator Version " HEXORIN_VERSION_TEXT);
    bool saved = false;
    if (main) {
        SetControlText(main, 1003, "C:\\Projects\\Game\\data\\logo.png");
        SetControlText(main, 1004, "C:\\Projects\\Game\\src\\logo.h");
        SetControlText(main, 1008, "Logo");
        Sleep(500);  // let the window paint the new texts
        saved = SaveWindowPicture(main, folder + "main-window.bmp");
        SetControlText(main, 1003, u8"C:\\Проекты\\Игра\\данные\\логотип.png");
        SetControlText(main, 1004, u8"C:\\Проекты\\Игра\\src\\логотип.h");
        Sleep(500);
        saved = SaveWindowPicture(main, folder + "main-window-names.bmp") && saved;
        saved = SaveRunningPicture(processId, main, folder + "main-window-running.bmp") && saved;
        Click(main, 1007);
        HWND about = WaitForDialog(processId, "About Hexorin");
        if (about) {
            Sleep(500);
            saved = SaveWindowPicture(about, folder + "about-box.bmp") && saved;
            PostMessageA(about, WM_CLOSE, 0, 0);
            WaitForWindowToClose(about);
        } else {
            saved = false;
        }
        PostMessageA(main, WM_CLOSE, 0, 0);
    }
    if (WaitForSingleObject(process, WaitMilliseconds) != WAIT_OBJECT_0)
        TerminateProcess(process, 1);
    CloseHandle(process);
    return saved ? 0 : 1;
}
