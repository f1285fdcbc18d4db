// CCharacterVocals: a character's vocals. It keeps the character's dialogue resources (sound events with
// their parameter bindings) by name, places each line at the character's head, drives the event's
// parameters from the animated model and plays a line's lip animation.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/sound/vocals.h"
#include "libs/corelibs/container/hashtable.h"

/// One event parameter driven by the character: the value function bound to the animated model, the
/// index of the event parameter it drives, and a flag set when the binding is made.
struct SVocalsParameterBinding
{
    std::function<f32()> m_Value;
    u32 m_ParameterIndex = 0;
    u8 m_Flag = 0;
};

/// What character vocals need of their character.
class ICharacterVocalsOwner
{
public:
    virtual ~ICharacterVocalsOwner() = default;
    virtual const char* GetCharacterName() const = 0;
    /// World transform of the character's "Head" joint.
    virtual CMatrix4f GetHeadTransform() const = 0;
    /// Linear velocity of the character's physics body.
    virtual CVector3f GetLinearVelocity() const = 0;
    /// Reads the "__fmod_params" list of a dialogue resource into bindings through the character's
    /// parameter registry (each binding with its flag set).
    virtual void BindParameters(const SRuntimeContainerInstance& resource, std::vector<SVocalsParameterBinding>& out) = 0;
    /// Plays a lip animation on animation layer 5 with a 0.1 s blend; a handle, 0 when none plays.
    virtual u32 PlayLipAnimation(const std::string& path) = 0;
    /// Clears layer 5's current-animation name and stops the animation with a 0.1 s fade.
    virtual void StopLipAnimation(u32 handle) = 0;
};

class CCharacterVocals : public CVocalsBase
{
public:
    /// One dialogue resource: its sound event and the parameters the character drives.
    struct SDialogueResource
    {
        std::shared_ptr<const SDialogueSoundEvent> m_Event;
        std::vector<SVocalsParameterBinding> m_Bindings;
    };

    /// The seed comes from the shared generator (one step, 15 bits); the generator's state is then
    /// advanced by one more.
    CCharacterVocals(CVocalsManager& manager, IVocalsSoundSystem& sound);
    ~CCharacterVocals() override;

    /// Rebuilds the dialogue-resource table from the "SDialogueResource" children of the character's
    /// properties. A child without a name or whose sound event is not loaded is skipped.
    void SetProperties(ICharacterVocalsOwner* character, const SRuntimeContainerInstance& properties);

    /// The resource named by the hash, else the one named "Default": its event, and the resource itself
    /// when it has bindings. Empty when neither exists.
    std::shared_ptr<const SDialogueSoundEvent> FindDialogueResource(u32 name_hash, const SDialogueResource** out) const;
    u32 GetResourceCount() const { return m_UsedCount; }
    u32 GetSeed() const { return m_Seed; }

    // CVocalsBase.
    f32 GetDistanceSqToListener() const override;
    const char* GetEntityName() const override;
    std::shared_ptr<const SDialogueSoundEvent> FindSoundEvent(u32 fmod_event_hash, u64& user) override;

    // IDialogueControllerCallbacks: lip animation and placing the voice.
    void OnStarted(CDialogueController& controller, u64 user) override;
    void OnFinished(CDialogueController& controller, u64 user) override;
    void OnUpdate(CDialogueController& controller, u64 user) override;

    /// Places the line at the head and applies the resource's parameters (`user` names the resource as
    /// FindSoundEvent returned it; 0 for none).
    void PlaceLine(CDialogueController& controller, u64 user);

private:
    u64 UserValue(u32 index) const { return (u64(m_Generation) << 32) | (index + 1); }
    /// The resource a user value names, or null when the table was rebuilt since it was handed out.
    const SDialogueResource* ResolveUser(u64 user) const;

    IVocalsSoundSystem& m_Sound;
    ICharacterVocalsOwner* m_Character = nullptr;
    std::string m_Name;
    u32 m_LipAnimation = 0;
    THashTable<u32, u32> m_Table;
    std::vector<SDialogueResource> m_Resources;
    u32 m_UsedCount = 0;
    /// Counts table rebuilds, so that a user value handed out before a rebuild is recognised as stale.
    u32 m_Generation = 1;
    u32 m_Seed = 0;
};
