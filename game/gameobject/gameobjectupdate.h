// The update-queue interface through which game objects register their per-frame phases. The game
// world installs its update queue here; until then objects register nothing.
#pragma once

#include "libs/corelibs/base/types.h"

class CGameObject;

/// The three per-frame phases; the values are the phase bits of CGameObject::GetUpdateFlags.
enum EGameObjectUpdatePhase : u32
{
    E_UPDATE_PRESIM = 1,
    E_UPDATE_POSTSIM = 2,
    E_UPDATE_RENDER = 4,
};

/// Priority offsets of the phases over the object's base priority.
constexpr i32 UPDATE_PRIORITY_POSTSIM_OFFSET = 1024;
constexpr i32 UPDATE_PRIORITY_RENDER_OFFSET = 3072;
/// A handle value that names no entry.
constexpr u32 UPDATE_HANDLE_INVALID = 0xFFFFFFFF;

/// What an update callback receives.
struct SGameObjectUpdateArgs
{
    f32 m_DeltaTime = 0.0f;
    /// The render phase's context (owned by the renderer), null in the simulation phases.
    const void* m_RenderContext = nullptr;
};

/// The update queue as game objects see it. An entry calls CGameObject::RunUpdatePhase and is dropped
/// when that returns false; the queue then calls CGameObject::RemoveUpdateHandle with its handle.
class IGameObjectUpdateQueue
{
public:
    virtual ~IGameObjectUpdateQueue() {}
    /// Adds an entry for one phase of the object; returns its handle, UPDATE_HANDLE_INVALID on failure.
    virtual u32 AddUpdate(CGameObject* object, EGameObjectUpdatePhase phase, i32 priority, u8 sub_priority,
                          bool allow_parallel, bool allow_anytime, u8 frequency) = 0;
    /// True when the object has an entry at that priority.
    virtual bool HasUpdate(const CGameObject* object, i32 priority) const = 0;
    /// Removes the entry of a handle (nothing for an unknown handle).
    virtual void RemoveUpdate(u32 handle) = 0;
};

/// Installs the queue that objects register with (null: none). Main thread.
void GameObjectSetUpdateQueue(IGameObjectUpdateQueue* queue);
/// The installed queue, or null.
IGameObjectUpdateQueue* GameObjectGetUpdateQueue();
