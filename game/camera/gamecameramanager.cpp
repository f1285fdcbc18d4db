// The camera stub that keeps the start transform.
#include "game/camera/gamecameramanager.h"

void CGameCameraManager::GetCameraMatrix(CMatrix4f* out_matrix) const
{
    if (out_matrix)
        *out_matrix = m_Matrix;
}
