// Stands in for the game camera framework until the cameras exist: the camera keeps the start transform
// it was given, and transitions and modifiers do nothing.
#pragma once

#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

class CGameCameraManager
{
public:
    /// The one manager, or null.
    static inline CGameCameraManager* Instance = nullptr;

    /// Places the camera at the start transform (translation = position, z axis = backwards).
    void SetStartTransform(const CMatrix4f& transform) { m_Matrix = transform; }
    /// Copies the current camera matrix: the start transform, identity before one was set.
    void GetCameraMatrix(CMatrix4f* out_matrix) const;
    void DropCameraTransition() {}
    void ClearCameraModifiers() {}
    /// The step before the characters: the camera has no director or transitions to advance.
    void UpdatePreChar() {}
    /// The in-play value the Run state sets on entering (1: the game is being played).
    void SetInPlay(i32 value) { m_InPlay = value; }
    i32 GetInPlay() const { return m_InPlay; }
    /// The shutdown step before the game systems shut down: drops the transition and the modifiers.
    void Shutdown()
    {
        DropCameraTransition();
        ClearCameraModifiers();
    }

private:
    CMatrix4f m_Matrix;
    i32 m_InPlay = 0;
};
