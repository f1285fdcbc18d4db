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
    /// The shutdown step before the game systems shut down: drops the transition and the modifiers.
    void Shutdown()
    {
        DropCameraTransition();
        ClearCameraModifiers();
    }

private:
    CMatrix4f m_Matrix;
};
