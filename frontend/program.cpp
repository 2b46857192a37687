// SPDX-License-Identifier: MIT
// Program start: the main window is the whole program.
#include <windows.h>

#include "frontend.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return RunHexorin(instance);
}
