// Stands in for the character manager until the character core exists: it holds the characters (the
// local player's one, spawned at the start transform), ten global timers and ten shared values.
#pragma once

#include <boost/shared_ptr.hpp>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "game/character/character.h"
#include "libs/corelibs/base/lock.h"

class CCharacterManager : public Base::IAppSystem, public Base::CSingle<CCharacterManager>
{
public:
    static constexpr u32 GLOBAL_VALUE_COUNT = 10;

    const char* GetName() const override { return "CCharacterManager"; }
    /// Registers the character class with the game-object factory when one exists.
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Lets every character go.
    void Shutdown() override;

    /// Creates the local player's character through the game-object factory at `start`, or returns
    /// the one that exists; null (with an error line) without a factory.
    CCharacter* SpawnLocalPlayerCharacter(const CMatrix4f& start);
    /// The local player's character, or null.
    CCharacter* GetLocalPlayerCharacter() const;
    /// Adds a character (null or one held already does nothing).
    void RegisterCharacter(const boost::shared_ptr<CCharacter>& character);
    void UnregisterCharacter(const CCharacter* character);
    /// The character whose object id is `id`, or null.
    CCharacter* FindCharacterByObjectId(const SObjectID& id) const;
    u32 GetCharacterCount() const { return static_cast<u32>(m_Characters.size()); }

    /// First AI pass: the controller's AI update of every enabled, controlled, non-player character,
    /// in list order, inside the AI guard.
    void UpdateAiAvatars(f32 dt);
    /// Second AI pass: every enabled non-player character's nav-mesh placement, inside the AI guard.
    void UpdateAiNavMeshPositions();
    /// The characters' steps before and after the physics step and the player's render-time effects:
    /// the characters here have no movement, animation or effects to advance yet.
    void UpdatePreSim(f32) {}
    void UpdatePostSim(f32) {}
    void UpdatePlayerEffects(f32) {}
    /// The guard that reports a second thread inside an AI pass (it does not serialise).
    const CAssertingMutex& GetAiGuard() const { return m_AiGuard; }

    /// Global timer `index` (0 to 9), 0 for any other index.
    f32 GetGlobalTimer(u32 index) const { return index < GLOBAL_VALUE_COUNT ? m_GlobalTimers[index] : 0.0f; }
    /// Stores a timer; any other index is ignored.
    void SetGlobalTimer(u32 index, f32 value);
    f32 GetSharedValue(u32 index) const { return index < GLOBAL_VALUE_COUNT ? m_SharedValues[index] : 0.0f; }
    void SetSharedValue(u32 index, f32 value);

private:
    std::vector<boost::shared_ptr<CCharacter>> m_Characters;
    CAssertingMutex m_AiGuard;
    f32 m_GlobalTimers[GLOBAL_VALUE_COUNT] = {};
    f32 m_SharedValues[GLOBAL_VALUE_COUNT] = {};
};

/// Puts the stand-in's creator in for "CCharacterManager".
void CharacterRegisterSystem();
