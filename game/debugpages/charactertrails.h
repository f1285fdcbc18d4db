// Pieces the character core builds into its objects: trajectory trails drawn for developers, the
// identity-transform member record, the teardown of the character manager's work batch and the
// end-of-frame list of frame objects.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

struct SResourceCacheHandle;

constexpr u32 TRAJECTORY_TRAIL_POINTS = 200;

/// How a trail point is drawn.
enum ETrajectoryPointKind : i32
{
    E_TRAJECTORY_POINT_LINE = 0, ///< joined to the following point by a line
    E_TRAJECTORY_POINT_SPHERE = 1, ///< a small sphere
};

/// A ring of the last 200 points of a trajectory. The writer stores each point at m_NextIndex, advances
/// it modulo 200 and sets m_Wrapped when it passes from 199 to 0.
struct STrajectoryTrail
{
    struct SPoint
    {
        i32 m_Kind = E_TRAJECTORY_POINT_LINE; ///< any other value than the two kinds is not drawn
        CVector4f m_Colour{1.0f, 1.0f, 1.0f, 1.0f};
        CVector3f m_Position{0.0f, 0.0f, 0.0f};
    };
    bool m_Wrapped = false;
    u32 m_NextIndex = 0;
    SPoint m_Points[TRAJECTORY_TRAIL_POINTS];

    /// Stores a point at the next index and advances it.
    void AddPoint(i32 kind, const CVector4f& colour, const CVector3f& position);
};

/// Draws the trail from its oldest point to its newest through the debug renderer: lines for kind 0,
/// spheres of radius 0.1 for kind 1. The newest point only ends the line of the point before it.
void DrawTrajectoryTrail(const STrajectoryTrail& trail);

/// A character's identity transform with one 64-bit value beside it.
struct SCharacterIdentityTransform
{
    CMatrix4f m_Transform; ///< identity at construction
    u64 m_Value = 0;
};

/// The character manager's work batch as its teardown sees it.
struct SCharacterWorkBatch
{
    static constexpr u32 ENTRY_COUNT = 30;
    static constexpr u32 BYTES_PER_ENTRY = 200;
    struct SEntry
    {
        SResourceCacheHandle* m_Handle = nullptr;
        std::shared_ptr<void> m_Shared[3];
    };

    SCharacterWorkBatch();
    ~SCharacterWorkBatch();
    SCharacterWorkBatch(const SCharacterWorkBatch&) = delete;
    SCharacterWorkBatch& operator=(const SCharacterWorkBatch&) = delete;

    SResourceCacheHandle* m_Resource = nullptr;
    /// Seconds the teardown waited for the batch to finish.
    f32 m_WaitTime = 0.0f;
    SEntry m_Entries[ENTRY_COUNT];
    std::string m_Name;
    /// Non-zero once the other side has finished with the batch; 1 at construction.
    std::atomic<i32> m_Done{1};
    /// Capacity x 200 bytes, aligned to 16.
    void* m_WorkBuffer = nullptr;
    u32 m_Capacity = ENTRY_COUNT;
};

/// Waits (spinning) until the batch is done, records the wait, frees the work buffer and the name, then
/// releases the entries from last to first (each its shared pointers last first, then its handle) and
/// the batch's own handle. Running it twice is harmless.
void CharacterWorkBatchTeardown(SCharacterWorkBatch& batch);

/// An object of the end-of-frame list: destroyed and freed by DestroyFrameObjects.
class IFrameObject
{
public:
    virtual ~IFrameObject() = default;
};

/// Makes a frame object in memory of the default allocator and puts it on the list; null without memory.
template <class T, class... TArgs>
T* FrameObjectCreate(TArgs&&... args);
/// Puts an object made in the default allocator's memory on the list (null does nothing).
void FrameObjectAdd(IFrameObject* object);
/// Objects on the list.
u32 FrameObjectCount();
/// Destroys every object on the list (also those added while it runs) and empties it.
void DestroyFrameObjects();
/// Memory for a frame object (aligned to 16), from the default allocator; null when there is none.
void* FrameObjectAlloc(u64 size);

template <class T, class... TArgs>
T* FrameObjectCreate(TArgs&&... args)
{
    void* memory = FrameObjectAlloc(sizeof(T));
    if (!memory)
        return nullptr;
    T* object = new (memory) T(static_cast<TArgs&&>(args)...);
    FrameObjectAdd(object);
    return object;
}
