// The empty sound-module context.
#include "components/sound/soundmodules.h"

CSoundModule* CSoundModuleContext::FindModule(u32) const
{
    return nullptr;
}

void CSoundModuleContext::PostModuleFunction(u32, u32, u32, f32, u32)
{
    ++m_Posted;
}
