// Effect point emitter entries: the effect path, the sound identifier only at exactly 16 bytes, the owner.
#include "game/effects/effectpointemitterentry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/property/tests/rtpcbuilder.h"
#include "libs/corelibs/base/hash.h"

namespace
{
SRtpcSlot Bytes(u32 hash, u32 count)
{
    SRtpcSlot slot{hash, 11, 0, std::vector<u8>(4 + count), 4};
    std::memcpy(slot.m_Data.data(), &count, 4);
    for (u32 i = 0; i < count; ++i)
        slot.m_Data[4 + i] = u8(0xA0 + i);
    return slot;
}

TEST(EffectPointEmitterEntry, SoundIsTakenOnlyAtSixteenBytes)
{
    const u32 effect = HashString("effect");
    const u32 sound = HashString("sound");
    struct SCase
    {
        std::vector<SRtpcSlot> m_Slots;
        u32 m_Effect;
        bool m_SoundRead;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {{SRtpcSlot::Int(effect, 1234), Bytes(sound, 16)}, 1234, true, "a stored hash and 16 bytes"},
        {{SRtpcSlot::Int(effect, 5), Bytes(sound, 15)}, 5, false, "15 bytes leave the sound as it was"},
        {{Bytes(sound, 17)}, 0, false, "17 bytes too; a missing effect reads 0"},
        {{SRtpcSlot::Int(sound, 16)}, 0, false, "a sound that is not a byte vector"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SRtpcNode root;
        root.m_Slots = c.m_Slots;
        std::sort(root.m_Slots.begin(), root.m_Slots.end(),
                  [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
        const std::vector<u8> block = CRtpcBuilder::Build(1, root);
        SEffectPointEmitterEntry entry;
        std::memset(entry.m_Sound, 0x11, sizeof(entry.m_Sound));
        const int owner = 0;
        ReadEffectPointEmitterEntry(entry, SRuntimeContainerInstance::Root(block.data()), effect, sound, &owner);
        EXPECT_EQ(entry.m_Effect, c.m_Effect);
        EXPECT_EQ(entry.m_Sound[0], c.m_SoundRead ? 0xA0 : 0x11);
        EXPECT_EQ(entry.m_Sound[15], c.m_SoundRead ? 0xAF : 0x11);
        EXPECT_EQ(entry.m_Owner, &owner);
    }
}
} // namespace
