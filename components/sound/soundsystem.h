// Stands in for the sound system until the sound back end exists: no banks load, no event resolves,
// and every sound instance stays silent.
#pragma once

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

/// A 16-byte sound event id.
struct SSoundEventId
{
    u8 m_Bytes[16] = {};
};

class CSoundResource;

/// Handle of a playing sound. Nothing ever plays; use after Destruct asserts.
class CSoundInstance
{
public:
    /// Never starts: false. `resource` may be null.
    bool Start(const CSoundResource* resource);
    /// False: nothing plays.
    bool IsPlaying() const;
    void Stop(u32 mode);
    void SetParameter(u32 index, f32 value);
    /// Ends the handle; every later use asserts.
    void Destruct();
    bool IsDestructed() const { return m_Destructed; }

private:
    void CheckAlive() const;
    bool m_Destructed = false;
};

class CSoundSystem : public Base::IAppSystem, public Base::CSingle<CSoundSystem>
{
public:
    const char* GetName() const override { return "CSoundSystem"; }
    bool Init(const Base::SAppSystemStartup* params) override;

    /// No bank loads: false, with a log line naming the bank.
    bool LoadBank(const char* name);
    void UnloadBank(const char*) {}
    /// No event is loaded: null, with "Error loading fmod event %s : Resource must be pre-loaded!".
    const CSoundResource* GetFMODEventResource(const SSoundEventId& id, u32 flags);
    void StopAllSounds() {}
    void StopAllEvents() {}
    void UpdatePreSim(f32) {}
    void UpdateRender(f32) {}
    void EndUpdateRender() {}
};

/// Puts the stand-in's creator in for "CSoundSystem".
void SoundRegisterSystem();
