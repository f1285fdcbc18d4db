// CCamera: projection rebuilds and fov interpolation, transform interpolation, tiling, the render camera's
// reversed depth, the level-of-detail factor and the frustum and view tests.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/camera/lodsettings.h"
#include "libs/corelibs/base/log.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
constexpr f32 kDefaultFov = 1.134464f;

// Depth (z / w) of a view-space point under a projection.
f32 ProjectDepth(const CMatrix4f& projection, f32 viewZ)
{
    const CVector4f clip = GetTransposed(projection).TransformByRows(CVector4f(0, 0, viewZ, 1));
    return clip.z / clip.w;
}

CVector3f ProjectNdc(const CMatrix4f& viewProjection, const CVector3f& p)
{
    const CVector4f clip = GetTransposed(viewProjection).TransformByRows(CVector4f(p, 1));
    return CVector3f(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
}

// A camera at the origin looking down -Z with a 90 degree field of view, near 1 and far 100.
CCamera MakeCamera()
{
    CCamera camera;
    camera.SetFovImmediate(MATH_HALF_PI);
    camera.SetNearClip(1.0f);
    camera.SetFarClip(100.0f);
    camera.UpdateMatrices(1.0f);
    return camera;
}

// ---------------------------------------------------------------------------------------------------
// Projection rebuilds

TEST(Camera, DefaultsAndTheFirstUpdateBuildsTheProjection)
{
    CCamera camera;
    EXPECT_EQ(camera.GetFlags(), CCamera::E_FLAG_VIEW_FROM_TRANSFORM | CCamera::E_FLAG_REBUILD_PROJECTION);
    EXPECT_EQ(camera.GetFov(), kDefaultFov);
    EXPECT_EQ(camera.GetNearClip(), 0.01f);
    EXPECT_EQ(camera.GetFarClip(), 40000.0f);
    EXPECT_EQ(camera.GetProjectionScale(), 1.5704833f);
    EXPECT_EQ(camera.GetProjection(), CMatrix4f::GetIdentity());
    i32 w = 0, h = 0;
    camera.GetResolution(w, h);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);

    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetProjection(), CMatrix4f().MakePerspectiveFov(kDefaultFov, 1.0f, 0.01f, 40000.0f));
    EXPECT_EQ(camera.GetPublishedProjection(), camera.GetProjection());
    EXPECT_EQ(camera.GetFlags() & CCamera::E_FLAG_REBUILD_PROJECTION, 0);
    EXPECT_NEAR(camera.GetProjectionScale(), 1.0f / std::tan(kDefaultFov / 2.0f), 3e-3f);
    EXPECT_EQ(camera.GetForward(), CVector3f(0, 0, -1));
}

TEST(Camera, FovChangesAreInterpolated)
{
    CCamera camera;
    camera.UpdateMatrices(1.0f);
    camera.StorePreviousTransform();
    camera.SetFov(1.0f);
    camera.UpdateMatrices(0.5f);
    const f32 halfway = kDefaultFov + (1.0f - kDefaultFov) * 0.5f;
    EXPECT_EQ(camera.GetLastUsedFov(), halfway);
    EXPECT_EQ(camera.GetProjection(), CMatrix4f().MakePerspectiveFov(halfway, 1.0f, 0.01f, 40000.0f));
    EXPECT_NE(camera.GetFlags() & CCamera::E_FLAG_REBUILD_PROJECTION, 0);
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetLastUsedFov(), 1.0f);
    EXPECT_EQ(camera.GetFlags() & CCamera::E_FLAG_REBUILD_PROJECTION, 0);
}

TEST(Camera, ProjectionSettersMarkARebuild)
{
    CCamera camera = MakeCamera();
    const CMatrix4f before = camera.GetProjection();
    camera.SetAspect(2.0f);
    EXPECT_NE(camera.GetFlags() & CCamera::E_FLAG_REBUILD_PROJECTION, 0);
    camera.UpdateMatrices(1.0f);
    EXPECT_NE(camera.GetProjection(), before);
    EXPECT_FLOAT_EQ(camera.GetProjection().m[0][0], before.m[0][0] / 2.0f);

    camera.SetOrthographic(20.0f, 10.0f);
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetProjection(), CMatrix4f().MakeOrtho(20.0f, 5.0f, 1.0f, 100.0f));
    camera.SetPerspective();
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetProjection().m[2][3], -1.0f);
}

