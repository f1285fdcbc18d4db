// The stack walker over the core library's call-stack capture and symbol resolution.
#include "components/devtools/stackwalker.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "libs/corelibs/diagnostics/callstack.h"

namespace
{
const char* const s_SymbolTypeNames[] = {"-nosymbols-", "COFF", "CV",  "PDB",    "-exported-",
                                         "-deferred-",  "SYM",  "DIA", "Virtual"};
// Symbol type reported for modules: ELF symbol tables, read on demand.
constexpr u32 SYMBOL_TYPE_DEFERRED = 5;

// Appends `piece` when it fits with its terminator; pieces that would overflow are left off.
void AppendPiece(char* text, const char* piece)
{
    const size_t used = std::strlen(text);
    const size_t length = std::strlen(piece);
    if (used + length + 1 <= STACKWALKER_MAX_NAME)
        std::memcpy(text + used, piece, length + 1);
}

void CopyText(char* target, const char* source)
{
    std::snprintf(target, STACKWALKER_MAX_NAME, "%s", source ? source : "");
}
} // namespace

const char* StackWalkerSymbolTypeName(u32 type)
{
    return type < sizeof(s_SymbolTypeNames) / sizeof(s_SymbolTypeNames[0]) ? s_SymbolTypeNames[type] : nullptr;
}

StackWalker::StackWalker(u32 options, const char* search_path, pid_t process_id)
    : m_ProcessId(process_id), m_Options(options)
{
    if (search_path)
    {
        m_UserSearchPath = strdup(search_path);
        m_Options |= E_STACKWALKER_SYMBOL_BUILD_PATH;
    }
}

StackWalker::StackWalker() : StackWalker(E_STACKWALKER_OPTIONS_ALL, nullptr, getpid())
{
}

StackWalker::~StackWalker()
{
    free(m_UserSearchPath);
}

bool StackWalker::LoadSymbols()
{
    if (m_ModulesLoaded)
        return true;
    if (m_ProcessId != getpid())
    {
        ReportError("Error while initializing symbol handling", 0, 0);
        return false;
    }
    m_SearchPath[0] = '\0';
    if (m_Options & E_STACKWALKER_SYMBOL_BUILD_PATH)
    {
        if (m_UserSearchPath)
        {
            AppendPiece(m_SearchPath, m_UserSearchPath);
            AppendPiece(m_SearchPath, ";");
        }
        AppendPiece(m_SearchPath, ".;");
        char directory[STACKWALKER_MAX_NAME];
        if (getcwd(directory, sizeof(directory)))
        {
            AppendPiece(m_SearchPath, directory);
            AppendPiece(m_SearchPath, ";");
        }
        const ssize_t length = readlink("/proc/self/exe", directory, sizeof(directory) - 1);
        if (length > 0)
        {
            directory[length] = '\0';
            if (char* slash = std::strrchr(directory, '/'))
                *slash = '\0';
            AppendPiece(m_SearchPath, directory);
            AppendPiece(m_SearchPath, ";");
        }
        // Separate debug files live here on this system.
        AppendPiece(m_SearchPath, "/usr/lib/debug;");
    }
    const char* user = getenv("USER");
    ReportSymbolSetup(m_SearchPath, 0x210, user ? user : "");
    LoadModules();
    m_ModulesLoaded = true;
    return true;
}

void StackWalker::LoadModules()
{
    struct SModule
    {
        std::string m_Path;
        u64 m_Base;
        u64 m_Size;
    };
    std::vector<SModule> modules;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            u64 low = ~u64(0), high = 0;
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& header = info->dlpi_phdr[i];
                if (header.p_type != PT_LOAD)
                    continue;
                low = std::min<u64>(low, info->dlpi_addr + header.p_vaddr);
                high = std::max<u64>(high, info->dlpi_addr + header.p_vaddr + header.p_memsz);
            }
            if (high > low)
                static_cast<std::vector<SModule>*>(data)->push_back({info->dlpi_name, low, high - low});
            return 0;
        },
        &modules);
    for (SModule& module : modules)
    {
        if (module.m_Path.empty())
        {
            char path[STACKWALKER_MAX_NAME];
            const ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
            module.m_Path = length > 0 ? std::string(path, size_t(length)) : std::string("(main program)");
        }
        const size_t slash = module.m_Path.rfind('/');
        const std::string name = slash == std::string::npos ? module.m_Path : module.m_Path.substr(slash + 1);
        // ELF files carry no version resource: the file version is reported as 0.
        ReportModule(module.m_Path.c_str(), name.c_str(), module.m_Base, module.m_Size, 0,
                     StackWalkerSymbolTypeName(SYMBOL_TYPE_DEFERRED), module.m_Path.c_str(), 0);
    }
}

