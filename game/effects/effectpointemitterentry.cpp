// Effect point emitter entries read from runtime containers.
#include "game/effects/effectpointemitterentry.h"

#include <cstring>

#include "components/filesystem/sourcenames.h"
#include "engine/property/runtimecontainer.h"
#include "engine/property/variant.h"

void ReadEffectPointEmitterEntry(SEffectPointEmitterEntry& entry, const SRuntimeContainerInstance& instance,
                                 u32 effect_name_id, u32 sound_name_id, const void* owner)
{
    GetPathHash(instance, effect_name_id, &entry.m_Effect);
    const SRuntimeContainerProperty sound = instance.FindProperty(sound_name_id);
    if (sound.IsValid() && sound.GetType() == NVariant::T_VARIANT_VEC_BYTES)
    {
        const u8* bytes = nullptr;
        if (sound.GetBytes(&bytes) == sizeof(entry.m_Sound) && bytes)
            memcpy(entry.m_Sound, bytes, sizeof(entry.m_Sound));
    }
    entry.m_Owner = owner;
}
