// CRoadMeshManager: gathers the roads near the camera, builds one spline-road mesh per frame nearest
// first, fits road ends to the terrain with a per-frame ray budget, and keeps the meshes ordered by
// draw weight for submission. Camera, terrain and render submission come through IRoadMeshHost.
#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "game/roads/renderblocksplineroad.h"
#include "game/roads/road.h"

class CRoadManager;
struct SRoadGraphEdges;

/// What the mesh manager needs of the running game: the render camera, terrain rays and the render passes.
/// The name the spline-road render block type is registered under.
constexpr const char* SPLINE_ROAD_BLOCK_TYPE_NAME = "CRenderBlockTypeSplineRoad";

class IRoadMeshHost
{
public:
    virtual ~IRoadMeshHost() = default;
    /// False while there is no terrain system; the mesh manager then does nothing.
    virtual bool HasTerrain() const = 0;
    virtual CVector3f GetCameraPosition() const = 0;
    /// Casts a ray straight down from `from` over `length` metres; true and the hit height on a hit.
    virtual bool CastTerrainRay(const CVector3f& from, f32 length, f32& out_height) = 0;
    /// Whether a box is inside the render camera's frustum.
    virtual bool IsBoxVisible(const CAabb& box) const = 0;
    virtual void SubmitToLayersPass(NGraphicsEngine::CRenderBlockSplineRoad& block) = 0;
    virtual void SubmitToStencilPass(NGraphicsEngine::CRenderBlockSplineRoad& block) = 0;
    /// Takes a block that left the lists; the renderer frees it once no frame in flight draws it.
    virtual void DeferredDelete(std::unique_ptr<NGraphicsEngine::CRenderBlockSplineRoad> block) = 0;
    /// The loaded road graph of type 0, whose junctions lower the draw weight of misaligned roads; null
    /// while none is loaded.
    virtual const SRoadGraphEdges* GetRoadGraph() const { return nullptr; }
};

/// One road visual configuration ("road_%d" of the rendering settings); textures are kept as name hashes.
struct SRoadVisualConfig
{
    static constexpr u32 NO_TEXTURE = 0xDEADBEEF;
    u32 m_DiffuseTextures[4] = {NO_TEXTURE, NO_TEXTURE, NO_TEXTURE, NO_TEXTURE};
    u32 m_NormalTextures[4] = {NO_TEXTURE, NO_TEXTURE, NO_TEXTURE, NO_TEXTURE};
    u32 m_AtlasTexture = NO_TEXTURE;
    u32 m_DetailTexture = NO_TEXTURE;
    u32 m_MarkingTexture = NO_TEXTURE;
    u32 m_ExtraTexture = NO_TEXTURE;
    f32 m_ValueA = 0.0f;
    f32 m_FadeStart = 0.0f;
    f32 m_FadeLength = 0.0f;
    f32 m_WidthTiling[4] = {};
    f32 m_LengthTiling[4] = {};
    f32 m_NormalWidthTiling[4] = {};
    f32 m_NormalLengthTileRatio[4] = {};
    f32 m_MaskAmount[4] = {};
    f32 m_Influence[4] = {};
    f32 m_GradientInfluence[4] = {};
    f32 m_AlphaInfluence = 4.0f;
    i32 m_MarkingsLaneCount = 2;
    f32 m_MarkingsEdgePadding = 0.02f;
    f32 m_MarkingsLineWidth = 0.05f;
    i32 m_MarkingsIndexCount = 8;
    i32 m_MarkingsCenterIndex = 1;
    i32 m_MarkingsLaneIndex = 2;
    i32 m_MarkingsEdgeIndex = 3;
    f32 m_BlendMode[4] = {};
    f32 m_UvMode[4] = {};
    f32 m_Gloss[4] = {};
    f32 m_AlphaBlend[4] = {};
    f32 m_ValueB = 1.0f;
    f32 m_ValueC = 1.0f;
    i32 m_ValueD = 0;
    i32 m_RenderLayer = 0;
    u8 m_ShaderType = 0;
    /// As read from the file; the block clamps it to its four layers.
    u32 m_LayerCount = 0;
};

/// Terrain heights sampled along one segment for one cross-section vertex, refined by halving.
struct SRoadHeightList
{
    std::vector<f32> m_Samples = std::vector<f32>(1, 0.0f);
    f32 m_Step = 2.0f;
    i32 m_TimeIndex = 0;

    f32 GetNextSampleTime() const { return f32(m_TimeIndex) * m_Step; }
    /// Stores a height at GetNextSampleTime (any other time is reported and ignored) and moves on.
    void Insert(f32 t, f32 height);
    /// Linear interpolation of the samples at t in [0, 1].
    f32 GetHeight(f32 t) const;
};

/// Cached end heights of one road end: one list per cross-section vertex.
struct SRayCastCacheNode
{
    static constexpr u32 MAX_VERTICES = 6;
    SRoadHeightList m_Lists[MAX_VERTICES];
};

struct SRoadMeshEntry
{
    std::unique_ptr<NGraphicsEngine::CRenderBlockSplineRoad> m_Block;
    std::shared_ptr<CRoad> m_Road;
    i32 m_DrawWeight = 0;
    f32 m_DistanceSq = 0.0f;
};

