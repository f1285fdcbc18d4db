// Parameter getters of world objects' attached effects and the lookups that hand them out.
#include "game/effects/effectgetters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"

namespace
{
SEffectParameterValue& SetScalar(SEffectParameterValue& result, f32 x)
{
    result.x = x;
    result.y = 0.0f;
    result.z = 0.0f;
    result.w = 0.0f;
    return result;
}

SEffectParameterValue& SetAll(SEffectParameterValue& result, f32 v)
{
    result.x = result.y = result.z = result.w = v;
    return result;
}

struct SNames
{
    u32 m_Opacity = HashString("Opacity");
    u32 m_Variation = HashString("Variation");
    u32 m_ParentSpinningSpeed = HashString("ParentSpinningSpeed");
    u32 m_CollectibleProgress = HashString("CollectibleProgress");
    u32 m_BoxVolume = HashString("BoxVolume");
    u32 m_BoxDimensions = HashString("BoxDimensions");
    u32 m_BoxRadius = HashString("BoxRadius");
    u32 m_ClosestSpeakerDistance = HashString("ClosestSpeakerDistance");
    u32 m_FurthestSpeakerDistance = HashString("FurthestSpeakerDistance");
    u32 m_TotalEnergy = HashString("TotalEnergy");
    u32 m_MaxEnergy = HashString("MaxEnergy");
    u32 m_SpeakerCount = HashString("SpeakerCount");
    u32 m_WhooshByDistance = HashString("WhooshByDistance");
    u32 m_Local = HashString("Local");
    u32 m_CollisionSize = HashString("CollisionSize");
    u32 m_PhysicsImpulse = HashString("PhysicsImpulse");
    u32 m_PhysicsScrapeFactor = HashString("PhysicsScrapeFactor");
    u32 m_TotalPhysicsImpulse = HashString("TotalPhysicsImpulse");
    u32 m_TotalPhysicsScrapeFactor = HashString("TotalPhysicsScrapeFactor");
};

const SNames& Names()
{
    static const SNames names;
    return names;
}

// Emitter getters ---------------------------------------------------------------------------------------

const CEffectPointEmitter* AsEmitter(IAttachedEffectParameterProvider* provider)
{
    return static_cast<const CEffectPointEmitter*>(provider);
}

SEffectParameterValue& GetOpacity(SEffectParameterValue& result, IAttachedEffectParameterProvider* provider, const void*)
{
    return SetScalar(result, AsEmitter(provider)->m_Opacity);
}

SEffectParameterValue& GetVariation(SEffectParameterValue& result, IAttachedEffectParameterProvider* provider,
                                    const void*)
{
    SetScalar(result, 0.0f);
    std::memcpy(&result.x, &AsEmitter(provider)->m_Variation, sizeof(u32));
    return result;
}

SEffectParameterValue& GetParentSpinningSpeed(SEffectParameterValue& result, IAttachedEffectParameterProvider* provider,
                                              const void*)
{
    const IEffectParentObject* parent = AsEmitter(provider)->m_Parent;
    return SetScalar(result, parent ? parent->GetAngularVelocity().GetLength() : 0.0f);
}

SEffectParameterValue& GetZero(SEffectParameterValue& result, IAttachedEffectParameterProvider*, const void*)
{
    return SetScalar(result, 0.0f);
}

CVector3f AxisLengths(IAttachedEffectParameterProvider* provider)
{
    return AsEmitter(provider)->m_WorldTransform.GetScale();
}

SEffectParameterValue& GetEmitterBoxVolume(SEffectParameterValue& result, IAttachedEffectParameterProvider* provider,
                                           const void*)
{
    const CVector3f l = AxisLengths(provider);
    result.x = l.x * l.y * l.z;
    result.y = std::max(l.x, std::max(l.y, l.z));
    result.z = std::min(l.x, std::min(l.y, l.z));
    result.w = 0.0f;
    return result;
}

SEffectParameterValue& GetEmitterBoxDimensions(SEffectParameterValue& result,
                                               IAttachedEffectParameterProvider* provider, const void*)
{
    const CVector3f l = AxisLengths(provider);
    result.x = l.x;
    result.y = l.y;
    result.z = l.z;
    result.w = l.GetLength();
    return result;
}

SEffectParameterValue& GetEmitterBoxRadius(SEffectParameterValue& result, IAttachedEffectParameterProvider* provider,
                                           const void*)
{
    return SetScalar(result, AxisLengths(provider).GetLength());
}

SEffectTransformValue& GetEmitterTransform(SEffectTransformValue& result, IAttachedEffectParameterProvider* provider,
                                           const CMatrix4f*)
{
    const CEffectPointEmitter* emitter = AsEmitter(provider);
    result.m_Transform = emitter->GetEffectTransform();
    CVector3f velocity;
    if (emitter->m_Parent && emitter->m_Parent->GetPointVelocity(emitter->m_WorldTransform.GetTranslation(), velocity))
        result.m_Velocity = velocity;
    else
        result.m_Velocity = emitter->m_Velocity;
    result.m_Marker = 0;
    return result;
}

// Sound-layer getters -----------------------------------------------------------------------------------

const CSoundLayerEmitter* AsSoundLayer(IAttachedEffectParameterProvider* provider)
{
    return static_cast<const CSoundLayerEmitter*>(provider);
}

SEffectParameterValue& GetClosestSpeakerDistance(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    return SetScalar(r, AsSoundLayer(p)->m_ClosestSpeakerDistance);
}
SEffectParameterValue& GetFurthestSpeakerDistance(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    return SetScalar(r, AsSoundLayer(p)->m_FurthestSpeakerDistance);
}
SEffectParameterValue& GetTotalEnergy(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    return SetScalar(r, AsSoundLayer(p)->m_TotalEnergy);
}
SEffectParameterValue& GetMaxEnergy(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    return SetScalar(r, AsSoundLayer(p)->m_MaxEnergy);
}
SEffectParameterValue& GetSpeakerCount(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    const CSoundLayerEmitter* layer = AsSoundLayer(p);
    size_t count = layer->m_Speakers.size();
    {
        std::lock_guard<std::mutex> lock(layer->m_FurtherSpeakersLock);
        count += layer->m_FurtherSpeakers.size();
    }
    return SetScalar(r, f32(count));
}

// Listener-effect getters -------------------------------------------------------------------------------

CListenerEffects* AsListener(IAttachedEffectParameterProvider* provider)
{
    return static_cast<CListenerEffects*>(provider);
}

SEffectParameterValue& GetWhooshByDistance(SEffectParameterValue& r, IAttachedEffectParameterProvider*,
                                           const void* context)
{
    return SetScalar(r, context ? static_cast<const SListenerWhoosh*>(context)->m_Value : 0.0f);
}

SEffectTransformValue& GetListenerTransform(SEffectTransformValue& r, IAttachedEffectParameterProvider* p,
                                            const CMatrix4f*)
{
    const CListenerEffects* listener = AsListener(p);
    r.m_Transform = listener->m_ListenerTransform;
    r.m_Velocity = listener->m_ListenerVelocity;
    r.m_Marker = 0;
    return r;
}

// One getter per slot key, so that a bound getter keeps reading its own slot by key.
template <u32 KEY>
SEffectParameterValue& GetSlotValue(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    SetScalar(r, 0.0f);
    const f32 value = AsListener(p)->FindOrInsertSlot(KEY).m_Value;
    std::memcpy(&r.x, &value, sizeof(f32));
    return r;
}

template <u32 KEY>
SEffectTransformValue& GetSlotTransform(SEffectTransformValue& r, IAttachedEffectParameterProvider* p, const CMatrix4f*)
{
    r.m_Transform = AsListener(p)->FindOrInsertSlot(KEY).m_Transform;
    r.m_Marker = 1;
    return r;
}

template <u32... KEYS>
constexpr std::array<EffectValueGetter, sizeof...(KEYS)> MakeSlotValueGetters(std::integer_sequence<u32, KEYS...>)
{
    return {&GetSlotValue<KEYS>...};
}
template <u32... KEYS>
constexpr std::array<EffectTransformGetter, sizeof...(KEYS)>
MakeSlotTransformGetters(std::integer_sequence<u32, KEYS...>)
{
    return {&GetSlotTransform<KEYS>...};
}

constexpr auto s_SlotValueGetters = MakeSlotValueGetters(std::make_integer_sequence<u32, LISTENER_EFFECT_MAX_SLOT_KEY + 1>());
constexpr auto s_SlotTransformGetters =
    MakeSlotTransformGetters(std::make_integer_sequence<u32, LISTENER_EFFECT_MAX_SLOT_KEY + 1>());

// Combined container getters ----------------------------------------------------------------------------

const SAttachedEffectOwner* AsOwner(const void* context)
{
    return static_cast<const SAttachedEffectOwner*>(context);
}

SEffectParameterValue& GetOneOffPhysicsValue(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    return SetAll(r, c ? AsOwner(c)->m_OneOffPhysicsValue : 0.0f);
}
SEffectParameterValue& GetPhysicsScrapeFactor(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    return SetAll(r, c ? AsOwner(c)->m_PhysicsScrapeFactor : 0.0f);
}
SEffectParameterValue& GetTotalPhysicsImpulse(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    return SetAll(r, c && AsOwner(c)->m_Totals ? AsOwner(c)->m_Totals->m_TotalPhysicsImpulse : 0.0f);
}
SEffectParameterValue& GetTotalPhysicsScrapeFactor(SEffectParameterValue& r, IAttachedEffectParameterProvider*,
                                                   const void* c)
{
    return SetAll(r, c && AsOwner(c)->m_Totals ? AsOwner(c)->m_Totals->m_TotalPhysicsScrapeFactor : 0.0f);
}

CVector3f OwnerBoxSize(const void* c)
{
    return AsOwner(c)->m_BoxMax - AsOwner(c)->m_BoxMin;
}

SEffectParameterValue& GetOwnerBoxDimensions(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    if (!c)
        return SetAll(r, 0.0f);
    const CVector3f d = OwnerBoxSize(c);
    r.x = d.x;
    r.y = d.y;
    r.z = d.z;
    r.w = 0.0f;
    return r;
}
SEffectParameterValue& GetOwnerBoxVolume(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    if (!c)
        return SetAll(r, 0.0f);
    const CVector3f d = OwnerBoxSize(c);
    return SetScalar(r, std::fabs(d.x * d.y * d.z));
}
SEffectParameterValue& GetOwnerBoxRadius(SEffectParameterValue& r, IAttachedEffectParameterProvider*, const void* c)
{
    if (!c)
        return SetAll(r, 0.0f);
    return SetScalar(r, OwnerBoxSize(c).GetLength());
}

// Positional getters ------------------------------------------------------------------------------------

template <u32 ROW>
SEffectParameterValue& GetFixedRow(SEffectParameterValue& r, IAttachedEffectParameterProvider* p, const void*)
{
    const std::vector<SFixedParameterValue>& values = static_cast<const CFixedParameterProvider*>(p)->m_Values;
    const size_t i = ROW;
    VD_ASSERT(i < values.size() && "i < GetSize()");
    return SetScalar(r, i < values.size() ? values[i].m_Value : 0.0f);
}

template <u32... ROWS>
constexpr std::array<EffectValueGetter, sizeof...(ROWS)> MakeFixedGetters(std::integer_sequence<u32, ROWS...>)
{
    return {&GetFixedRow<ROWS>...};
}
constexpr auto s_FixedGetters = MakeFixedGetters(std::make_integer_sequence<u32, FIXED_PARAMETER_GETTER_COUNT>());
} // namespace

