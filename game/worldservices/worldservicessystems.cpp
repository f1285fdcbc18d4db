// Creators of the world services for the game system manager. The systems that need a terrain or a
// renderer get the headless ones the program has: the flat ground plane y = 0 (the one the physics
// world collides with) and a renderer that follows the current camera and draws nothing.
#include "game/worldservices/worldservicessystems.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "components/graphics/graphicsengine.h"
#include "game/worldservices/multiplayerpoi.h"
#include "game/worldservices/projecteffecttoterrain.h"
#include "game/worldservices/vegetationinteraction.h"
#include "game/worldservices/worldtime.h"

namespace
{
/// The ground as the headless world has it: the plane y = 0, facing up, one neutral colour.
class CFlatGroundSource : public ITerrainSampleSource
{
public:
    void GetTerrainInfo(const CVector3f&, f32& height, CVector3f& normal) override
    {
        height = 0.0f;
        normal = CVector3f(0.0f, 1.0f, 0.0f);
    }
    /// Grey that the sampler's 2 x c² mapping turns into colour 1.0, opaque.
    CVector4f GetTerrainColour(const CVector3f&) override { return CVector4f(180.3f, 180.3f, 180.3f, 255.0f); }
};

struct SFlatGroundHolder
{
    CFlatGroundSource m_Ground;
};

/// Terrain sampling over the flat ground, its job run inline.
class CProjectEffectToTerrainSystem : private SFlatGroundHolder, public CProjectEffectToTerrain
{
public:
    CProjectEffectToTerrainSystem() : CProjectEffectToTerrain(&m_Ground, nullptr, nullptr) {}
};

/// Vegetation interaction without a graphics device: the area follows the camera manager's current
/// camera; volumes and texture passes have nowhere to go.
class CHeadlessVegetationRenderer : public IVegetationInteractionRenderer
{
public:
    u32 GetAdapterVendorId() const override { return 0; }
    CVector3f GetCameraPosition() const override
    {
        const NGraphicsEngine::CCameraManager* cameras = NGraphicsEngine::CCameraManager::Instance;
        const CCamera* camera = cameras ? cameras->GetCurrentCamera() : nullptr;
        return camera ? camera->GetPosition() : CVector3f(0.0f);
    }
    void AddBaseVolume() override {}
    void AddVolume(const SVegInteractionVolume&) override {}
    void PublishArea(const CVector3f&, f32) override {}
    void RecenterTextures(f32, f32) override {}
    void ReleaseVolume(SVegInteractionVolume&) override {}
    /// The null engine hands out names: the block types, the interaction textures and the volume shapes
    /// exist by name; nothing is drawn into them (the passes, which have no names, wait for the renderer).
    void CreateResources(u32) override
    {
        NGraphicsEngine::CGraphicsEngine* graphics = NGraphicsEngine::CGraphicsEngine::Instance;
        if (!graphics)
            return;
        for (const char* type : {"CRenderBlockTypeVegInteractionVolume", "CRenderBlockTypeVegIntReCenter"})
            if (graphics->FindRenderBlockType(type) < 0)
                graphics->RegisterRenderBlockType(type);
        for (u32 i = 0; i < 4; ++i)
            graphics->CreateTexture("vegetation_interaction_texture");
        for (const char* shape : {"textures/system/veg_int_box.ddsc", "textures/system/veg_int_sphere.ddsc",
                                  "textures/system/veg_int_shockwave.ddsc"})
            graphics->CreateTexture(shape);
    }
};

struct SHeadlessVegetationRendererHolder
{
    CHeadlessVegetationRenderer m_HeadlessRenderer;
};

class CVegetationInteractionSystem : private SHeadlessVegetationRendererHolder, public CVegetationInteraction
{
public:
    CVegetationInteractionSystem() : CVegetationInteraction(&m_HeadlessRenderer, nullptr) {}
};
} // namespace

void WorldServicesRegisterSystems()
{
    GameSystemSetCreatorFactory("CWorldTime", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CWorldTime>(name);
    });
    GameSystemSetCreatorFactory("CProjectEffectToTerrain", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CProjectEffectToTerrainSystem, CProjectEffectToTerrain>(name);
    });
    GameSystemSetCreatorFactory("CVegetationInteraction", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CVegetationInteractionSystem, CVegetationInteraction>(name);
    });
    GameSystemSetCreatorFactory("CMultiplayerPOIManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CMultiplayerPOIManager>(name);
    });
}
