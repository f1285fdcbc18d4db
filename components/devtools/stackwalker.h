// The stack walker: captures the calling thread's call stack and reports it frame by frame as text
// (function, source file and line, module), together with the symbol set-up and one line per loaded
// module. Every report goes through virtual operations that a derived class can catch.
#pragma once

#include <sys/types.h>

#include "libs/corelibs/base/types.h"

/// Options: read each module's file version (0x08), build the symbol search path (0x10).
enum EStackWalkerOptions : u32
{
    E_STACKWALKER_RETRIEVE_FILE_VERSION = 0x08,
    E_STACKWALKER_SYMBOL_BUILD_PATH = 0x10,
    E_STACKWALKER_OPTIONS_ALL = 0x3F,
};

/// Entry kinds of ReportFrame.
enum EStackWalkerFrameKind : i32
{
    E_STACKWALKER_FRAME_FIRST = 0,
    E_STACKWALKER_FRAME_NEXT = 1,
    E_STACKWALKER_FRAME_LAST = 2,
};

constexpr u32 STACKWALKER_MAX_NAME = 4096;

/// One reported frame; empty texts mean "not known".
struct SStackWalkerFrame
{
    u64 m_Address;
    char m_Name[STACKWALKER_MAX_NAME];
    char m_UndecoratedName[STACKWALKER_MAX_NAME];
    char m_FullyUndecoratedName[STACKWALKER_MAX_NAME];
    u64 m_Displacement;
    u32 m_LineNumber;
    char m_LineFileName[STACKWALKER_MAX_NAME];
    const char* m_SymbolTypeName;
    char m_ModuleName[STACKWALKER_MAX_NAME];
    u64 m_BaseOfImage;
    char m_LoadedImageName[STACKWALKER_MAX_NAME];
};

/// Names of the symbol types 0 to 8 ("-nosymbols-", "COFF", "CV", "PDB", "-exported-", "-deferred-",
/// "SYM", "DIA", "Virtual"); null for any other number.
const char* StackWalkerSymbolTypeName(u32 type);

class StackWalker
{
public:
    /// `search_path` (copied, may be null) turns option 0x10 on.
    StackWalker(u32 options, const char* search_path, pid_t process_id);
    /// Options 0x3F, no search path, this process.
    StackWalker();
    virtual ~StackWalker();
    StackWalker(const StackWalker&) = delete;
    StackWalker& operator=(const StackWalker&) = delete;

    /// Once per walker: builds the search path (option 0x10), reports the set-up and every loaded module.
    /// False (reported) when the walker belongs to another process, whose symbols cannot be read here.
    bool LoadSymbols();
    /// Reports the calling thread's stack, from the caller of WalkStack outward. Another thread's stack
    /// cannot be captured from here: a `thread` other than 0 or the caller's id reports an error and
    /// gives false.
    bool WalkStack(pid_t thread = 0);

    /// The search path built by LoadSymbols.
    const char* GetSearchPath() const { return m_SearchPath; }

protected:
    virtual void ReportSymbolSetup(const char* search_path, u32 symbol_options, const char* user_name);
    virtual void ReportModule(const char* image, const char* module, u64 base, u64 size, u32 result,
                              const char* symbol_type, const char* symbol_file, u64 file_version);
    virtual void ReportFrame(i32 kind, const SStackWalkerFrame& frame);
    virtual void ReportError(const char* operation, u32 error, u64 address);
    /// Writes the text to standard error (the nearest thing to a debugger output stream here).
    virtual void Output(const char* text);

    /// Formats through Output; the default reports above use it.
    void OutputFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    void LoadModules();

    pid_t m_ProcessId;
    bool m_ModulesLoaded = false;
    char* m_UserSearchPath = nullptr;
    u32 m_Options;
    char m_SearchPath[STACKWALKER_MAX_NAME] = {};
};
