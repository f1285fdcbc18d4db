// Stands in for the character until the character core exists: a game object with a transform that
// knows whether it is the local player's, its enabled and active flags, a velocity, its controller and
// its AI entity.
#pragma once

#include "engine/math/matrix.h"
#include "game/character/aientity.h"
#include "game/gameobject/gameobject.h"

/// The controller of a character; AI controllers override the AI update.
class CAvatar
{
public:
    virtual ~CAvatar() = default;
    /// The controller's AI update for one frame (nothing for a plain controller).
    virtual void UpdateAI(f32 /*dt*/) {}
};

class CCharacter : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CCharacter, CGameObject)
public:
    /// Eye height above the character's position.
    static constexpr f32 HEAD_HEIGHT = 1.7f;

    void SetTransform(const CMatrix4f& world) override { m_World = world; }
    bool GetTransform(CMatrix4f& world) const override
    {
        world = m_World;
        return true;
    }
    CVector3f GetPosition() const { return m_World.GetTranslation(); }
    /// The position plus HEAD_HEIGHT up.
    CVector3f GetHeadPosition() const;

    void SetPlayer(bool player, bool local)
    {
        m_IsPlayer = player;
        m_IsLocalPlayer = player && local;
    }
    bool IsPlayerCharacter() const { return m_IsPlayer; }
    bool IsLocalPlayerCharacter() const { return m_IsLocalPlayer; }

    /// A character that is not enabled takes no updates.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }
    /// The active bit: the character takes part in play (the world centres on an active player).
    void SetActive(bool active) { m_Active = active; }
    bool IsActive() const { return m_Active; }
    void SetVelocity(const CVector3f& velocity) { m_Velocity = velocity; }
    const CVector3f& GetVelocity() const { return m_Velocity; }
    /// The controller (not owned), or null for a character without one.
    void SetController(CAvatar* controller) { m_Controller = controller; }
    CAvatar* GetController() const { return m_Controller; }
    CAiCharacterEntity& GetAiEntity() { return m_AiEntity; }

    /// Places the AI entity on the nav mesh: the nearest mesh point within 2.0 and 0.5 with the
    /// on-mesh flag, else the character's own position without it; the face reference either way. A
    /// stale entity is left alone.
    void UpdateAiNavMeshPosition();

private:
    CMatrix4f m_World;
    bool m_IsPlayer = false;
    bool m_IsLocalPlayer = false;
    bool m_Enabled = true;
    bool m_Active = true;
    CVector3f m_Velocity;
    CAvatar* m_Controller = nullptr;
    CAiCharacterEntity m_AiEntity;
};