struct SPendingRoadMesh
{
    std::unique_ptr<NGraphicsEngine::CRenderBlockSplineRoad> m_Block;
    std::shared_ptr<CRoad> m_Road;
    f32 m_WeightBase = 0.0f;
    i32 m_StartJunctions = 0;
    i32 m_EndJunctions = 0;
    f32 m_DistanceSq = 0.0f;
};

class CRoadMeshManager
{
public:
    static constexpr u32 ROADS_PER_FRAME = 1;
    static constexpr u32 RAYS_PER_FRAME = 4;

    CRoadMeshManager(CRoadManager& roads, IRoadMeshHost* host);
    ~CRoadMeshManager();

    /// Loads "settings/road_rendering.bin"; false when it cannot be read or has the wrong version.
    bool InitializeSystem();
    /// Registers the road console variables with the process-wide console (when there is one).
    void RegisterConsoleVariables();
    /// Reads the rendering settings from a loaded container; `file_name` names it in errors.
    bool LoadSettings(const SRuntimeContainerInstance* root, const char* file_name);
    void Shutdown();

    /// Terrain rays, then a gather or the generation of one road.
    void Update();
    /// Submits the visible meshes and releases the meshes retired a frame ago.
    void Render();
    /// Queues a road to be generated next.
    void QueueRoad(const std::shared_ptr<CRoad>& road);
    void RequestRegather() { m_ForceRegather = true; }
    i32 GetDrawWeight(const SPendingRoadMesh& entry) const;
    /// Counts one more misaligned junction (or one less for a road that continues it) at the start
    /// (counter 0) or end (counter 1) of a pending mesh, against the neighbour road `road` that meets it
    /// there with its start (`at_start`) or end. Nothing happens when the neighbour is not registered.
    void MarkJunctionNeighbour(SPendingRoadMesh& pending, SObjectID road, bool at_start, u32 counter) const;

    /// Builds the vertex rows and batches of one road into a block.
    void GenerateRoad(const CRoad& road, f32 max_distance, NGraphicsEngine::CRenderBlockSplineRoad& block);

    const std::vector<SRoadMeshEntry>& GetGenerated() const { return m_Generated; }
    size_t GetToGenerateCount() const { return m_ToGenerate.size(); }
    size_t GetRayRequestCount() const { return m_RayRequests.size(); }
    const std::vector<SRoadVisualConfig>& GetConfigs() const { return m_Configs; }
    const SRoadVisualConfig& GetConfig(i32 visual_type) const;
    f32 GetMaxDistance() const { return m_MaxDistance; }
    SRayCastCacheNode* FindHeightCache(SObjectID id, bool at_end);

    /// The two render passes the meshes go to (0 until InitializeSystem made them).
    u32 GetLayersPass() const { return m_LayersPass; }
    u32 GetStencilPass() const { return m_StencilPass; }

    // Console variables.
    bool m_MeshRender = true;
    bool m_RenderInvalidAsPink = false;
    bool m_DrawControlPoints = false;
    bool m_ShowSortWeights = false;
    i32 m_DrawCpDistance = 3;

private:
    struct SToGenerate
    {
        std::shared_ptr<CRoad> m_Road;
        f32 m_DistanceSq = 0.0f;
    };
    struct SRayRequest
    {
        std::shared_ptr<CRoad> m_Road;
        i32 m_Segment = 0;
        bool m_AtEnd = false;
    };
    struct SIdHash
    {
        size_t operator()(u64 key) const;
    };
    typedef std::unordered_map<u64, SRayCastCacheNode, SIdHash> THeightCache;

    void Gather(const CVector3f& camera);
    void GenerateOne(const SToGenerate& entry);
    void Finalise();
    void MarkJunctions(SPendingRoadMesh& pending, const SRoadGraphEdges& graph) const;
    void DrawDebugViews(const CVector3f& camera) const;
    void DrawControlPoints(const CRoad& road) const;
    void ProcessTerrainRays(const CVector3f& camera);
    SRayCastCacheNode& GetHeightCache(SObjectID id, bool at_end);
    void Release(std::unique_ptr<NGraphicsEngine::CRenderBlockSplineRoad> block);

    CRoadManager& m_RoadManager;
    IRoadMeshHost* m_Host;
    u32 m_LayersPass = 0;
    u32 m_StencilPass = 0;
    u32 m_GlobalTexture = SRoadVisualConfig::NO_TEXTURE;
    std::vector<SRoadVisualConfig> m_Configs;
    std::vector<SToGenerate> m_ToGenerate;
    std::vector<SPendingRoadMesh> m_Pending;
    std::vector<SRoadMeshEntry> m_Generated;
    std::vector<SRoadMeshEntry> m_Retired[2];
    u32 m_RetiredIndex = 0;
    THeightCache m_HeightCaches[2];
    std::deque<SRayRequest> m_RayRequests;
    CVector3f m_LastGatherPosition;
    bool m_Gathered = false;
    bool m_ForceRegather = false;
    f32 m_MaxDistance = 1650.0f;
};
