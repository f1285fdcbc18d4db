// Tests of the camera stub.
#include <gtest/gtest.h>

#include "game/camera/gamecameramanager.h"

namespace
{
TEST(GameCameraManager, CameraMatrixIsTheStartTransform)
{
    CGameCameraManager cameras;
    CMatrix4f matrix;
    matrix.SetTranslation(CVector3f(9, 9, 9));
    cameras.GetCameraMatrix(&matrix);
    EXPECT_TRUE(matrix == CMatrix4f::GetIdentity()) << "identity before a start transform";

    CMatrix4f start;
    start.SetTranslation(CVector3f(100, 2, -50));
    cameras.SetStartTransform(start);
    cameras.DropCameraTransition();
    cameras.ClearCameraModifiers();
    cameras.GetCameraMatrix(&matrix);
    EXPECT_TRUE(matrix == start);
    EXPECT_EQ(CVector3f(100, 2, -50), matrix.GetTranslation());
    cameras.GetCameraMatrix(nullptr); // tolerated
}
} // namespace
