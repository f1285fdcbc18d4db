// Vegetation interaction: a camera-centred square area into which game code draws interaction volumes
// each frame, timed shockwave volumes, and the delayed deletion of volumes the renderer may still see.
#pragma once

#include <atomic>

#include "components/appsystem/appsystem.h"
#include "engine/math/matrix.h"
#include "libs/corelibs/base/allocator.h"

/// Shapes of interaction volumes (indexes of the volume shape textures).
enum EVegInteractionShape : u8
{
    E_VEG_INTERACTION_BOX = 0,
    E_VEG_INTERACTION_SPHERE = 1,
    E_VEG_INTERACTION_SHOCKWAVE = 2,
};

/// One interaction volume: the render block's per-frame parameters and the volume's flags.
struct alignas(16) SVegInteractionVolume
{
    CMatrix4f m_Transform;
    CVector3f m_Scale = CVector3f(1.0f);
    f32 m_Strength = 0.0f;
    u8 m_PendingDelete = 0;
    u8 m_New = 1;
    u8 m_Shape = E_VEG_INTERACTION_BOX;
};

/// The render side of the vegetation interaction: passes, render blocks and the vegetation system.
/// The graphics engine installs the real one; tests use a fake.
class IVegetationInteractionRenderer
{
public:
    virtual ~IVegetationInteractionRenderer() = default;
    /// Vendor id of the graphics adapter.
    virtual u32 GetAdapterVendorId() const = 0;
    /// Position of the camera manager's current camera.
    virtual CVector3f GetCameraPosition() const = 0;
    /// Adds the base volume block to this frame's interaction pass.
    virtual void AddBaseVolume() = 0;
    /// Adds a volume's block to this frame's interaction pass.
    virtual void AddVolume(const SVegInteractionVolume& volume) = 0;
    /// Publishes the area's centre and size to the volume blocks and the vegetation system.
    virtual void PublishArea(const CVector3f& centre, f32 size) = 0;
    /// Shifts the texture contents by (x, z) texture units in this frame's re-center pass.
    virtual void RecenterTextures(f32 shift_x, f32 shift_z) = 0;
    /// Releases a volume's device resources before it is freed.
    virtual void ReleaseVolume(SVegInteractionVolume& volume) = 0;
    /// Makes the two render-block types, the four N x N interaction textures and the interaction and
    /// re-center passes (initialisation); a renderer without a device makes nothing.
    virtual void CreateResources(u32 /*resolution*/) {}
};

class CVegetationInteraction : public Base::IAppSystem
{
public:
    static constexpr u32 MAX_TIMED_VOLUMES = 32;
    static constexpr u32 DELETE_BUFFER_SIZE = 512;
    static constexpr u32 DELETE_SLOTS = 4;
    static constexpr u32 TEXTURE_RESOLUTION = 512;
    static constexpr u32 TEXTURE_RESOLUTION_LOW = 256;
    static constexpr u32 LOW_RESOLUTION_VENDOR = 0x8086;

    /// Timed volume record.
    struct STimedVolume
    {
        f32 m_StartRadius, m_EndRadius, m_StartHeight, m_EndHeight;
        f32 m_Duration, m_Strength, m_Power, m_Elapsed;
        f32 m_PreviousRadius, m_CurrentRadius, m_PreviousHeight, m_CurrentHeight;
        CMatrix4f m_Transform;
        SVegInteractionVolume* m_Volume;
    };

    /// `allocator` null takes the default allocator.
    CVegetationInteraction(IVegetationInteractionRenderer* renderer, SAllocator* allocator);
    ~CVegetationInteraction() override;
    CVegetationInteraction(const CVegetationInteraction&) = delete;
    CVegetationInteraction& operator=(const CVegetationInteraction&) = delete;

    static CVegetationInteraction* Instance;

    const char* GetName() const override { return "CVegetationInteraction"; }
    /// Chooses the texture resolution from the adapter.
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Deletes every timed volume and flushes the delete ring.
    void Shutdown() override;

    /// A new volume (shape box, strength 0), or null when no memory came back.
    SVegInteractionVolume* CreateVolume();
    /// Adds the volume to this frame's interaction pass unless it is pending delete; clears its new flag.
    void SubmitVolume(SVegInteractionVolume* volume);
    /// Destroys the volume four render updates later; null is ignored. Any thread.
    void DelayDelete(SVegInteractionVolume* volume);
    /// Starts a timed shockwave volume; nothing when 32 run already or no volume could be made.
    void AddInteraction(const CVector3f& position, f32 start_radius, f32 end_radius, f32 start_height,
                        f32 end_height, f32 duration, f32 strength, f32 power);
    /// Advances the timed volumes by `dt` seconds and removes those that ended.
    void Update(f32 dt);
    /// Frees the ring slot entered, recentres on the camera and submits the volumes, interpolated by `alpha`.
    void UpdateRender(f32 alpha);

    const CVector3f& GetCentre() const { return m_Centre; }
    f32 GetAreaSize() const { return m_AreaSize; }
    u32 GetResolution() const { return m_Resolution; }
    u32 GetTimedVolumeCount() const { return m_TimedCount; }
    const STimedVolume& GetTimedVolume(u32 index) const { return m_Timed[index]; }

private:
    void DestroyVolume(SVegInteractionVolume* volume);
    void FlushSlot(u32 slot);
    void Recenter();

    IVegetationInteractionRenderer* m_Renderer;
    SAllocator* m_Allocator;
    CVector3f m_Centre;
    STimedVolume* m_Timed = nullptr;
    u32 m_TimedCount = 0;
    f32 m_AreaSize = 512.0f / 3.0f;
    u32 m_Resolution = TEXTURE_RESOLUTION;
    std::atomic<u32> m_DeleteCounts[DELETE_SLOTS];
    SVegInteractionVolume* m_DeleteSlots[DELETE_SLOTS][DELETE_BUFFER_SIZE];
    u32 m_DeleteSlot = 0;
};