__attribute__((noinline)) bool StackWalker::WalkStack(pid_t thread)
{
    if (!LoadSymbols())
        return false;
    if (thread != 0 && thread != pid_t(gettid()))
    {
        ReportError("WalkStack (other threads cannot be captured)", 0, 0);
        return false;
    }
    u64 addresses[128];
    const i32 count = BacktraceCaptureSkip(1, addresses, 128);
    std::unique_ptr<SBacktraceEntry[]> entries(new SBacktraceEntry[count > 0 ? count : 1]);
    std::unique_ptr<char[]> text(new char[64 * 1024]);
    const bool resolved = count > 0 && BacktraceResolve(addresses, entries.get(), count, text.get(), 64 * 1024) == count;
    std::unique_ptr<SStackWalkerFrame> frame(new SStackWalkerFrame);
    for (i32 i = 0; i < count; ++i)
    {
        std::memset(frame.get(), 0, sizeof(SStackWalkerFrame));
        frame->m_Address = addresses[i];
        if (resolved)
        {
            const SBacktraceEntry& entry = entries[i];
            if (entry.m_Symbol && std::strcmp(entry.m_Symbol, "failed to lookup symbol") != 0)
            {
                CopyText(frame->m_Name, entry.m_Symbol);
                CopyText(frame->m_UndecoratedName, entry.m_Symbol);
                CopyText(frame->m_FullyUndecoratedName, entry.m_Symbol);
            }
            else
                ReportError("SymGetSymFromAddr64", 0, addresses[i]);
            if (entry.m_File && std::strcmp(entry.m_File, "failed to lookup file") != 0)
            {
                CopyText(frame->m_LineFileName, entry.m_File);
                frame->m_LineNumber = entry.m_Line;
                frame->m_Displacement = entry.m_Displacement;
            }
        }
        Dl_info info;
        if (dladdr(reinterpret_cast<void*>(uintptr_t(addresses[i])), &info) && info.dli_fname)
        {
            CopyText(frame->m_LoadedImageName, info.dli_fname);
            const char* slash = std::strrchr(info.dli_fname, '/');
            CopyText(frame->m_ModuleName, slash ? slash + 1 : info.dli_fname);
            frame->m_BaseOfImage = u64(uintptr_t(info.dli_fbase));
            frame->m_SymbolTypeName = StackWalkerSymbolTypeName(SYMBOL_TYPE_DEFERRED);
        }
        else
            ReportError("SymGetModuleInfo64", 0, addresses[i]);
        ReportFrame(i == 0 ? E_STACKWALKER_FRAME_FIRST : E_STACKWALKER_FRAME_NEXT, *frame);
    }
    std::memset(frame.get(), 0, sizeof(SStackWalkerFrame));
    ReportFrame(E_STACKWALKER_FRAME_LAST, *frame);
    return true;
}

void StackWalker::OutputFormat(const char* format, ...)
{
    char text[STACKWALKER_MAX_NAME];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Output(text);
}

void StackWalker::ReportSymbolSetup(const char* search_path, u32 symbol_options, const char* user_name)
{
    OutputFormat("SymInit: Symbol-SearchPath: '%s', symOptions: %d, UserName: '%s'\n", search_path,
                 i32(symbol_options), user_name);
}

void StackWalker::ReportModule(const char* image, const char* module, u64 base, u64 size, u32 result,
                               const char* symbol_type, const char* symbol_file, u64 file_version)
{
    const char* type = symbol_type ? symbol_type : "-unknown-";
    if (file_version == 0)
        OutputFormat("%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s'\n", image, module,
                     reinterpret_cast<void*>(uintptr_t(base)), i32(size), i32(result), type, symbol_file);
    else
        OutputFormat("%s:%s (%p), size: %d (result: %d), SymType: '%s', PDB: '%s', fileVersion: %d.%d.%d.%d\n", image,
                     module, reinterpret_cast<void*>(uintptr_t(base)), i32(size), i32(result), type, symbol_file,
                     i32((file_version >> 48) & 0xFFFF), i32((file_version >> 32) & 0xFFFF),
                     i32((file_version >> 16) & 0xFFFF), i32(file_version & 0xFFFF));
}

void StackWalker::ReportFrame(i32 kind, const SStackWalkerFrame& frame)
{
    if (kind == E_STACKWALKER_FRAME_LAST || frame.m_Address == 0)
        return;
    const char* name = frame.m_FullyUndecoratedName[0] ? frame.m_FullyUndecoratedName
                       : frame.m_UndecoratedName[0]     ? frame.m_UndecoratedName
                       : frame.m_Name[0]                ? frame.m_Name
                                                        : "(function-name not available)";
    if (frame.m_LineFileName[0])
        OutputFormat("%s (%d): %s\n", frame.m_LineFileName, i32(frame.m_LineNumber), name);
    else
        OutputFormat("%p (%s): %s: %s\n", reinterpret_cast<void*>(uintptr_t(frame.m_Address)),
                     frame.m_ModuleName[0] ? frame.m_ModuleName : "(module-name not available)",
                     "(filename not available)", name);
}

void StackWalker::ReportError(const char* operation, u32 error, u64 address)
{
    OutputFormat("ERROR: %s, GetLastError: %d (Address: %p)\n", operation, i32(error),
                 reinterpret_cast<void*>(uintptr_t(address)));
}

void StackWalker::Output(const char* text)
{
    std::fputs(text, stderr);
}
