// CCamera: per-frame interpolation of the transform and fov, projection building (perspective, tiled,
// orthographic, reversed depth for rendering), frustum planes and the culling tests.
#include "engine/camera/camera.h"

#include <cfloat>
#include <cmath>

#include "engine/camera/lodsettings.h"
#include "engine/math/quattransform.h"
#include "libs/corelibs/base/log.h"

namespace
{
constexpr f32 DEFAULT_FOV = 1.134464f; // 65 degrees
constexpr f32 DEFAULT_PROJECTION_SCALE = 1.5704833f;
constexpr f32 LOD_MAGNIFICATION_SCALE = 0.43198859f;

// Box planes in test order: near, left, right, top, bottom and the far plane last.
constexpr i32 BOX_TEST_ORDER[CCamera::E_FRUSTUM_PLANE_COUNT] = {
    CCamera::E_FRUSTUM_NEAR, CCamera::E_FRUSTUM_LEFT,   CCamera::E_FRUSTUM_RIGHT,
    CCamera::E_FRUSTUM_TOP,  CCamera::E_FRUSTUM_BOTTOM, CCamera::E_FRUSTUM_FAR};

CVector4f GetColumn(const CMatrix4f& m, i32 c)
{
    return CVector4f(m.m[0][c], m.m[1][c], m.m[2][c], m.m[3][c]);
}

CVector4f Add(const CVector4f& a, const CVector4f& b)
{
    return CVector4f(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
} // namespace

CCamera::CCamera()
    : m_IsTiled(0), m_IsFrustumFrozen(0), m_IsOrthographic(0), m_IsViewFromTransform(1), m_IsProjectionDirty(1),
      m_IsRenderCamera(0), m_Forward(0.0f, 0.0f, -1.0f), m_PrevFov(DEFAULT_FOV), m_Fov(DEFAULT_FOV),
      m_LastUsedFov(DEFAULT_FOV), m_ProjectionScale(DEFAULT_PROJECTION_SCALE)
{
    for (i32 i = 0; i < E_FRUSTUM_PLANE_COUNT; ++i)
    {
        m_FrustumPlanes[i] = SPlane(0.0f, 1.0f, 0.0f, 0.0f);
        m_PlanePositive[i] = CVector3f(0.0f, 1.0f, 0.0f);
        m_PlaneNonPositive[i] = CVector3f(0.0f, 0.0f, 0.0f);
        m_PlaneNegDistance[i] = 0.0f;
        m_PlaneSigns[i][0] = m_PlaneSigns[i][1] = m_PlaneSigns[i][2] = 1;
    }
    UpdateLodMagnification();
}

// ---------------------------------------------------------------------------------------------------
// Inputs

void CCamera::SetOrbit(const CVector3f& target, f32 distance, f32 yaw, f32 pitch)
{
    VD_ASSERT(distance > FLT_MIN);
    f32 sy, cy, sp, cp;
    FastSinCosf(yaw, sy, cy);
    FastSinCosf(pitch, sp, cp);
    const CVector3f eye = target + CVector3f(cy * cp, sp, sy * cp) * distance;
    m_Transform.LookAt(eye, target, CVector3f(0.0f, 1.0f, 0.0f));
}

void CCamera::SetFov(f32 fov)
{
    m_Fov = fov;
    m_IsProjectionDirty = 1;
}

void CCamera::SetFovImmediate(f32 fov)
{
    m_Fov = fov;
    m_PrevFov = fov;
    m_IsProjectionDirty = 1;
}

void CCamera::SetNearClip(f32 nearClip)
{
    m_NearClip = nearClip;
    m_IsProjectionDirty = 1;
}

void CCamera::SetFarClip(f32 farClip)
{
    m_FarClip = farClip;
    m_IsProjectionDirty = 1;
}

void CCamera::SetAspect(f32 aspect)
{
    m_Aspect = aspect;
    m_IsProjectionDirty = 1;
}

void CCamera::SetOrthographic(f32 width, f32 height)
{
    m_OrthoSize = CVector2f(width, height);
    m_IsOrthographic = 1;
    m_IsProjectionDirty = 1;
}

void CCamera::SetPerspective()
{
    m_IsOrthographic = 0;
    m_IsProjectionDirty = 1;
}

// ---------------------------------------------------------------------------------------------------
// Tiling

i32 CCamera::StartTiling(i32 count)
{
    m_TileCount = Max(count, 1);
    m_TileX = 0;
    m_TileY = 0;
    m_IsTiled = 1;
    m_IsFrustumFrozen = 1;
    m_IsProjectionDirty = 1;
    return 0;
}

i32 CCamera::SetTiling(bool enable, i32 count, i32 x, i32 y)
{
    m_TileCount = Max(count, 1);
    m_TileX = Clamp(x, 0, m_TileCount - 1);
    m_TileY = Clamp(y, 0, m_TileCount - 1);
    m_IsTiled = enable;
    m_IsProjectionDirty = 1;
    return m_TileX;
}

i32 CCamera::AdvanceTile()
{
    if (++m_TileX >= m_TileCount)
    {
        m_TileX = 0;
        if (++m_TileY >= m_TileCount)
        {
            // Tiling is over; the tile goes back to (0, 0) so that it stays in range.
            m_TileY = 0;
            m_IsTiled = 0;
            m_IsFrustumFrozen = 0;
        }
    }
    m_IsProjectionDirty = 1;
    return m_TileCount;
}

// ---------------------------------------------------------------------------------------------------
// Per frame

void CCamera::UpdateMatrices(f32 t)
{
    VD_ASSERT(m_IsRenderCamera == false);
    m_PrevProjection = m_Projection;
    m_PrevView = m_View;
    m_PrevViewProjection = m_ViewProjection;
    m_PrevRenderTransform = m_RenderTransform;

    InterpolateTransform(m_PrevTransform, m_Transform, t, m_RenderTransform);
    if (m_IsViewFromTransform)
        m_View = m_RenderTransform.GetInverse();

    const f32 fov = m_PrevFov + (m_Fov - m_PrevFov) * t;
    if (m_IsProjectionDirty || fov != m_LastUsedFov)
    {
        m_LastUsedFov = fov;
        m_ProjectionScale = 1.0f / FastTanf(fov * 0.5f);
        BuildProjection();
        m_IsProjectionDirty = m_Fov != m_LastUsedFov;
    }

    MatrixMultiply(m_View, m_Projection, m_ViewProjection);
    if (!m_IsFrustumFrozen)
        UpdateFrustum(m_RenderTransform);
    PublishMatrices();
    UpdateLodMagnification();
}

void CCamera::BuildProjection()
{
    VD_ASSERT(!m_IsRenderCamera);
    const f32 halfTangent = FastTanf(m_LastUsedFov * 0.5f);
    if (m_IsOrthographic)
    {
        m_Projection.MakeOrtho(m_OrthoSize.x, m_OrthoSize.y / m_Aspect, m_NearClip, m_FarClip);
    }
    else if (m_IsTiled)
    {
        // Tile (0, 0) is the top right tile.
        const f32 h = m_NearClip * halfTangent;
        const f32 count = f32(m_TileCount);
        const f32 w = 2.0f * h * m_Aspect / count;
        const f32 right = h * m_Aspect - f32(m_TileX) * w;
        const f32 left = right - w;
        const f32 top = h - f32(m_TileY) * (2.0f * h / count);
        const f32 bottom = top - 2.0f * h / count;
        m_Projection.MakePerspectiveOffCenter(left, right, bottom, top, m_NearClip, m_FarClip);
    }
    else
    {
        m_Projection.MakePerspectiveFov(m_LastUsedFov, m_Aspect, m_NearClip, m_FarClip);
    }
    m_IsProjectionDirty = 0;
    m_VerticalTangent = halfTangent;
    m_HorizontalTangent = halfTangent * m_Aspect;
    if (m_IsRenderCamera)
        m_Projection.ReverseDepth();
    m_ProjectionF = m_Projection;
    VD_ASSERT(m_ProjectionF.Verify());
    UpdateLodMagnification();
}

void CCamera::UpdateFrustum(const CMatrix4f& transform)
{
    VD_ASSERT(!m_IsRenderCamera);
    m_Position = transform.GetTranslation();

    // The far-plane centre is the clip point (0, 0, 1, 1) taken back through the inverse view-projection.
    const CMatrix4f inverse = m_ViewProjection.GetInverse();
    const CVector4f farCenter = Add(inverse.GetRow4(2), inverse.GetRow4(3));
    if (farCenter.w != 0.0f)
    {
        const CVector3f p = farCenter.GetXYZ() * (1.0f / farCenter.w);
        m_Forward = (p - m_Position).GetNormalized();
    }
    else
    {
        VD_LOG_ERROR("ULVCORE", "The denominator of the perspective divide is zero.");
    }

    const f32 tangent = FastTanf(m_LastUsedFov * 0.5f);
    m_ConeTangent = Sqrtf(m_Aspect * m_Aspect + 1.0f) * tangent;
    m_ConeSecant = Sqrtf(1.0f + m_ConeTangent * m_ConeTangent);

    const CVector4f c0 = GetColumn(m_ViewProjection, 0), c1 = GetColumn(m_ViewProjection, 1);
    const CVector4f c2 = GetColumn(m_ViewProjection, 2), c3 = GetColumn(m_ViewProjection, 3);
    m_FrustumPlanes[E_FRUSTUM_NEAR] = SPlane(-c2);
    m_FrustumPlanes[E_FRUSTUM_FAR] = SPlane(Add(c2, -c3));
    m_FrustumPlanes[E_FRUSTUM_LEFT] = SPlane(Add(-c3, -c0));
    m_FrustumPlanes[E_FRUSTUM_RIGHT] = SPlane(Add(c0, -c3));
    m_FrustumPlanes[E_FRUSTUM_TOP] = SPlane(Add(c1, -c3));
    m_FrustumPlanes[E_FRUSTUM_BOTTOM] = SPlane(Add(-c3, -c1));

    for (i32 i = 0; i < E_FRUSTUM_PLANE_COUNT; ++i)
    {
        SPlane& plane = m_FrustumPlanes[i];
        plane.Normalize();
        const CVector3f n = plane.GetNormal();
        for (i32 k = 0; k < 3; ++k)
        {
            const f32 c = n[k];
            m_PlaneSigns[i][k] = c <= 0.0f ? 1 : 0;
            m_PlanePositive[i][k] = c > 0.0f ? c : 0.0f;
            m_PlaneNonPositive[i][k] = c <= 0.0f ? c : 0.0f;
        }
        m_PlaneNegDistance[i] = -plane.w;
    }
}

void CCamera::PublishMatrices()
{
    m_ProjectionF = m_Projection;
    m_ViewProjectionF = m_ViewProjection;
    m_PrevProjectionF = m_PrevProjection;
    m_PrevViewF = m_PrevView;
    m_PrevViewProjectionF = m_PrevViewProjection;
}

void CCamera::UpdateLodMagnification()
{
    m_LodMagnification =
        g_LodUseMagFactor ? std::pow(LOD_MAGNIFICATION_SCALE * m_ProjectionScale, g_LodMagFactorExponent) : 1.0f;
}

void CCamera::MakeRenderCamera(const CMatrix4f* matrix)
{
    if (m_IsRenderCamera)
        return;
    m_IsRenderCamera = 1;
    m_Projection.ReverseDepth();
    m_PrevProjection.ReverseDepth();
    if (matrix)
    {
        m_Projection *= *matrix;
        m_PrevProjection *= *matrix;
    }
    MatrixMultiply(m_PrevView, m_PrevProjection, m_PrevViewProjection);
    MatrixMultiply(m_View, m_Projection, m_ViewProjection);
    PublishMatrices();
}

// ---------------------------------------------------------------------------------------------------
// Getters

u8 CCamera::GetFlags() const
{
    return u8((m_IsTiled ? E_FLAG_TILED : 0) | (m_IsFrustumFrozen ? E_FLAG_FRUSTUM_FROZEN : 0) |
              (m_IsOrthographic ? E_FLAG_ORTHOGRAPHIC : 0) | (m_IsViewFromTransform ? E_FLAG_VIEW_FROM_TRANSFORM : 0) |
              (m_IsProjectionDirty ? E_FLAG_REBUILD_PROJECTION : 0) | (m_IsRenderCamera ? E_FLAG_RENDER_CAMERA : 0));
}

const SPlane& CCamera::GetFrustumPlane(i32 index) const
{
    VD_ASSERT(index >= 0 && index < E_FRUSTUM_PLANE_COUNT);
    return m_FrustumPlanes[Clamp(index, 0, E_FRUSTUM_PLANE_COUNT - 1)];
}

void CCamera::GetAngles(f32& yaw, f32& pitch) const
{
    const CVector3f z = m_Transform.GetAt();
    yaw = Atan2f(z.z, z.x);
    pitch = Asinf(Clampf(z.y, -1.0f, 1.0f));
}

// ---------------------------------------------------------------------------------------------------
// Frustum and view tests

bool CCamera::IsAabbInFrustum(const CVector3f& minimum, const CVector3f& maximum, f32 margin) const
{
    for (i32 order = 0; order < E_FRUSTUM_PLANE_COUNT; ++order)
    {
        const i32 i = BOX_TEST_ORDER[order];
        // The corner farthest inside the plane.
        const f32 value = m_PlanePositive[i].Dot(minimum) + m_PlaneNonPositive[i].Dot(maximum);
        if (value > m_PlaneNegDistance[i] + margin)
            return false;
    }
    return true;
}

bool CCamera::IsSphereInFrustum(const CVector3f& center, f32 radius) const
{
    for (const SPlane& plane : m_FrustumPlanes)
        if (plane.GetDistance(center) > radius)
            return false;
    return true;
}

bool CCamera::IsSphereInViewCone(const CVector3f& center, f32 radius) const
{
    const CVector3f rel = center - m_Position;
    const f32 d = m_Forward.Dot(rel);
    if (!(m_NearClip < d + radius))
        return false;
    const f32 reach = d * m_ConeTangent + radius * m_ConeSecant;
    return (rel - m_Forward * d).GetLengthSqrd() < reach * reach;
}

bool CCamera::IsPointInView(const CVector3f& p) const
{
    const CVector3f rel = p - m_Transform.GetTranslation();
    const f32 depth = -m_Transform.GetAt().Dot(rel);
    if (!(depth >= m_NearClip && depth <= m_FarClip))
        return false;
    if (Absf(m_Transform.GetRow(0).Dot(rel)) > depth * m_HorizontalTangent)
        return false;
    return !(Absf(m_Transform.GetUp().Dot(rel)) > depth * m_VerticalTangent);
}

bool CCamera::IsConeInFrustum(const CVector3f& apex, const CVector3f& direction, f32 length, f32 halfAngle) const
{
    const CVector3f base = apex + direction * length;
    const f32 radius = length * FastTanf(halfAngle);
    for (const SPlane& plane : m_FrustumPlanes)
        if (plane.IsConeInFront(apex, base, direction, radius))
            return false;
    return true;
}

bool CCamera::IsConeInFrustum(const CVector3f& apex, const CVector3f& direction, f32 length, f32 cosAngle,
                              f32 sinAngle) const
{
    for (const SPlane& plane : m_FrustumPlanes)
        if (plane.IsSpotConeInFront(apex, direction, length, cosAngle, sinAngle))
            return false;
    return true;
}

bool CCamera::ClampPointToView(CVector3f& p) const
{
    if (IsPointInView(p))
        return true;
    const CVector3f position = m_Transform.GetTranslation();
    const CVector3f X = m_Transform.GetRow(0), Y = m_Transform.GetUp(), Z = m_Transform.GetAt();
    const CVector3f rel = p - position;

    // View space: depth at least the near clip, then x inside the horizontal field of view.
    const f32 depth = Maxf(-Z.Dot(rel), m_NearClip);
    const f32 xLimit = depth * m_HorizontalTangent;
    const f32 lx = Clampf(X.Dot(rel), -xLimit, xLimit);
    const f32 ly = Y.Dot(rel);
    p = position + X * lx + Y * ly - Z * depth;

    // Shift along world Y onto the top or bottom plane when outside it.
    const f32 yLimit = depth * m_VerticalTangent;
    if (Absf(ly) > yLimit)
    {
        const CVector3f n = (ly > 0.0f ? Y : -Y) + Z * m_VerticalTangent;
        if (n.y != 0.0f)
            p.y -= n.Dot(p - position) / n.y;
    }
    return false;
}
