// Physics memory: the "/physicsmemory" choice, the physics memory object that starts the kit's base
// system over the engine heap (tag 27), its heap-statistics switches and the kit's report routing.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

/// The memory-system kinds "/physicsmemory" chooses among (the kind is recorded and reported; the kit
/// has one allocator for all of them).
enum EPhysicsMemoryKind : i32
{
    E_PHYSICS_MEMORY_FREELIST_LARGE_BLOCK = 0,
    E_PHYSICS_MEMORY_FREELIST = 1,
    E_PHYSICS_MEMORY_CHECKING = 2,
    E_PHYSICS_MEMORY_SIMPLE = 3,
    E_PHYSICS_MEMORY_OPTIMIZER = 4,
    E_PHYSICS_MEMORY_LEAK = 5,
};

/// Memory tag of every physics allocation.
constexpr u8 PHYSICS_MEMORY_TAG = 27;

/// The kind the arguments choose: for each argument beginning "/physicsmemory", the text after its first
/// ':' (else its first '=') names a kind; the last known one wins; an unknown text logs "Unknown memory
/// system: %s" and changes nothing; no separator or nothing after it is skipped silently. 0 by default.
i32 ParsePhysicsMemoryOption(i32 argc, const char* const* argv);
/// The same test for one argument: writes `kind` only when the argument names a known kind.
void ParsePhysicsMemoryArgument(const char* argument, i32* kind);
/// The kind the program's start-up chose (0 until set); the physics memory is made with it.
void PhysicsSetMemoryKind(i32 kind);
i32 PhysicsGetMemoryKind();

/// The reported name of a kind ("leak_detect" for 5); "unknown" for any other value.
const char* PhysicsMemoryKindName(i32 kind);

/// Owns the kit's base system while the physics system lives: the kit's blocks come from heap 0 under
/// tag 27, its reports go to the log on "PHYSICS" until an error object replaces them.
class CPhysicsMemory
{
public:
    /// Asserts that the kit's base is not started; an unknown kind asserts "false && \"Unsupported
    /// memory system\"" and is kept as given.
    explicit CPhysicsMemory(i32 kind);
    /// Unregisters the console switches and stops the kit's base (dropping the error object).
    ~CPhysicsMemory();
    CPhysicsMemory(const CPhysicsMemory&) = delete;
    CPhysicsMemory& operator=(const CPhysicsMemory&) = delete;

    i32 GetKind() const { return m_Kind; }
    const char* GetKindName() const { return PhysicsMemoryKindName(m_Kind); }
    /// False when the kit's base did not start.
    bool IsStarted() const { return m_Started; }
    /// The statistics text of the kit's memory (several lines).
    static void PrintStatistics(std::string& out);

private:
    i32 m_Kind;
    bool m_Started = false;
};

/// The one physics memory object, or null (made first by the physics system, destroyed last).
extern CPhysicsMemory* s_PhysicsMemory;

/// "physics.memory.show.heap_stats" and "physics.memory.dump.tty.heap_stats".
bool& PhysicsMemoryShowHeapStats();
bool& PhysicsMemoryDumpHeapStats();
/// Registers the two switches once, when a console exists; false when nothing was registered.
bool RegisterPhysicsMemoryConsoleVariables();
/// Removes them again when they were registered and the console still exists.
void UnregisterPhysicsMemoryConsoleVariables();

/// Logs a text line by line at level 4 (info) on the channel; the text is cut in place. Asserts "domain"
/// for a null channel and "text" for a null text (and logs nothing then).
void LogTextLines(const char* channel, char* text);
/// The kit's report function while its base starts: "%s" at level 2 on "PHYSICS".
void HavokInitReportToLog(const char* text);
/// The error object's report function: "%s" at level 5 on "HAVOK".
void HavokReportToLog(const char* text);
