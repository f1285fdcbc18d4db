// CCamera: the engine's camera record. Keeps the transform of the current and the previous simulation
// step and interpolates between them each frame, derives view, projection and view-projection matrices
// (with previous-frame copies for motion vectors), six frustum planes for culling, a view cone and a
// level-of-detail factor. Looks along -Z of its transform, Y up.
#pragma once

#include "engine/math/box.h"
#include "engine/math/plane.h"

class CCamera
{
public:
    /// Frustum plane indices; normals point outward.
    enum EFrustumPlane : i32
    {
        E_FRUSTUM_NEAR = 0,
        E_FRUSTUM_FAR = 1,
        E_FRUSTUM_LEFT = 2,
        E_FRUSTUM_RIGHT = 3,
        E_FRUSTUM_TOP = 4,
        E_FRUSTUM_BOTTOM = 5,
        E_FRUSTUM_PLANE_COUNT = 6,
    };
    /// Bits of GetFlags.
    enum EFlag : u8
    {
        E_FLAG_TILED = 1,
        E_FLAG_FRUSTUM_FROZEN = 2,
        E_FLAG_ORTHOGRAPHIC = 4,
        E_FLAG_VIEW_FROM_TRANSFORM = 8,
        E_FLAG_REBUILD_PROJECTION = 16,
        E_FLAG_RENDER_CAMERA = 32,
    };

    /// Defaults: fov 65 degrees, near 0.01, far 40000, aspect 1, identity matrices, view derived from the
    /// transform, projection to be built on the first update.
    CCamera();

    // Transform and projection inputs ------------------------------------------------------------------
    /// Sets the transform only; the next update interpolates from the previous one.
    void SetTransform(const CMatrix4f& transform) { m_Transform = transform; }
    /// Sets the transform and the previous transform (no interpolation).
    void SetTransformImmediate(const CMatrix4f& transform)
    {
        m_Transform = transform;
        m_PrevTransform = transform;
    }
    /// Once per simulation step before the new transform is set: previous transform and fov = current.
    void StorePreviousTransform()
    {
        m_PrevTransform = m_Transform;
        m_PrevFov = m_Fov;
    }
    /// Places the camera at target + distance * (cos yaw cos pitch, sin pitch, sin yaw cos pitch) looking at
    /// the target with up (0, 1, 0). Asserts a distance above the smallest normal float.
    void SetOrbit(const CVector3f& target, f32 distance, f32 yaw, f32 pitch);
    /// The vertical field of view (radians); the change is interpolated over the next update.
    void SetFov(f32 fov);
    /// Sets the fov and the previous fov.
    void SetFovImmediate(f32 fov);
    void SetNearClip(f32 nearClip);
    void SetFarClip(f32 farClip);
    /// Width / height.
    void SetAspect(f32 aspect);
    void SetResolution(i32 width, i32 height)
    {
        m_Resolution[0] = width;
        m_Resolution[1] = height;
    }
    void GetResolution(i32& width, i32& height) const
    {
        width = m_Resolution[0];
        height = m_Resolution[1];
    }
    /// An orthographic view volume of width x height.
    void SetOrthographic(f32 width, f32 height);
    void SetPerspective();
    /// Whether the view is the inverse of the render transform; when not, the caller sets the view.
    void SetViewFromTransform(bool enable) { m_IsViewFromTransform = enable; }
    void SetViewMatrix(const CMatrix4f& view) { m_View = view; }
    /// Writes the projection and its published copy directly.
    void SetProjection(const CMatrix4f& projection)
    {
        m_Projection = projection;
        m_ProjectionF = projection;
    }
    /// Marks the projection for rebuild on the next update, or clears the mark.
    void SetProjectionDirty(bool dirty) { m_IsProjectionDirty = dirty; }