// ---------------------------------------------------------------------------------------------------
// Transforms

TEST(Camera, RenderTransformInterpolatesBetweenSteps)
{
    CCamera camera;
    CMatrix4f a, b;
    a.SetTranslation(CVector3f(0, 0, 0));
    b.SetTranslation(CVector3f(10, 2, 0));
    camera.SetTransformImmediate(a);
    camera.UpdateMatrices(1.0f);
    camera.StorePreviousTransform();
    camera.SetTransform(b);
    camera.UpdateMatrices(0.25f);
    EXPECT_EQ(camera.GetRenderTransform().GetTranslation(), CVector3f(2.5f, 0.5f, 0));
    EXPECT_EQ(camera.GetPosition(), CVector3f(2.5f, 0.5f, 0));
    EXPECT_EQ(camera.GetViewMatrix().GetTranslation(), CVector3f(-2.5f, -0.5f, 0));
    EXPECT_EQ(camera.GetPrevRenderTransform().GetTranslation(), CVector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(camera.DistanceSquaredTo(CVector3f(10, 2, 3)), 9.0f);

    // A view set by the caller is kept.
    camera.SetViewFromTransform(false);
    CMatrix4f view;
    view.SetTranslation(CVector3f(0, -7, 0));
    camera.SetViewMatrix(view);
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetViewMatrix(), view);
    EXPECT_EQ(camera.GetPrevViewMatrix(), view);
}

TEST(Camera, OrbitAndAngles)
{
    CCamera camera;
    camera.SetOrbit(CVector3f(1, 0, 0), 10.0f, 0.0f, 0.0f);
    EXPECT_NEAR(camera.GetTransform().GetTranslation().x, 11.0f, 1e-4f);
    EXPECT_NEAR(camera.GetTransform().GetAt().x, 1.0f, 1e-4f); // -Z looks back at the target
    f32 yaw, pitch;
    camera.GetAngles(yaw, pitch);
    EXPECT_NEAR(yaw, 0.0f, 1e-4f);
    EXPECT_NEAR(pitch, 0.0f, 1e-4f);
    camera.SetOrbit(CVector3f(), 5.0f, 0.0f, 0.5f);
    camera.GetAngles(yaw, pitch);
    EXPECT_NEAR(pitch, 0.5f, 3e-3f);

    CAssertRecorder recorder;
    camera.SetOrbit(CVector3f(), 0.0f, 0.0f, 0.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("distance > FLT_MIN"));
#endif
}

// ---------------------------------------------------------------------------------------------------
// Tiling

TEST(Camera, TilingRunsOverAllTilesAndEnds)
{
    CCamera camera = MakeCamera();
    EXPECT_EQ(camera.StartTiling(2), 0);
    EXPECT_TRUE(camera.IsFrustumFrozen());
    EXPECT_TRUE(camera.IsTiling());
    const i32 expected[4][2] = {{1, 0}, {0, 1}, {1, 1}, {0, 0}};
    for (i32 i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(camera.AdvanceTile(), 2);
        i32 x, y;
        camera.GetTile(x, y);
        EXPECT_EQ(x, expected[i][0]);
        EXPECT_EQ(y, expected[i][1]);
        EXPECT_EQ(camera.IsTiling(), i < 3);
    }
    EXPECT_FALSE(camera.IsFrustumFrozen());
    EXPECT_EQ(camera.StartTiling(0), 0);
    EXPECT_EQ(camera.GetTileCount(), 1);
    EXPECT_EQ(camera.SetTiling(true, 3, 7, -2), 2);
}

