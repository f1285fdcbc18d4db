// The silent sound system.
#include "components/sound/soundsystem.h"

#include <cstdio>

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

void CSoundInstance::CheckAlive() const
{
    VD_ASSERT_MSG(!m_Destructed, "CSoundInstance object accessed after ::Destruct was called!");
}

bool CSoundInstance::Start(const CSoundResource*)
{
    CheckAlive();
    return false;
}

bool CSoundInstance::IsPlaying() const
{
    CheckAlive();
    return false;
}

void CSoundInstance::Stop(u32)
{
    CheckAlive();
}

void CSoundInstance::SetParameter(u32, f32)
{
    CheckAlive();
}

void CSoundInstance::Destruct()
{
    CheckAlive();
    m_Destructed = true;
}

bool CSoundSystem::Init(const Base::SAppSystemStartup*)
{
    VD_LOG_INFO("Sound", "Sound stand-in: silent");
    return true;
}

bool CSoundSystem::LoadBank(const char* name)
{
    VD_LOG_VERBOSE("Sound", "Bank %s not loaded: no sound back end", name ? name : "(null)");
    return false;
}

const CSoundResource* CSoundSystem::GetFMODEventResource(const SSoundEventId& id, u32)
{
    char text[33];
    for (u32 i = 0; i < 16; ++i)
        std::snprintf(text + i * 2, 3, "%02x", id.m_Bytes[i]);
    VD_LOG_ERROR("Sound", "Error loading fmod event %s : Resource must be pre-loaded!", text);
    return nullptr;
}

void SoundRegisterSystem()
{
    GameSystemSetCreatorFactory("CSoundSystem", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CSoundSystem>(name);
    });
}