    // Tiled rendering (high-resolution shots in count x count tiles) ------------------------------------
    /// Starts at tile (0, 0) with the frustum frozen; returns 0.
    i32 StartTiling(i32 count);
    /// Sets the tiling state directly (x and y clamped to the tile range); returns x.
    i32 SetTiling(bool enable, i32 count, i32 x, i32 y);
    /// Moves to the next tile (x first); after the last tile tiling ends and the frustum is unfrozen.
    /// Returns the tile count.
    i32 AdvanceTile();
    bool IsFrustumFrozen() const { return m_IsFrustumFrozen; }
    bool IsTiling() const { return m_IsTiled; }
    void GetTile(i32& x, i32& y) const
    {
        x = m_TileX;
        y = m_TileY;
    }
    i32 GetTileCount() const { return m_TileCount; }

    // Per frame ----------------------------------------------------------------------------------------
    /// Rebuilds the derived state for a frame t in [0, 1] of the way from the previous simulation step to
    /// the current one. Asserts the camera is not a render camera.
    void UpdateMatrices(f32 t);
    /// Turns the camera into the render camera once: reversed depth, optional extra projection matrix (for
    /// example sub-pixel jitter). A render camera is not updated again.
    void MakeRenderCamera(const CMatrix4f* matrix = nullptr);
    bool IsRenderCamera() const { return m_IsRenderCamera; }

    // Getters ------------------------------------------------------------------------------------------
    const CMatrix4f& GetTransform() const { return m_Transform; }
    const CMatrix4f& GetPrevTransform() const { return m_PrevTransform; }
    const CMatrix4f& GetRenderTransform() const { return m_RenderTransform; }
    const CMatrix4f& GetPrevRenderTransform() const { return m_PrevRenderTransform; }
    const CMatrix4f& GetViewMatrix() const { return m_View; }
    const CMatrix4f& GetProjection() const { return m_Projection; }
    const CMatrix4f& GetViewProjection() const { return m_ViewProjection; }
    const CMatrix4f& GetPrevProjection() const { return m_PrevProjection; }
    const CMatrix4f& GetPrevViewMatrix() const { return m_PrevView; }
    const CMatrix4f& GetPrevViewProjection() const { return m_PrevViewProjection; }
    /// The matrices published at the end of the last update for the renderer.
    const CMatrix4f& GetPublishedProjection() const { return m_ProjectionF; }
    const CMatrix4f& GetPublishedViewProjection() const { return m_ViewProjectionF; }
    const CMatrix4f& GetPublishedPrevProjection() const { return m_PrevProjectionF; }
    const CMatrix4f& GetPublishedPrevView() const { return m_PrevViewF; }
    const CMatrix4f& GetPublishedPrevViewProjection() const { return m_PrevViewProjectionF; }
    /// Position and unit forward of the render transform, from the last frustum update.
    const CVector3f& GetPosition() const { return m_Position; }
    const CVector3f& GetForward() const { return m_Forward; }
    f32 GetFov() const { return m_Fov; }
    /// The interpolated fov the projection was last built with.
    f32 GetLastUsedFov() const { return m_LastUsedFov; }
    f32 GetNearClip() const { return m_NearClip; }
    f32 GetFarClip() const { return m_FarClip; }
    f32 GetAspect() const { return m_Aspect; }
    /// 1 / tan(last used fov / 2).
    f32 GetProjectionScale() const { return m_ProjectionScale; }
    f32 GetLodMagnification() const { return m_LodMagnification; }
    /// The EFlag bits.
    u8 GetFlags() const;
    /// Frustum plane by index 0-5 (EFrustumPlane).
    const SPlane& GetFrustumPlane(i32 index) const;
    /// Squared distance from the transform's position.
    f32 DistanceSquaredTo(const CVector3f& p) const { return GetDistanceSqrd(m_Transform.GetTranslation(), p); }
    /// Yaw = atan2(z axis z, z axis x), pitch = asin(z axis y) of the transform.
    void GetAngles(f32& yaw, f32& pitch) const;