TEST(Camera, TileZeroIsTheTopRightQuarter)
{
    CCamera camera = MakeCamera();
    const CMatrix4f full = camera.GetViewProjection();
    // A point whose full-view position is the centre of the top right quarter.
    const CVector3f p(0.5f * 10.0f, 0.5f * 10.0f, -10.0f);
    const CVector3f ndc = ProjectNdc(full, p);
    ASSERT_NEAR(ndc.x, 0.5f, 2e-3f);
    ASSERT_NEAR(ndc.y, 0.5f, 2e-3f);
    camera.StartTiling(2);
    camera.UpdateMatrices(1.0f);
    const CVector3f tile = ProjectNdc(camera.GetViewProjection(), p);
    EXPECT_NEAR(tile.x, 0.0f, 1e-4f);
    EXPECT_NEAR(tile.y, 0.0f, 1e-4f);
    EXPECT_NEAR(tile.z, ndc.z, 1e-6f);
}

// ---------------------------------------------------------------------------------------------------
// Render camera

TEST(Camera, RenderCameraReversesDepth)
{
    CCamera camera = MakeCamera();
    camera.UpdateMatrices(1.0f);
    EXPECT_NEAR(ProjectDepth(camera.GetProjection(), -1.0f), 0.0f, 1e-6f);
    camera.MakeRenderCamera();
    EXPECT_TRUE(camera.IsRenderCamera());
    EXPECT_NEAR(ProjectDepth(camera.GetProjection(), -1.0f), 1.0f, 1e-6f);
    EXPECT_NEAR(ProjectDepth(camera.GetProjection(), -100.0f), 0.0f, 1e-5f);
    EXPECT_NEAR(ProjectDepth(camera.GetPrevProjection(), -1.0f), 1.0f, 1e-6f);
    EXPECT_EQ(camera.GetPublishedProjection(), camera.GetProjection());
    EXPECT_EQ(camera.GetViewProjection(), camera.GetViewMatrix() * camera.GetProjection());

    const CMatrix4f once = camera.GetProjection();
    camera.MakeRenderCamera(); // a second call does nothing
    EXPECT_EQ(camera.GetProjection(), once);

    CAssertRecorder recorder;
    camera.UpdateMatrices(1.0f);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("m_IsRenderCamera == false"));
#endif
}

TEST(Camera, RenderCameraAppliesAJitterMatrix)
{
    CCamera camera = MakeCamera();
    CMatrix4f jitter;
    jitter.SetTranslation(CVector3f(0.001f, -0.002f, 0.0f));
    const CMatrix4f reversed = CMatrix4f(camera.GetProjection()).ReverseDepth();
    camera.MakeRenderCamera(&jitter);
    EXPECT_EQ(camera.GetProjection(), reversed * jitter);
    EXPECT_EQ(camera.GetPublishedViewProjection(), camera.GetViewMatrix() * camera.GetProjection());
}

// ---------------------------------------------------------------------------------------------------
// Level of detail

TEST(Camera, LodMagnificationFollowsTheSettings)
{
    CCamera camera = MakeCamera();
    EXPECT_FLOAT_EQ(camera.GetLodMagnification(), 0.43198859f * camera.GetProjectionScale());
    LodSetMagFactorExponent(2.0f);
    camera.UpdateMatrices(1.0f);
    const f32 base = 0.43198859f * camera.GetProjectionScale();
    EXPECT_FLOAT_EQ(camera.GetLodMagnification(), base * base);
    LodSetUseMagFactor(false);
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetLodMagnification(), 1.0f);
    LodSetUseMagFactor(true);
    LodSetMagFactorExponent(1.0f);
    EXPECT_TRUE(g_LodUseMagFactor);
    EXPECT_EQ(g_LodMagFactorExponent, 1.0f);
}

// ---------------------------------------------------------------------------------------------------
// Frustum tests