EffectValueGetter CEffectPointEmitter::FindValueGetter(u32 name_hash, u8& flag)
{
    const SNames& n = Names();
    if (name_hash == n.m_Opacity)
        return &GetOpacity;
    if (name_hash == n.m_Variation)
    {
        flag = 0;
        return &GetVariation;
    }
    if (name_hash == n.m_ParentSpinningSpeed)
        return &GetParentSpinningSpeed;
    if (m_Kind == E_EFFECTEMITTER_COLLECTIBLE && name_hash == n.m_CollectibleProgress)
    {
        flag = 0;
        return &GetZero;
    }
    if (m_Kind == E_EFFECTEMITTER_VOLUME)
    {
        if (name_hash == n.m_BoxVolume)
            return &GetEmitterBoxVolume;
        if (name_hash == n.m_BoxDimensions)
            return &GetEmitterBoxDimensions;
        if (name_hash == n.m_BoxRadius)
            return &GetEmitterBoxRadius;
    }
    return nullptr;
}

EffectTransformGetter CEffectPointEmitter::FindTransformGetter(u32)
{
    return &GetEmitterTransform;
}

EffectValueGetter CSoundLayerEmitter::FindValueGetter(u32 name_hash, u8& flag)
{
    const SNames& n = Names();
    EffectValueGetter getter = nullptr;
    if (name_hash == n.m_ClosestSpeakerDistance)
        getter = &GetClosestSpeakerDistance;
    else if (name_hash == n.m_FurthestSpeakerDistance)
        getter = &GetFurthestSpeakerDistance;
    else if (name_hash == n.m_TotalEnergy)
        getter = &GetTotalEnergy;
    else if (name_hash == n.m_MaxEnergy)
        getter = &GetMaxEnergy;
    else if (name_hash == n.m_SpeakerCount)
        getter = &GetSpeakerCount;
    if (getter)
        flag = 1;
    return getter;
}

