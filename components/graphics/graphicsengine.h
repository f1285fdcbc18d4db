// Stands in for the graphics engine until the renderer is built: a null engine that never does a full
// render, a camera manager with one settable camera, an empty light list, the post-effect parameter
// array, the render-block type table and handles for textures and passes.
#pragma once

#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "engine/camera/camera.h"
#include "libs/corelibs/base/types.h"

namespace NGraphicsEngine
{
/// Handle of a texture or a pass: 0 names nothing.
typedef u32 HTexture;
typedef u32 HRenderPass;

/// Names handed out as handles; nothing is ever drawn with them.
class CHandleTable
{
public:
    /// The handle of `name`, made on first use; 0 for a null or empty name.
    u32 Acquire(const char* name);
    /// The handle of `name` when made already, else 0.
    u32 Find(const char* name) const;
    /// The name of a handle, or null for 0 or an unknown handle.
    const char* GetName(u32 handle) const;
    u32 GetCount() const { return static_cast<u32>(m_Names.size()); }

private:
    std::vector<std::string> m_Names;
};

/// One row of the render-block type table.
struct SRenderBlockType
{
    const char* m_Name = nullptr; ///< a literal; null marks an empty row
    bool m_Enabled = true;
};

/// A display mode: back-buffer size, fullscreen flag and refresh rate.
struct SDisplayMode
{
    i32 m_Width = 1280;
    i32 m_Height = 720;
    i32 m_Fullscreen = 0;
    i32 m_RefreshRate = 60;
};

/// The last screenshot asked for.
struct SScreenshotRequest
{
    std::string m_File;
    i32 m_Width = 0;
    i32 m_Height = 0;
    i32 m_Factor = 0;
};

/// The null graphics engine: a frame counter and the flags the game reads; no full render ever runs.
class CGraphicsEngine : public Base::IAppSystem, public Base::CSingle<CGraphicsEngine>
{
public:
    static constexpr u32 RENDER_BLOCK_TYPE_COUNT = 128;

    const char* GetName() const override { return "CGraphicsEngine"; }
    bool Init(const Base::SAppSystemStartup* params) override;

    /// Always false: callers skip work that needs a real frame.
    bool IsFullRender() const { return false; }
    /// Counts one frame and applies a pending mode change; nothing is drawn.
    void RenderFrame();
    u64 GetFrameCounter() const { return m_FrameCounter; }

    /// 0 shows the arrow, -1 hides the cursor; types above 3 assert and are ignored.
    void SetCursorType(i32 type);
    i32 GetCursorType() const { return m_CursorType; }
    void SetShadowsOff(bool off) { m_ShadowsOff = off; }
    bool GetShadowsOff() const { return m_ShadowsOff; }
    void SetTimeOfDay(f32 hours) { m_TimeOfDay = hours; }
    f32 GetTimeOfDay() const { return m_TimeOfDay; }

    /// Registers a type in the first empty row; returns its index, or -1 when the table is full.
    i32 RegisterRenderBlockType(const char* name);
    /// The row at `index`, or null past the table or for an empty row.
    SRenderBlockType* GetRenderBlockType(u32 index);
    /// The index of a registered type by name, or -1.
    i32 FindRenderBlockType(const char* name) const;

    /// Returns at once: there is no draw thread.
    void WaitForDrawThread() {}
    /// Asks for a mode change applied at the next frame; a negative value keeps that setting. False, and
    /// nothing changes, while another change is pending.
    bool ChangeMode(i32 width, i32 height, i32 fullscreen, i32 refresh_rate, bool force);
    bool IsModeChangePending() const { return m_ModePending; }
    const SDisplayMode& GetDisplayMode() const { return m_Mode; }
    bool GetVSync() const { return m_VSync; }
    void SetVSync(bool on) { m_VSync = on; }
    void SetGammaOverride(bool on, f32 gamma);
    bool IsGammaOverridden() const { return m_GammaOverride; }
    f32 GetGamma() const { return m_Gamma; }
    /// Inverts the force-30-frames flag and schedules a display reset with the current mode.
    void ToggleForce30FPS();
    bool IsForce30FPS() const { return m_Force30FPS; }
    /// Records the request (width -1: the back-buffer width; height -1: the height that keeps the
    /// back buffer's aspect at that width) and logs "Take Screenshot: %dx%d".
    void TakeScreenshot(const char* file, i32 width, i32 height, i32 factor);
    const SScreenshotRequest& GetLastScreenshot() const { return m_LastScreenshot; }