TEST(CameraFrustum, BoxesAgainstThePlanes)
{
    const CCamera camera = MakeCamera();
    struct SCase
    {
        CAabb m_Box;
        f32 m_Margin;
        bool m_Inside;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CAabb(CVector3f(-1, -1, -11), CVector3f(1, 1, -9)), 0.0f, true, "in front"},
        {CAabb(CVector3f(-1, -1, 5), CVector3f(1, 1, 7)), 0.0f, false, "behind"},
        {CAabb(CVector3f(9, -1, -11), CVector3f(12, 1, -9)), 0.0f, true, "straddles the right plane"},
        {CAabb(CVector3f(-1, -1, -103), CVector3f(1, 1, -101)), 0.0f, false, "just beyond the far plane"},
        {CAabb(CVector3f(-1, -1, -103), CVector3f(1, 1, -101)), 1.5f, true, "the margin bridges the gap"},
        {CAabb(CVector3f(-1, -1, -103), CVector3f(1, 1, -101)), 0.5f, false, "a margin smaller than the gap"},
        {CAabb(CVector3f(-100, -100, -0.5f), CVector3f(100, 100, 0.5f)), 0.0f, false, "before the near plane"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(camera.IsAabbInFrustum(c.m_Box, c.m_Margin), c.m_Inside);
        EXPECT_EQ(camera.IsAabbInFrustum(c.m_Box.m_Min, c.m_Box.m_Max, c.m_Margin), c.m_Inside);
        if (c.m_Margin == 0.0f)
        {
            EXPECT_EQ(camera.IsAabbInFrustum(c.m_Box), c.m_Inside);
        }
    }
}

