// Stands in for the character until the character core exists: a game object with a transform that
// knows whether it is the local player's.
#pragma once

#include "engine/ulvcore/matrix.h"
#include "game/gameobject/gameobject.h"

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

private:
    CMatrix4f m_World;
    bool m_IsPlayer = false;
    bool m_IsLocalPlayer = false;
};
