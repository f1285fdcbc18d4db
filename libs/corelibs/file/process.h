// The running program's own path and folder, the path of the module holding the caller, and starting
// another program with an argument vector.
#pragma once

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/types.h"

/// Writes the executable's absolute path (UTF-8, "/" separators) into `buffer` when it holds the
/// path and its terminator, and returns the path's length L; a smaller buffer is left empty (callers
/// treat 0 or a value of at least their buffer size as failure). Null `buffer`: only L. -1 when the
/// path cannot be read. With a buffer, `outpath_size` must not be 0.
i32 ProcessGetExecutablePath(char* buffer, u32 outpath_size);

/// As ProcessGetExecutablePath for the executable's folder (the path cut at its last "/"); returns
/// the folder's length, or L when the buffer is too small.
i32 ProcessGetExecutableDirectory(char* buffer, u32 outpath_size);

/// Writes the executable's path without terminator into `buffer` when `capacity` holds it; returns
/// its byte length (the needed size when it does not fit), or -1. When it fitted and
/// `out_folder_length` is not null, that receives the index of the path's last "/".
i32 ProcessQueryExecutablePath(char* buffer, u32 capacity, u32* out_folder_length);

/// As ProcessQueryExecutablePath for the executable or shared library that holds the calling code.
i32 ProcessQueryModulePath(char* buffer, u32 capacity, u32* out_folder_length);

/// Starts the program `argv[0]` (a path; no search, no shell: each argument reaches the program as
/// it is) with the null-terminated argument vector `argv` and this process's environment, and waits
/// until it ends. `*out_exit_code` receives its exit status, or 128 + the signal number when a signal
/// ended it. A program that cannot be started gives the mapped error (E_FILE_NOT_FOUND for a missing
/// one).
EFileResult ProcessRunAndWait(const char* const* argv, i32* out_exit_code);

/// The executable's path into a buffer of `size` bytes; its length, or 0 when it is unavailable or
/// does not fit.
u32 GetExecutablePath(char* buffer, u32 size);