TEST(CameraFrustum, PlanesPointOutward)
{
    const CCamera camera = MakeCamera();
    const CVector3f inside(0, 0, -10);
    for (i32 i = 0; i < CCamera::E_FRUSTUM_PLANE_COUNT; ++i)
    {
        SCOPED_TRACE(i);
        const SPlane& plane = camera.GetFrustumPlane(i);
        EXPECT_LT(plane.GetDistance(inside), 0.0f);
        EXPECT_NEAR(plane.GetNormal().GetLength(), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(camera.GetFrustumPlane(CCamera::E_FRUSTUM_NEAR).GetDistance(CVector3f(0, 0, -1)), 0.0f, 1e-4f);
    EXPECT_NEAR(camera.GetFrustumPlane(CCamera::E_FRUSTUM_FAR).GetDistance(CVector3f(0, 0, -100)), 0.0f, 1e-2f);
    EXPECT_GT(camera.GetFrustumPlane(CCamera::E_FRUSTUM_LEFT).GetDistance(CVector3f(-20, 0, -10)), 0.0f);
    EXPECT_GT(camera.GetFrustumPlane(CCamera::E_FRUSTUM_TOP).GetDistance(CVector3f(0, 20, -10)), 0.0f);
}

TEST(CameraFrustum, SpheresConesAndTheViewCone)
{
    const CCamera camera = MakeCamera();
    EXPECT_TRUE(camera.IsSphereInFrustum(CVector3f(0, 0, -50), 1.0f));
    EXPECT_TRUE(camera.IsSphereInFrustum(CVector3f(0, 0, 0.5f), 2.0f)); // reaches past the near plane
    EXPECT_FALSE(camera.IsSphereInFrustum(CVector3f(0, 0, 5), 1.0f));
    EXPECT_TRUE(camera.IsSphereInViewCone(CVector3f(0, 0, -50), 1.0f));
    EXPECT_FALSE(camera.IsSphereInViewCone(CVector3f(0, 0, 5), 1.0f));
    EXPECT_FALSE(camera.IsSphereInViewCone(CVector3f(60, 0, -10), 1.0f));

    const CVector3f forward(0, 0, -1), sideways(1, 0, 0);
    EXPECT_TRUE(camera.IsConeInFrustum(CVector3f(0, 0, 5), forward, 10.0f, 0.3f));
    EXPECT_FALSE(camera.IsConeInFrustum(CVector3f(0, 0, 5), -forward, 10.0f, 0.3f));
    EXPECT_FALSE(camera.IsConeInFrustum(CVector3f(30, 0, -10), sideways, 10.0f, 0.3f));
    EXPECT_TRUE(camera.IsConeInFrustum(CVector3f(0, 0, 5), forward, 10.0f, std::cos(0.3f), std::sin(0.3f)));
    EXPECT_FALSE(camera.IsConeInFrustum(CVector3f(0, 0, 5), -forward, 10.0f, std::cos(0.3f), std::sin(0.3f)));
}

TEST(CameraFrustum, FrozenFrustumIsNotUpdated)
{
    CCamera camera = MakeCamera();
    camera.StartTiling(1);
    CMatrix4f moved;
    moved.SetTranslation(CVector3f(0, 0, 1000));
    camera.SetTransformImmediate(moved);
    camera.UpdateMatrices(1.0f);
    EXPECT_EQ(camera.GetPosition(), CVector3f(0, 0, 0));
    EXPECT_TRUE(camera.IsAabbInFrustum(CAabb(CVector3f(-1, -1, -11), CVector3f(1, 1, -9))));
}

// ---------------------------------------------------------------------------------------------------
// Point tests

TEST(CameraView, PointsInViewIncludeTheClipDistances)
{
    const CCamera camera = MakeCamera();
    struct SCase
    {
        CVector3f m_Point;
        bool m_InView;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(0, 0, -1), true, "exactly at the near clip"},
        {CVector3f(0, 0, -100), true, "exactly at the far clip"},
        {CVector3f(0, 0, -0.999f), false, "before the near clip"},
        {CVector3f(0, 0, -100.01f), false, "beyond the far clip"},
        {CVector3f(9.9f, 0, -10), true, "just inside the side"},
        {CVector3f(10.1f, 0, -10), false, "just outside the side"},
        {CVector3f(0, -10.1f, -10), false, "below"},
        {CVector3f(0, 0, 10), false, "behind"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(camera.IsPointInView(c.m_Point), c.m_InView);
    }
}

TEST(CameraView, ClampPointToView)
{
    const CCamera camera = MakeCamera();
    CVector3f inside(0, 0, -10);
    EXPECT_TRUE(camera.ClampPointToView(inside));
    EXPECT_EQ(inside, CVector3f(0, 0, -10));

    struct SCase
    {
        CVector3f m_Point;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {CVector3f(30, 0, -10), "far to the right"},
        {CVector3f(0, 0, 5), "behind"},
        {CVector3f(-3, 25, -10), "above"},
        {CVector3f(40, -40, -10), "below and to the right"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CVector3f p = c.m_Point;
        EXPECT_FALSE(camera.ClampPointToView(p));
        // Back in view, within rounding of the tangents.
        const f32 depth = -p.z;
        EXPECT_GE(depth, 1.0f - 1e-4f);
        EXPECT_LE(Absf(p.x), depth * 1.001f + 1e-4f);
        EXPECT_LE(Absf(p.y), depth * 1.001f + 1e-4f);
    }
}

// ---------------------------------------------------------------------------------------------------
// Degenerate view-projection

std::vector<std::string>* g_Lines = nullptr;

void RecordLine(i32 severity, const char* channel, const char*, const char* message, bool, u32, i32, u64, void*)
{
    if (g_Lines)
        g_Lines->push_back(std::to_string(severity) + " " + channel + " " + message);
}

TEST(CameraFrustum, DegenerateViewProjectionKeepsTheForwardAndLogs)
{
    SLogStream silent{nullptr, 0, 0, 0};
    SLogInitParams params;
    params.m_Stream0 = &silent;
    LogInit(params);
    std::vector<std::string> lines;
    g_Lines = &lines;
    LogSetCallback(&RecordLine, nullptr);

    CCamera camera = MakeCamera();
    // A view-projection whose inverse takes the far-plane centre to w = 0.
    const CMatrix4f inverse(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, -1);
    camera.SetViewFromTransform(false);
    camera.SetViewMatrix(inverse.GetInverse() * camera.GetProjection().GetInverse());
    camera.UpdateMatrices(1.0f);

    LogSetCallback(nullptr, nullptr);
    g_Lines = nullptr;
    LogShutdown();
    EXPECT_EQ(camera.GetForward(), CVector3f(0, 0, -1));
#if VD_LOG_ENABLED
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "2 ULVCORE The denominator of the perspective divide is zero.");
#endif
}
} // namespace