SListenerEffectSlot SListenerEffectSlot::MakeDefault()
{
    SListenerEffectSlot slot;
    for (CMatrix4f* m : {&slot.m_Transform, &slot.m_Transform2})
        for (i32 row = 0; row < 4; ++row)
            for (i32 col = 0; col < 4; ++col)
                m->m[row][col] = row < 2 ? 0.0f : 1000.0f;
    return slot;
}

SListenerEffectSlot& CListenerEffects::FindOrInsertSlot(u32 key)
{
    auto it = m_Slots.find(key);
    if (it == m_Slots.end())
    {
        SListenerEffectSlot slot = SListenerEffectSlot::MakeDefault();
        slot.m_Key = key;
        it = m_Slots.emplace(key, slot).first;
    }
    return it->second;
}

EffectValueGetter CListenerEffects::FindValueGetter(u32 name_hash, u8&)
{
    if (name_hash == Names().m_WhooshByDistance)
        return &GetWhooshByDistance;
    if (name_hash == 0)
        return nullptr;
    for (const auto& [key, slot] : m_Slots)
        if (slot.m_ValueNameHash == name_hash)
            return key <= LISTENER_EFFECT_MAX_SLOT_KEY ? s_SlotValueGetters[key] : nullptr;
    return nullptr;
}

