// Test helpers of the vocals: a settable clock, an in-memory sound system and runtime-container blocks.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/property/tests/rtpcbuilder.h"
#include "game/sound/vocals.h"
#include "libs/corelibs/base/hash.h"

class CFakeVocalsClock : public IVocalsClock
{
public:
    f32 GetNow() const override { return m_Now; }
    f32 m_Now = 100.0f;
};

/// Events are named by a string property; with a non-empty m_Known only those names are loaded. The
/// listener stands at m_Listener, moving along +z.
class CFakeVocalsSound : public IVocalsSoundSystem
{
public:
    std::shared_ptr<const SDialogueSoundEvent> GetEventResourceByProperty(const SRuntimeContainerInstance& node,
                                                                          u32 property_hash) override
    {
        const SRuntimeContainerProperty p = node.FindProperty(property_hash);
        if (p.GetType() != NVariant::T_VARIANT_STRING || (!m_Known.empty() && !m_Known.count(p.GetString())))
            return nullptr;
        auto event = std::make_shared<SDialogueSoundEvent>();
        event->m_NameHash = HashString(p.GetString());
        return event;
    }
    void GetListener(CMatrix4f& out_transform, CVector3f& out_velocity) const override
    {
        out_transform = CMatrix4f();
        out_transform.SetTranslation(m_Listener);
        out_velocity = CVector3f(0.0f, 0.0f, 1.0f);
    }
    std::set<std::string> m_Known;
    CVector3f m_Listener = CVector3f(0.0f);
};

/// An integer-list property (a u32 count, then the values).
inline SRtpcSlot IntListSlot(u32 hash, const std::vector<u32>& values)
{
    SRtpcSlot slot{hash, u8(NVariant::T_VARIANT_VEC_INTS), 0, std::vector<u8>(4 + values.size() * 4), 4};
    const u32 count = u32(values.size());
    std::memcpy(slot.m_Data.data(), &count, 4);
    if (count)
        std::memcpy(slot.m_Data.data() + 4, values.data(), values.size() * 4);
    return slot;
}

/// Properties and children in name-hash order, as the lookups expect.
inline SRtpcNode SortedRtpcNode(SRtpcNode node)
{
    std::sort(node.m_Slots.begin(), node.m_Slots.end(),
              [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
    for (SRtpcNode& child : node.m_Children)
        child = SortedRtpcNode(child);
    std::sort(node.m_Children.begin(), node.m_Children.end(),
              [](const SRtpcNode& a, const SRtpcNode& b) { return a.m_Name < b.m_Name; });
    return node;
}

/// A block whose root holds the given properties and children (sorted).
inline std::vector<u8> RtpcBlock(std::vector<SRtpcSlot> slots, std::vector<SRtpcNode> children = {})
{
    SRtpcNode root;
    root.m_Slots = std::move(slots);
    root.m_Children = std::move(children);
    return CRtpcBuilder::Build(1, SortedRtpcNode(root));
}
