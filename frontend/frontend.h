// SPDX-License-Identifier: MIT
// What the main window, the file pickers and the About box share.
#ifndef HEXORIN_FRONTEND_H
#define HEXORIN_FRONTEND_H

#include <windows.h>

#include "conversion.h"

// Paths and the title travel in the process's code page: UTF-8 where the
// manifest's choice holds (Windows 10 1903 and later), in which one UTF-16
// unit of a path may take three bytes.
const int PathFieldLength = 255;                    // what a path field takes, in characters
const int PathBufferSize = 3 * (MAX_PATH - 1) + 1;  // any path the ANSI functions open, in UTF-8
const int TitleCharacters = 49;                     // the title is cut to these, never inside one
const int TitleBufferSize = 4 * TitleCharacters + 1;

extern HINSTANCE Instance;    // for loading the dialog templates
extern HWND MainWindow;       // owns every message box and both pickers
extern OutputFormat Format;   // chosen with the radio buttons
extern char SourcePath[PathBufferSize];
extern char TargetPath[PathBufferSize];

// What WinMain does: takes the read buffer and shows the main window until
// it closes. The exit code.
int RunHexorin(HINSTANCE instance);

INT_PTR CALLBACK MainDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a conversion on the window's thread while the window keeps
// answering: after a quarter of a second the caption and the taskbar button
// show its progress, the settings are locked and "Create!" reads "Cancel".
ConversionOutcome ConvertWhileAnswering(HWND window, ConversionSettings settings, unsigned char* readBuffer);
bool IsRunning();
// Cancel, Escape, or the window closing: the run stops after its current
// chunk and removes its partial target; CloseAfterRun() then says to close,
// and with what exit code.
void StopRun(bool thenClose);
bool CloseAfterRun(int* quitCode);

// The "Browse" buttons: on success the chosen path is in SourcePath or
// TargetPath and in the field beside the button; a cancel changes nothing.
void BrowseForSource(HWND window);
void BrowseForTarget(HWND window);

// Opens the About box unless one is open already; returns when it closes.
void ShowAbout();
INT_PTR CALLBACK AboutDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
