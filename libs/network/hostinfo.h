// Small system helpers beside the network library: the machine's name, the user's name and opening
// a file or address with the desktop's default program.
#pragma once

#include "libs/corelibs/base/types.h"

/// Writes the machine's host name into `out` (emptied first); false when it does not fit or the query
/// fails.
bool GetComputerNameText(char* out, i32 size);
/// Writes the name of the user the process runs as into `out` (emptied first); false when it does
/// not fit or the user has no name.
bool GetUserNameText(char* out, i32 size);
/// The name the crash reporter uses for GetUserNameText.
inline bool NetGetUserName(char* out, i32 size)
{
    return GetUserNameText(out, size);
}
/// Opens a file or address with the desktop's default program ("xdg-open", run directly, never
/// through a shell, and not waited for). True when the program was started.
bool ShellOpen(const char* file);
