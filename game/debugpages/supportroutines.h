// Small routines other game code calls: event subscription and posting helpers, registered hashed
// texts, the dropzone file table, animation lengths and transition fades, emitter callback records and
// the effect point emitters' information flag.
#pragma once

#include "components/events/event.h"
#include "libs/corelibs/base/types.h"

// ---- Events ---------------------------------------------------------------------------------------

/// Binds the handle to the ids (any signature, for receiving, replacing its old binding) and leaves the
/// handler subscribed to it exactly once.
void SubscribeToEventIds(NEvent::CEventHandler& handler, NEvent::CEvent& handle, u32 count,
                         const NEvent::SEventId* ids);
/// Posts the handle for the next dispatch with one 32-bit integer argument kept in the event system's
/// posted-argument buffer. Nothing is posted without an event system or when the buffer has no room
/// (the handler would otherwise read an argument that is not there); answers whether it was posted.
bool PostEventWithInteger(NEvent::CEvent& handle, i32 value);
/// The hashed name of a text (its bytes, seed 0), registered with the hashed-name registry.
u32 HashAndRegisterText(const char* text);

// ---- Dropzone files -------------------------------------------------------------------------------

/// Stores a value for a hashed file name (replacing the one it had).
void DropzoneFileSet(u32 name_hash, i32 value);
/// Empties the table.
void DropzoneFileClear();
/// True when the file name's hash is in the table.
bool IsDropzoneFile(const char* file_name);
/// The value stored for the file name; 0 when it is not in the table (ask IsDropzoneFile to tell apart).
i32 GetDropzoneFileValue(const char* file_name);

// ---- Animation ------------------------------------------------------------------------------------

/// What the helpers read of a playing animation instance.
class IAnimationInstanceClock
{
public:
    virtual ~IAnimationInstanceClock() = default;
    /// Length in seconds.
    virtual f32 GetDuration() const = 0;
    /// Current time in seconds.
    virtual f32 GetTime() const = 0;
    /// Current blend weight.
    virtual f32 GetWeight() const = 0;
};

/// One animation slot of an owner: the instances playing in it, first one leading (null entries are skipped).
struct SAnimationSlot
{
    const IAnimationInstanceClock* const* m_Instances = nullptr;
    u32 m_Count = 0;
};

/// Frames (at 30 per second, truncated) of the first instance of the slot; 0 for an empty slot or an
/// index past `slot_count`.
i64 GetAnimationLengthInFrames(const SAnimationSlot* slots, u32 slot_count, u32 slot_index);

/// A transition's fade: weight moves by rate x direction per second unless an instance drives it.
struct STransitionFade
{
    f32 m_Time = 0.0f;
    i32 m_Direction = 0; ///< +1 fading in, -1 fading out, 0 holding
    f32 m_Weight = 0.0f;
    f32 m_Rate = 0.0f;
    const IAnimationInstanceClock* m_Instance = nullptr;
};

/// Advances the fade by dt and clamps its weight to [0, 1]; false only once a fade-out has reached 0.
bool UpdateTransitionFade(STransitionFade& fade, f32 dt);

// ---- Emitter callback records ---------------------------------------------------------------------

/// A transform handed to emitter callbacks, followed by three 64-bit fields.
struct SEmitterCallbackRecord
{
    f32 m_Transform[4][4];
    u64 m_Fields[3];
};

/// A position with two values, as the listener effects hand it over.
struct SEmitterPositionSource
{
    f32 m_Position[3];
    u64 m_Value;
    u32 m_Value32;
};

/// Copies the matrix rows and clears the three fields; returns `out`.
SEmitterCallbackRecord& InitEmitterCallbackRecord(SEmitterCallbackRecord& out, const f32 (&matrix)[4][4]);
/// Identity rotation with the position as fourth row (w 1.0); the fields take the source's two values
/// and 0; returns `out`.
SEmitterCallbackRecord& InitEmitterCallbackRecordFromPosition(SEmitterCallbackRecord& out,
                                                              const SEmitterPositionSource& source);

// ---- Debug flags ----------------------------------------------------------------------------------

/// Effect point emitters draw their information while this is set; false at start.
extern bool g_ShowEpeInformation;
/// Adds "Dev|Graphics|Effects|Show EPE Information" over g_ShowEpeInformation to the debug menu, when
/// there is one.
void RegisterEpeInformationFlag();