    HTexture CreateTexture(const char* name) { return m_Textures.Acquire(name); }
    const CHandleTable& GetTextures() const { return m_Textures; }
    HRenderPass RegisterPass(const char* name) { return m_Passes.Acquire(name); }
    const CHandleTable& GetPasses() const { return m_Passes; }

private:
    u64 m_FrameCounter = 0;
    i32 m_CursorType = 0;
    bool m_ShadowsOff = false;
    f32 m_TimeOfDay = 12.0f;
    SDisplayMode m_Mode;
    SDisplayMode m_PendingMode;
    bool m_ModePending = false;
    bool m_VSync = true;
    bool m_GammaOverride = false;
    f32 m_Gamma = 1.0f;
    bool m_Force30FPS = false;
    SScreenshotRequest m_LastScreenshot;
    SRenderBlockType m_BlockTypes[RENDER_BLOCK_TYPE_COUNT];
    CHandleTable m_Textures;
    CHandleTable m_Passes;
};

/// The camera manager: one current camera. Its own view camera is current from initialisation on, so
/// the game always has a view to centre the world on; the game may make another camera current.
class CCameraManager : public Base::IAppSystem, public Base::CSingle<CCameraManager>
{
public:
    const char* GetName() const override { return "CCameraManager"; }
    bool Init(const Base::SAppSystemStartup*) override
    {
        m_Current = &m_ViewCamera;
        return true;
    }

    /// Makes `camera` (may be null, not owned) the current camera.
    void SetCurrentCamera(CCamera* camera) { m_Current = camera; }
    /// The current camera, or null (none before initialisation).
    CCamera* GetCurrentCamera() const { return m_Current; }
    /// The manager's own camera.
    CCamera& GetViewCamera() { return m_ViewCamera; }
    /// The per-frame step with the camera step time: the cameras here have no transitions to advance.
    void Update(f32) {}

private:
    CCamera m_ViewCamera;
    CCamera* m_Current = nullptr;
};

/// The light manager: a light list that stays empty.
class CLightManager : public Base::CSingle<CLightManager>
{
public:
    /// No lights exist: always null.
    void* CreatePointLight(const void* settings);
    void* CreateSpotLight(const void* settings, u32, u32);
    /// Null does nothing.
    void RemoveLight(void* light);
    u32 GetLightCount() const { return 0; }
    void SetLightMultiplier(f32 value) { m_Multiplier = value; }
    f32 GetLightMultiplier() const { return m_Multiplier; }
    /// The render-time step (render step, frame fraction, shadow-cascade setting) and the loading
    /// states' per-frame step: no lights to update.
    void UpdateRender(f32, f32, u32) {}
    void Update(f32) {}

private:
    f32 m_Multiplier = 1.0f;
};

/// The post-effect parameters: values by index, set with a blend weight.
class CPostEffectsManager : public Base::CSingle<CPostEffectsManager>
{
public:
    static constexpr u32 PARAMETER_COUNT = 256;

    /// Blends the stored value toward `value` by `weight` (clamped to [0, 1]); an index past the array
    /// is ignored.
    void SetParameter(u32 index, f32 value, f32 weight);
    /// The value at `index`, 0 past the array.
    f32 GetParameter(u32 index) const;
    /// The debug-menu tweak step and the per-frame update: nothing blends over time here.
    void UpdateDebugTweaks() {}
    void Update() {}

private:
    f32 m_Parameters[PARAMETER_COUNT] = {};
};

/// Puts the stand-ins' creators in for "CGraphicsEngine" and "CCameraManager".
void GraphicsRegisterSystems();
} // namespace NGraphicsEngine
