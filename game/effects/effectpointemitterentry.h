// Reading one entry of an effect point emitter from its runtime container: the effect path hash, the
// 16-byte sound identifier and the owner.
#pragma once

#include "libs/corelibs/base/types.h"

struct SRuntimeContainerInstance;

/// One effect and sound an effect point emitter plays.
struct SEffectPointEmitterEntry
{
    u32 m_Effect = 0; ///< path hash of the effect resource
    u8 m_Sound[16] = {}; ///< sound identifier
    const void* m_Owner = nullptr;
};

/// Reads the effect property (a path) into m_Effect (0 when it is missing or not a path), the sound
/// property into m_Sound only when it is a byte vector of exactly 16 bytes, and stores the owner.
void ReadEffectPointEmitterEntry(SEffectPointEmitterEntry& entry, const SRuntimeContainerInstance& instance,
                                 u32 effect_name_id, u32 sound_name_id, const void* owner);
