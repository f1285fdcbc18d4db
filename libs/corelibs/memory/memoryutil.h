// Memory utilities: the program's names for the allocation tags, the per-heap allocator records,
// the memory and leak reports, the out-of-memory report and the memory options.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/memory/memory.h"

/// Name of tags 0 to 37 ("_COUNT_" for 37); empty for any other value.
const char* MemoryTagName(u32 tag);
/// Display name of a tag into a 64-byte buffer: the names of 0 to 36 and 57, 58, 61, 62, 63, else "Tag %d".
const char* MemoryTagDisplayName(u32 tag, char* buffer);
/// "cpu", "cpu_wc", "onion", "garlic", "debug", "debug_wc" by heap and kind; "" outside.
const char* MemoryKindName(u32 heap, u32 type);
/// "cacheable" (0) and "write-combine" (1).
const char* MemoryTypeName(u32 type);

/// The allocator record of a heap (allocations carry the calling thread's current tag); null for
/// heap ids of 3 and above.
SAllocator* GetHeapAllocator(u32 heap);

typedef void (*MemoryReportOutput)(void* user, const char* line);

/// Writes the memory report of the three heaps line by line.
void MemoryReport(const char* title, const char* subtitle, MemoryReportOutput output, void* user);
/// Output function that logs each line at info severity on channel "DEFAULT".
void MemoryReportToLog(void* user, const char* line);

struct SMemoryLeakReportParams
{
    void* m_User;
    /// 0: one line per leaked block; 1: one line per tag.
    u32 m_Mode;
    MemoryReportOutput m_Output;
    const char* m_Title;
    const char* m_Subtitle;
    const char* m_Footer;
};

/// Number of leaked blocks of the program's tags (0 to 48, 57, 58); writes nothing when there is none.
u32 MemoryReportLeaks(const SMemoryLeakReportParams* params);

/// The out-of-memory handler of "-mem_panic_util": the memory report to the log, then a failed assert.
void MemoryOutOfMemoryReport(u64 size, u64 alignment, u32 tag, u32 range, u32 type);
/// The same handler under the name the program's entry uses.
inline void MemoryPanicUtil(u64 size, u64 alignment, u32 tag, u32 range, u32 type)
{
    MemoryOutOfMemoryReport(size, alignment, tag, range, type);
}

/// Applies the memory options found in the text; false only for a malformed trace destination.
bool ParseMemoryOptions(SMemoryInitParams* params, const char* text);

/// The default options the program starts from.
constexpr const char* MEMORY_DEFAULT_OPTIONS = "-mem_reserve -mem_debug -mem_panic_util";
/// The memory configuration file, read from the working directory.
constexpr const char* MEMORY_CONFIG_FILE = "memory.cfg";

/// Fills the start-up parameters: zeros, then the default options, then the configuration file (when
/// it exists; at most 64 KiB read), then the command-line arguments. False when any of them has a
/// malformed trace destination (the other options still apply). A trace file named by the configuration
/// file must be a plain name (it is made in the program's own folder); a path there is refused.
bool MemoryOptionsLoad(SMemoryInitParams* params, const char* config_path, int argc, const char* const* argv);

/// Logs each option the last MemoryOptionsLoad took from the configuration file and the command line,
/// and each it refused (they are read before the log starts, so they are kept until it has).
void MemoryOptionsLogAccepted();
