// The action dispatch, the debugger texts of the actions and the executor of one tree run.
#include "game/ai/btdispatch.h"

#include <algorithm>
#include <cstring>

#include "components/appsystem/clock.h"
#include "engine/ulvcore/btactions.h"
#include "game/ai/btactionids.h"
#include "game/ai/btactions.h"
#include "libs/btvm/btdebug.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/timer.h"

namespace
{
bool s_ClientConnected = false;
SBtRunDebugBuffer* s_RunBuffer = nullptr;
u32 s_GlobalSeed = 0x2545F491u;

struct SActionEntry
{
    u32 m_Id;
    BtActionRoutine m_Routine;
    u32 m_ArgumentCount;
    u32 m_Kind;
};

// The exact map: every known id with its routine, sorted by id for a binary search. An id that is not
// in it (also one that only shares a hash bucket with a known id) takes the not-implemented path.
struct SActionTable
{
    SActionEntry m_Entries[64];
    u32 m_Count = 0;

    SActionTable()
    {
#define BT_ACTION_ENTRY(tree, routine, count, kind)                                                          \
    m_Entries[m_Count++] = {BT_ACTION_ID_##tree, &BtAction_##routine, count, kind};
        BT_GAME_ACTION_LIST(BT_ACTION_ENTRY)
#undef BT_ACTION_ENTRY
        std::sort(m_Entries, m_Entries + m_Count,
                  [](const SActionEntry& a, const SActionEntry& b) { return a.m_Id < b.m_Id; });
    }

    const SActionEntry* Find(u32 id) const
    {
        const SActionEntry* end = m_Entries + m_Count;
        const SActionEntry* at =
            std::lower_bound(m_Entries, end, id, [](const SActionEntry& e, u32 value) { return e.m_Id < value; });
        return at != end && at->m_Id == id ? at : nullptr;
    }
};

const SActionTable& Table()
{
    static const SActionTable s_Table;
    return s_Table;
}

// Arguments the engine's generic actions read (decorators read none).
u32 GenericArgumentCount(u32 id)
{
    switch (id)
    {
    case E_BT_ACTION_REMAP:
        return 6;
    case E_BT_ACTION_INT_SELECT:
    case E_BT_ACTION_FLOAT_CLAMP:
    case E_BT_ACTION_FLOAT_LERP:
        return 4;
    case E_BT_ACTION_INT_ADD:
    case E_BT_ACTION_INT_SUBTRACT:
    case E_BT_ACTION_INT_MULTIPLY:
    case E_BT_ACTION_INT_DIVIDE:
    case E_BT_ACTION_INT_COMPARE:
    case E_BT_ACTION_INT_COMPARE_2:
    case E_BT_ACTION_FLOAT_COMPARE:
    case E_BT_ACTION_FLOAT_ADD:
    case E_BT_ACTION_FLOAT_SUBTRACT:
    case E_BT_ACTION_FLOAT_MULTIPLY:
    case E_BT_ACTION_FLOAT_DIVIDE:
    case E_BT_ACTION_FLOAT_MIN:
    case E_BT_ACTION_FLOAT_MAX:
    case E_BT_ACTION_POWER:
    case E_BT_ACTION_ANGLE_DIFFERENCE:
    case E_BT_ACTION_BOOL_SELECT:
        return 3;
    case E_BT_ACTION_INT_EQUAL:
    case E_BT_ACTION_COPY:
    case E_BT_ACTION_COPY_2:
    case E_BT_ACTION_COPY_3:
    case E_BT_ACTION_FLOAT_COPY:
    case E_BT_ACTION_SIN_DEGREES:
    case E_BT_ACTION_COS_DEGREES:
    case E_BT_ACTION_NOT:
        return 2;
    case E_BT_ACTION_CONDITION:
        return 1;
    default:
        return 0;
    }
}

bool InMemory(const SBtRunData* run, const void* pointer, u64 size)
{
    const u64 start = u64(reinterpret_cast<uintptr_t>(run->m_Instance->m_Memory));
    const u64 at = u64(reinterpret_cast<uintptr_t>(pointer));
    return at - start <= BT_VM_INSTANCE_MEMORY && size <= BT_VM_INSTANCE_MEMORY - (at - start);
}

// The program hands actions pointers it built itself: the list (8-byte aligned), each argument slot
// (room for a vector) and, for latent actions and decorators, the state block must lie in the instance's memory.
bool ArgumentsInMemory(const SBtRunData* run, void* argument_list, u32 count)
{
    if (count == 0)
        return true;
    // The list is an array of 64-bit pointers: it must be aligned like one.
    if (reinterpret_cast<uintptr_t>(argument_list) % 8 != 0 || !InMemory(run, argument_list, 8ull * count))
        return false;
    for (u32 i = 0; i < count; ++i)
    {
        void* slot = nullptr;
        memcpy(&slot, static_cast<u8*>(argument_list) + 8ull * i, 8);
        if (!InMemory(run, slot, 12))
            return false;
    }
    return true;
}

u32 NotImplemented()
{
    static const char* const s_Text = "action not implemented in code, this is very bad.\n";
    VD_LOG_WARNING("AI", "%s", s_Text);
    BtDebugPrint(s_Text);
    VD_ASSERT(0);
    return E_BTRESULT_NOT_IMPLEMENTED;
}

u32 Broken()
{
    VD_LOG_WARNING("AI", "A Behavior Tree instance has broken VM code.");
    return E_BTRESULT_NOT_IMPLEMENTED;
}
} // namespace

void BtDebugSetClientConnected(bool connected)
{
    s_ClientConnected = connected;
}

bool BtDebugIsClientConnected()
{
    return s_ClientConnected;
}

void BtDebugSetRunBuffer(SBtRunDebugBuffer* buffer)
{
    s_RunBuffer = buffer;
}

SBtRunDebugBuffer* BtDebugGetRunBuffer()
{
    return s_RunBuffer;
}

namespace
{
bool DebugWritable()
{
    const Base::CClock* clock = Base::CClock::Instance;
    return s_RunBuffer && s_ClientConnected && !(clock && clock->IsPaused());
}

void DebugAppend(const char* text, u32 length)
{
    SBtRunDebugBuffer* buffer = s_RunBuffer;
    const i32 written = BtDbgWriteTextBytes(text, length, buffer->m_Write, u32(buffer->m_End - buffer->m_Write));
    if (written < 0)
        buffer->m_Full = true;
    else
        buffer->m_Write += written;
}
} // namespace

void BtDebugPrint(const char* text)
{
    if (!DebugWritable())
        return;
    const size_t length = text ? strlen(text) : 0;
    if (length > 255)
    {
        s_RunBuffer->m_Full = true;
        return;
    }
    DebugAppend(text, u32(length));
}

void BtDebugPrint2(const char* prefix, const char* name)
{
    if (!DebugWritable())
        return;
    char text[256];
    const size_t a = strlen(prefix), b = strlen(name);
    if (a + b > 255)
    {
        s_RunBuffer->m_Full = true;
        return;
    }
    memcpy(text, prefix, a);
    memcpy(text + a, name, b);
    DebugAppend(text, u32(a + b));
}

u32 BtActionDispatch(u32 action_id, u32 mode, void* state_block, void* argument_list, void* callback_data)
{
    SBtRunData* run = static_cast<SBtRunData*>(callback_data);
    // The game's ids and the engine's generic ids are disjoint (a test holds them apart), so the game's
    // map is asked first without changing which routine an id reaches.
    const SActionEntry* entry = Table().Find(action_id);
    if (!entry)
    {
        if (!ArgumentsInMemory(run, argument_list, GenericArgumentCount(action_id)))
            return Broken();
        // Decorators of the generic actions read their child's status from state word 1.
        i32 child = E_BT_FAILURE;
        if (InMemory(run, state_block, 8))
            memcpy(&child, static_cast<u8*>(state_block) + 4, 4);
        i32 status = 0;
        if (ExecuteGenericBehaviorAction(status, action_id, i32(mode), &child,
                                         static_cast<void* const*>(argument_list)))
            return u32(status);
        return NotImplemented();
    }
    if (!ArgumentsInMemory(run, argument_list, entry->m_ArgumentCount) ||
        (entry->m_Kind != 0 && !InMemory(run, state_block, 8)))
        return Broken();
    SBtActionCall call;
    call.m_Mode = mode;
    call.m_State = static_cast<u8*>(state_block);
    call.m_Arguments = static_cast<void* const*>(argument_list);
    call.m_Run = run;
    return entry->m_Routine(call);
}

u32 BtActionCount()
{
    return Table().m_Count;
}

bool BtActionIsKnown(u32 action_id)
{
    return Table().Find(action_id) != nullptr;
}

u32* BtGlobalSeed()
{
    return &s_GlobalSeed;
}

f32 BtRandomUnit(u32* seed)
{
    *seed = *seed * 214013u + 2531011u;
    const u32 bits = ((*seed >> 16) | 0x3F8000u) << 8;
    f32 value;
    memcpy(&value, &bits, 4);
    return value;
}

void BtTreeInstanceInit(SBtTreeInstance* instance, const SBtTree* tree, u64 serial)
{
    memset(instance->m_Memory, 0, sizeof(instance->m_Memory));
    instance->m_Tree = tree;
    instance->m_Serial = serial;
    instance->m_LastResult = 0;
    instance->m_Flags = 0;
}

namespace
{
void TraceHook(SBtVmContext*, const u64* trace_record, const u64* registers, void*)
{
    SBtRunDebugBuffer* buffer = s_RunBuffer;
    if (!buffer || buffer->m_Full)
        return;
    // 100-nanosecond units since the buffer started.
    const u64 elapsed = TimerGetTicks() - buffer->m_StartTicks;
    const u64 units = buffer->m_Frequency ? elapsed * 10000000ull / buffer->m_Frequency : 0;
    const i32 written = BtDbgWriteTimedNodeEvent(trace_record, registers, u32(units), buffer->m_Write,
                                                 u32(buffer->m_End - buffer->m_Write));
    if (written < 0)
        buffer->m_Full = true;
    else
        buffer->m_Write += written;
}

void DumpHook(SBtVmContext* context, u32 id, u32 length, u64 address)
{
    SBtRunDebugBuffer* buffer = s_RunBuffer;
    if (!buffer || buffer->m_Full)
        return;
    // Only instance memory may be dumped: the address comes from the program.
    const u64 memory = u64(reinterpret_cast<uintptr_t>(context->m_Memory));
    if (address - memory > context->m_MemorySize || length > context->m_MemorySize - (address - memory))
        return;
    const i32 written = BtDbgWriteDump(id, length, address, buffer->m_Write, u32(buffer->m_End - buffer->m_Write));
    if (written < 0)
        buffer->m_Full = true;
    else
        buffer->m_Write += written;
}
} // namespace

u32 BtExecuteInstance(SBtTickRecord* tick, SBtTreeInstance* instance)
{
    if ((instance->m_Flags & 1u) || !instance->m_Tree || !instance->m_Tree->m_Image)
        return instance->m_LastResult;
    const SBtTree* tree = instance->m_Tree;
    SBtRunData run;
    run.m_Tick = tick;
    run.m_Instance = instance;
    run.m_ImageSize = tree->m_Limits.m_ImageSize;
    SBtVmContext context;
    context.m_Image = tree->m_Image;
    context.m_Memory = instance->m_Memory;
    context.m_CallbackData = &run;
    context.m_ActionCallback = &BtActionDispatch;
    context.m_Limits = tree->m_Limits;
    if (s_RunBuffer)
    {
        context.m_TraceHook = &TraceHook;
        context.m_DumpHook = &DumpHook;
    }
    if (tick->m_Terminate)
        BtVmSetTerminate(tree->m_Image, instance->m_Memory);
    else
        BtVmClearTerminate(tree->m_Image, instance->m_Memory);
    const u32 result = BtVmRun(&context);
    if (context.m_LastRunResult != E_BTVM_RUN_OK)
    {
        Broken();
        instance->m_Flags |= 1u;
    }
    instance->m_LastResult = result;
    return result;
}
