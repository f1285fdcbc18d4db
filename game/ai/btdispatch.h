// The behaviour-tree action dispatch: the interpreter's action callback, the records a run hands to the
// actions (tick record, tree instance and its user data, run debug buffer), the debugger text entries
// actions write, and the per-run executor of a loaded tree.
#pragma once

#include "game/ai/aientityregistry.h"
#include "libs/btvm/btvm.h"

/// Action call modes and results.
enum EBtCallMode : u32
{
    E_BTCALL_ENTER = 0,
    E_BTCALL_UPDATE = 1,
    E_BTCALL_EXIT = 2,
    E_BTCALL_CONDITION = 3,
    E_BTCALL_FILTER = 4,
};

enum EBtResult : u32
{
    E_BTRESULT_FAILURE = 0,
    E_BTRESULT_SUCCESS = 1,
    E_BTRESULT_RUNNING = 2,
    E_BTRESULT_NONE = 4,
    E_BTRESULT_NOT_IMPLEMENTED = 0xFFFFFFFFu,
};

/// What kind of game object owns a tree instance (the owner checks of the actions).
enum EBtOwnerKind : u32
{
    E_BTOWNER_NONE = 0,
    E_BTOWNER_CHARACTER = 1,
    E_BTOWNER_ANIMAL_GROUP = 2,
    E_BTOWNER_VEHICLE = 3,
    E_BTOWNER_OTHER = 4,
};

/// One AI tick's shared data.
struct SBtTickRecord
{
    f32 m_TimeStep = 0.0f;
    u32 m_Seed = 0; ///< from the performance counter at the start of the tick; advanced by the draws
    u32 m_Terminate = 0;
    SAiEntityRegistry* m_Registry = nullptr;
};

/// The agent's data that actions read.
struct SBtUserData
{
    void* m_Owner = nullptr;
    u32 m_OwnerKind = E_BTOWNER_NONE;
    f32 m_OwnerTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    f32 m_OwnerVelocity[3] = {};
    u32 m_OwnerEntityHandle = AI_ENTITY_INVALID_HANDLE;
    char m_DebugName[64] = {};
};

/// A loaded compiled tree: the verified file (relocated once) and its limits.
struct SBtTree
{
    u8* m_File = nullptr;
    u32 m_FileSize = 0;
    u8* m_Image = nullptr;
    SBtVmLimits m_Limits;
    u32 m_TreeId = 0;
    const char* m_Name = nullptr; ///< null when the tree has none
};

/// One running tree of an agent.
struct SBtTreeInstance
{
    alignas(16) u8 m_Memory[BT_VM_INSTANCE_MEMORY] = {};
    const SBtTree* m_Tree = nullptr;
    u64 m_Serial = 0;
    SBtUserData m_UserData;
    u32 m_LastResult = 0;
    u8 m_Flags = 0; ///< bit 0: skip in the executor
};

/// The run's debugger buffer (installed only while a debugger client is connected and the clock runs).
struct SBtRunDebugBuffer
{
    u8* m_Start = nullptr;
    u8* m_Write = nullptr;
    u8* m_End = nullptr;
    u64 m_StartTicks = 0;
    u64 m_Frequency = 0;
    bool m_Full = false;
};

/// Callback data of one run.
struct SBtRunData
{
    SBtTickRecord* m_Tick = nullptr;
    SBtTreeInstance* m_Instance = nullptr;
    u32 m_ImageSize = 0;
};

/// Tells the dispatch whether a debugger client is connected (the debug server sets it).
void BtDebugSetClientConnected(bool connected);
bool BtDebugIsClientConnected();
/// Installs the buffer of the run in progress (null between runs).
void BtDebugSetRunBuffer(SBtRunDebugBuffer* buffer);
SBtRunDebugBuffer* BtDebugGetRunBuffer();
/// Appends a text entry to the run's buffer when a buffer is installed, a client is connected and the
/// clock is not paused; sets the buffer's full flag when it does not fit.
void BtDebugPrint(const char* text);
/// As BtDebugPrint for "prefix" + "name" (the owner warnings).
void BtDebugPrint2(const char* prefix, const char* name);

/// The interpreter's action callback: the engine's generic actions first, then the game's actions
/// through an exact map of their ids. An unknown id logs "action not implemented in code, this is very
/// bad.\n" on "AI", writes it to the debugger, asserts and returns 0xFFFFFFFF.
u32 BtActionDispatch(u32 action_id, u32 mode, void* state_block, void* argument_list, void* callback_data);

/// Number of game actions the dispatch knows, and whether it knows an id.
u32 BtActionCount();
bool BtActionIsKnown(u32 action_id);

/// Sets an instance up for a tree: clears its memory, takes the serial number.
void BtTreeInstanceInit(SBtTreeInstance* instance, const SBtTree* tree, u64 serial);
/// One run of an instance: builds the interpreter context (limits of the tree, the dispatch, the
/// trace and dump hooks while a debug buffer is installed), writes the terminate word from the tick,
/// runs, keeps the result. A run that stops on broken code logs "A Behavior Tree instance has broken VM
/// code." on "AI" and marks the instance to be skipped from then on.
u32 BtExecuteInstance(SBtTickRecord* tick, SBtTreeInstance* instance);

/// The process-wide random state of the actions that do not draw from the tick's seed.
u32* BtGlobalSeed();
/// u in [1, 2) from a seed step (bits 16 to 30 of the new seed), as the actions' random draws use it.
f32 BtRandomUnit(u32* seed);