EffectTransformGetter CListenerEffects::FindTransformGetter(u32 name_hash)
{
    if (name_hash == Names().m_Local)
        return &GetListenerTransform;
    if (name_hash == 0)
        return nullptr;
    for (const auto& [key, slot] : m_Slots)
        if (slot.m_TransformNameHash == name_hash)
            return key <= LISTENER_EFFECT_MAX_SLOT_KEY ? s_SlotTransformGetters[key] : nullptr;
    return nullptr;
}

SEffectTransformValue& EffectGetFixedTransform(SEffectTransformValue& result, IAttachedEffectParameterProvider*,
                                               const CMatrix4f* transform)
{
    VD_ASSERT(transform != nullptr);
    if (transform)
        result.m_Transform = *transform;
    result.m_Velocity = CVector3f(0.0f);
    result.m_Marker = 0;
    return result;
}

EffectValueGetter CombinedContainerFindValueGetter(u32 name_hash, u8& flag)
{
    const SNames& n = Names();
    if (name_hash == n.m_CollisionSize || name_hash == n.m_PhysicsImpulse)
    {
        flag = 0;
        return &GetOneOffPhysicsValue;
    }
    if (name_hash == n.m_PhysicsScrapeFactor)
        return &GetPhysicsScrapeFactor;
    if (name_hash == n.m_TotalPhysicsImpulse)
        return &GetTotalPhysicsImpulse;
    if (name_hash == n.m_TotalPhysicsScrapeFactor)
        return &GetTotalPhysicsScrapeFactor;
    if (name_hash == n.m_BoxDimensions)
        return &GetOwnerBoxDimensions;
    if (name_hash == n.m_BoxVolume)
        return &GetOwnerBoxVolume;
    if (name_hash == n.m_BoxRadius)
        return &GetOwnerBoxRadius;
    return nullptr;
}

EffectValueGetter CFixedParameterProvider::FindValueGetter(u32 name_hash, u8&)
{
    auto it = std::lower_bound(m_Values.begin(), m_Values.end(), name_hash,
                               [](const SFixedParameterValue& row, u32 hash) { return row.m_NameHash < hash; });
    if (it == m_Values.end() || it->m_NameHash != name_hash)
        return nullptr;
    const size_t row = size_t(it - m_Values.begin());
    return row < FIXED_PARAMETER_GETTER_COUNT ? s_FixedGetters[row] : nullptr;
}