    // Frustum and view tests ---------------------------------------------------------------------------
    /// True unless the box lies wholly outside one frustum plane; a positive margin widens every plane.
    bool IsAabbInFrustum(const CAabb& box) const { return IsAabbInFrustum(box.m_Min, box.m_Max, 0.0f); }
    bool IsAabbInFrustum(const CVector3f& minimum, const CVector3f& maximum) const
    {
        return IsAabbInFrustum(minimum, maximum, 0.0f);
    }
    bool IsAabbInFrustum(const CAabb& box, f32 margin) const { return IsAabbInFrustum(box.m_Min, box.m_Max, margin); }
    bool IsAabbInFrustum(const CVector3f& minimum, const CVector3f& maximum, f32 margin) const;
    /// False when the centre lies farther than the radius outside any plane.
    bool IsSphereInFrustum(const CVector3f& center, f32 radius) const;
    /// Sphere against the cone around the view direction.
    bool IsSphereInViewCone(const CVector3f& center, f32 radius) const;
    /// Point between the near and far clips and inside the field of view of the current transform
    /// (bounds included).
    bool IsPointInView(const CVector3f& p) const;
    /// Cone from the apex along a unit direction, length long, with the given half angle.
    bool IsConeInFrustum(const CVector3f& apex, const CVector3f& direction, f32 length, f32 halfAngle) const;
    /// The same with the cosine and sine of the half angle.
    bool IsConeInFrustum(const CVector3f& apex, const CVector3f& direction, f32 length, f32 cosAngle,
                         f32 sinAngle) const;
    /// True when the point is in view; otherwise moves it into the view and returns false.
    bool ClampPointToView(CVector3f& p) const;

private:
    void BuildProjection();
    void UpdateFrustum(const CMatrix4f& transform);
    void PublishMatrices();
    void UpdateLodMagnification();

    CVector2f m_OrthoSize;
    i32 m_TileCount = 1;
    i32 m_TileX = 0;
    i32 m_TileY = 0;
    CMatrix4f m_PrevRenderTransform;
    CMatrix4f m_RenderTransform;
    CMatrix4f m_PrevTransform;
    CMatrix4f m_Transform;
    // Published for the renderer at the end of every update.
    CMatrix4f m_ProjectionF;
    CMatrix4f m_ViewProjectionF;
    CMatrix4f m_PrevProjectionF;
    CMatrix4f m_PrevViewF;
    CMatrix4f m_PrevViewProjectionF;
    CMatrix4f m_Projection;
    CMatrix4f m_View;
    CMatrix4f m_ViewProjection;
    CMatrix4f m_PrevProjection;
    CMatrix4f m_PrevView;
    CMatrix4f m_PrevViewProjection;
    SPlane m_FrustumPlanes[E_FRUSTUM_PLANE_COUNT];
    // Box-test data per plane: the normal's positive and non-positive parts and the negated distance.
    CVector3f m_PlanePositive[E_FRUSTUM_PLANE_COUNT];
    CVector3f m_PlaneNonPositive[E_FRUSTUM_PLANE_COUNT];
    f32 m_PlaneNegDistance[E_FRUSTUM_PLANE_COUNT];
    u8 m_PlaneSigns[E_FRUSTUM_PLANE_COUNT][3];
    u8 m_IsTiled : 1;
    u8 m_IsFrustumFrozen : 1;
    u8 m_IsOrthographic : 1;
    u8 m_IsViewFromTransform : 1;
    u8 m_IsProjectionDirty : 1;
    u8 m_IsRenderCamera : 1;
    CVector3f m_Position;
    CVector3f m_Forward;
    f32 m_ConeTangent = 0.0f;
    f32 m_ConeSecant = 1.0f;
    f32 m_PrevFov;
    f32 m_Fov;
    f32 m_LastUsedFov;
    f32 m_ProjectionScale;
    f32 m_LodMagnification = 1.0f;
    f32 m_NearClip = 0.01f;
    f32 m_FarClip = 40000.0f;
    f32 m_HorizontalTangent = 0.0f;
    f32 m_VerticalTangent = 0.0f;
    f32 m_Aspect = 1.0f;
    i32 m_Resolution[2] = {1, 1};
};
