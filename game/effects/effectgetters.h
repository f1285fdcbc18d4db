// Parameter getters that world objects hand to their attached effects: emitter, sound-layer and
// listener-effect values and transforms, the combined container's physics and box getters, and the
// positional getters of a fixed-value table.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

struct SEffectParameterValue
{
    f32 x = 0.0f;
    f32 y = 0.0f;
    f32 z = 0.0f;
    f32 w = 0.0f;
};

struct SEffectTransformValue
{
    CMatrix4f m_Transform;
    CVector3f m_Velocity;
    u32 m_Marker = 0;
};

class IAttachedEffectParameterProvider;

typedef SEffectParameterValue& (*EffectValueGetter)(SEffectParameterValue& result,
                                                    IAttachedEffectParameterProvider* provider, const void* context);
typedef SEffectTransformValue& (*EffectTransformGetter)(SEffectTransformValue& result,
                                                        IAttachedEffectParameterProvider* provider,
                                                        const CMatrix4f* transform);

/// The lookups an effect container asks for a parameter's getter; null means "not provided".
class IAttachedEffectParameterProvider
{
public:
    virtual ~IAttachedEffectParameterProvider() = default;
    /// The caller presets `flag` to 1; a lookup may overwrite it.
    virtual EffectValueGetter FindValueGetter(u32 name_hash, u8& flag) = 0;
    virtual EffectTransformGetter FindTransformGetter(u32 name_hash) = 0;
};

/// What a getter needs of an emitter's parent object.
class IEffectParentObject
{
public:
    virtual ~IEffectParentObject() = default;
    /// Angular velocity; zero unless the object spins.
    virtual CVector3f GetAngularVelocity() const { return CVector3f(0.0f); }
    /// Velocity of the object at a world point; false when the object does not answer.
    virtual bool GetPointVelocity(const CVector3f& /*point*/, CVector3f& /*velocity*/) const { return false; }
};

// Effect emitters -------------------------------------------------------------------------------------

enum EEffectEmitterKind : u8
{
    E_EFFECTEMITTER_POINT,
    E_EFFECTEMITTER_BOX,
    E_EFFECTEMITTER_LINE,
    E_EFFECTEMITTER_PLANE,
    E_EFFECTEMITTER_UI,
    E_EFFECTEMITTER_VOLUME,
    E_EFFECTEMITTER_COLLECTIBLE,
    E_EFFECTEMITTER_SUNFLARE,
};

/// The emitter state the getters read.
class CEffectPointEmitter : public IAttachedEffectParameterProvider
{
public:
    explicit CEffectPointEmitter(EEffectEmitterKind kind = E_EFFECTEMITTER_POINT) : m_Kind(kind) {}

    EffectValueGetter FindValueGetter(u32 name_hash, u8& flag) override;
    EffectTransformGetter FindTransformGetter(u32 name_hash) override;

    /// The placement transform: the world transform for point-like kinds; box, line and plane
    /// emitters give their placement through the override hook.
    virtual CMatrix4f GetEffectTransform() const { return m_WorldTransform; }

    EEffectEmitterKind m_Kind;
    f32 m_Opacity = 1.0f;
    u32 m_Variation = 0;
    CMatrix4f m_WorldTransform;
    CVector3f m_Velocity;
    /// Null when the emitter has no parent (or the parent is gone).
    const IEffectParentObject* m_Parent = nullptr;
};

// Sound-layer emitter ---------------------------------------------------------------------------------

class CSoundLayerEmitter : public IAttachedEffectParameterProvider
{
public:
    EffectValueGetter FindValueGetter(u32 name_hash, u8& flag) override;
    EffectTransformGetter FindTransformGetter(u32 /*name_hash*/) override { return nullptr; }

    f32 m_ClosestSpeakerDistance = 0.0f;
    f32 m_FurthestSpeakerDistance = 0.0f;
    f32 m_TotalEnergy = 0.0f;
    f32 m_MaxEnergy = 0.0f;
    std::vector<u32> m_Speakers;
    std::vector<u32> m_FurtherSpeakers;
    mutable std::mutex m_FurtherSpeakersLock;
};

// Listener effects ------------------------------------------------------------------------------------

struct SListenerEffectSlot
{
    const void* m_EffectData = nullptr;
    u32 m_Key = 0;
    CMatrix4f m_Transform;
    CMatrix4f m_Transform2;
    u32 m_TransformNameHash = 0;
    u32 m_ValueNameHash = 0;
    f32 m_Value = 0.0f;

    /// The reset slot: rows (0,0,0,0), (0,0,0,0), (1000,..), (1000,..) in both blocks.
    static SListenerEffectSlot MakeDefault();
};

/// The whoosh record the listener-effects object passes as the context of a whoosh effect.
struct SListenerWhoosh
{
    f32 m_Value = 0.0f;
};

/// Highest slot key that has getters.
constexpr u32 LISTENER_EFFECT_MAX_SLOT_KEY = 255;

class CListenerEffects : public IAttachedEffectParameterProvider
{
public:
    EffectValueGetter FindValueGetter(u32 name_hash, u8& flag) override;
    EffectTransformGetter FindTransformGetter(u32 name_hash) override;

    /// The slot of a key; inserts the reset slot when the key is absent.
    SListenerEffectSlot& FindOrInsertSlot(u32 key);

    std::map<u32, SListenerEffectSlot> m_Slots;
    /// The global listener (owned by the listener code; copied here by the caller).
    CMatrix4f m_ListenerTransform;
    CVector3f m_ListenerVelocity;
};

/// Getter of a fixed transform: the transform passed as third argument, zero velocity.
SEffectTransformValue& EffectGetFixedTransform(SEffectTransformValue& result, IAttachedEffectParameterProvider* provider,
                                               const CMatrix4f* transform);

// Combined attached-effect container ------------------------------------------------------------------

struct SAttachedEffectTotals
{
    f32 m_TotalPhysicsImpulse = 0.0f;
    f32 m_TotalPhysicsScrapeFactor = 0.0f;
};

/// The owner record the combined container passes as context to its named getters.
struct SAttachedEffectOwner
{
    f32 m_OneOffPhysicsValue = 0.0f;
    f32 m_PhysicsScrapeFactor = 0.0f;
    const SAttachedEffectTotals* m_Totals = nullptr;
    CVector3f m_BoxMin;
    CVector3f m_BoxMax;
};

/// The combined container's lookup: one of eight named getters, or null. Clears `flag` for the two
/// one-off names.
EffectValueGetter CombinedContainerFindValueGetter(u32 name_hash, u8& flag);

/// One fixed value row of a positional provider; rows are sorted by name hash (unsigned).
struct SFixedParameterValue
{
    u32 m_NameHash = 0;
    f32 m_Value = 0.0f;
    u32 m_Extra = 0;
};

/// Number of table rows that have positional getters.
constexpr u32 FIXED_PARAMETER_GETTER_COUNT = 16;

class CFixedParameterProvider : public IAttachedEffectParameterProvider
{
public:
    /// The getter of the row holding the name when that row is below 16; null otherwise.
    EffectValueGetter FindValueGetter(u32 name_hash, u8& flag) override;
    EffectTransformGetter FindTransformGetter(u32 /*name_hash*/) override { return nullptr; }

    std::vector<SFixedParameterValue> m_Values;
};
