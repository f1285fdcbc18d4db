// Terrain sampling for effects projected onto the ground: three nested camera-following grids (near, mid,
// far) of terrain height, normal and colour, sampled incrementally under a time budget.
#pragma once

#include "components/appsystem/appsystem.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/allocator.h"
#include <array>

/// Where the samples come from: the terrain system. Tests use a fake.
class CDebugMenu;

class ITerrainSampleSource
{
public:
    virtual ~ITerrainSampleSource() = default;
    /// Height and normal of the terrain at the position's x and z.
    virtual void GetTerrainInfo(const CVector3f& position, f32& height, CVector3f& normal) = 0;
    /// Ground colour at the position, each channel 0 to 255.
    virtual CVector4f GetTerrainColour(const CVector3f& position) = 0;
};

/// Runs the sampling job on a worker and waits for it, and draws the debug views. Null members of the
/// host run the job inline and draw nothing.
class IProjectEffectHost
{
public:
    virtual ~IProjectEffectHost() = default;
    /// Starts `job(data)` on a worker.
    virtual void StartJob(void (*job)(void* data), void* data) = 0;
    /// Waits until the job started last has finished.
    virtual void WaitForJob() = 0;
    virtual void DrawLine(const CVector3f& from, const CVector3f& to, const CVector4f& colour) = 0;
    virtual void DrawText(f32 x, f32 y, const CVector4f& colour, const char* text) = 0;
};

/// One sample of the terrain (32 bytes).
struct SProjectCell
{
    CVector3f m_Normal = CVector3f(0.0f, 1.0f, 0.0f);
    f32 m_Height = 0.0f;
    f32 m_Colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
static_assert(sizeof(SProjectCell) == 32, "a terrain sample is 32 bytes");

/// One camera-following grid; the effect simulation reads these directly.
struct SProjectGrid
{
    f32 m_Size = 0.0f;
    u32 m_Count = 26;
    u32 m_Bytes = 0;
    f32 m_Spacing = 0.0f;
    f32 m_InverseSpacing = 0.0f;
    /// x and z of the first sample.
    f32 m_Origin[2] = {0.0f, 0.0f};
    CVector3f m_Centre;
    /// Cells sampled since the last reset; complete at count².
    u32 m_Progress = 0;
    u32 m_NextCell = 0;
    f32 m_TimeBudgetMs = 0.1f;
    u32 m_LastSamplingUs = 0;
    bool m_Outermost = false;
    SProjectCell* m_Cells = nullptr;

    u32 GetCellCount() const { return m_Count * m_Count; }
    bool IsComplete() const { return m_Progress == GetCellCount(); }
    SProjectCell& Cell(u32 column, u32 row) { return m_Cells[row * m_Count + column]; }
    const SProjectCell& Cell(u32 column, u32 row) const { return m_Cells[row * m_Count + column]; }
};

class CProjectEffectToTerrain : public Base::IAppSystem
{
public:
    enum EGrid : u32
    {
        E_GRID_NEAR = 0,
        E_GRID_MID = 1,
        E_GRID_FAR = 2,
        GRID_COUNT = 3,
    };

    /// `host` null runs the job inline; `allocator` null takes the default allocator.
    CProjectEffectToTerrain(ITerrainSampleSource* source, IProjectEffectHost* host, SAllocator* allocator);
    ~CProjectEffectToTerrain() override;
    CProjectEffectToTerrain(const CProjectEffectToTerrain&) = delete;
    CProjectEffectToTerrain& operator=(const CProjectEffectToTerrain&) = delete;

    static CProjectEffectToTerrain* Instance;

    const char* GetName() const override { return "CProjectEffectToTerrain"; }
    /// Sizes the grids, allocates the cells (fresh values) and the temporary buffer; false without memory.
    bool Init(const Base::SAppSystemStartup* params) override;
    /// Frees the cells and the temporary buffer.
    void Shutdown() override;

    /// Stores the camera position, draws the statistics when asked and starts the sampling job.
    void UpdateRender(f32 alpha, const CVector3f& camera);
    /// Waits for the sampling job and draws the sampled normals when asked.
    void WaitForSampling();
    /// The sampling job body: updates the three grids and fixes the inner borders.
    void RunSampling();

    SProjectGrid& GetGrid(u32 index) { return m_Grids[index]; }
    const SProjectGrid& GetGrid(u32 index) const { return m_Grids[index]; }
    /// Writes the statistics lines into `out` (joined by line feeds).
    void FormatStats(char* out, u32 size) const;

    // Debug options.
    /// One debug-menu option over a switch of this system.
    struct SDebugOption
    {
        const char* m_Path;
        bool CProjectEffectToTerrain::*m_Field;
    };
    /// The four options "Dev|Graphics|Effects|ProjectToTerrain|..." that initialising registers.
    static const std::array<SDebugOption, 4>& DebugOptions();
    bool m_ForceDisableUpdate = false;
    bool m_ShowNormals = false;
    bool m_ShowStats = false;
    bool m_ColorParticlesByGrid = false;

private:
    static void SamplingJob(void* data);
    void UpdateGrid(SProjectGrid& grid);
    /// Samples from the grid's next cell under its budget; false when the terrain was not ready.
    bool SampleIncremental(SProjectGrid& grid, u32& sampled);
    bool SampleCell(SProjectGrid& grid, u32 column, u32 row);
    bool Scroll(SProjectGrid& grid, i32 dx, i32 dz);
    void PublishOrigin(SProjectGrid& grid);
    void FixBorder(SProjectGrid& inner, const SProjectGrid& coarse);

    ITerrainSampleSource* m_Source;
    IProjectEffectHost* m_Host;
    SAllocator* m_Allocator;
    CDebugMenu* m_Menu = nullptr;
    CVector3f m_Camera;
    SProjectGrid m_Grids[GRID_COUNT];
    SProjectCell* m_AllCells = nullptr;
    SProjectCell* m_TempBuffer = nullptr;
    u32 m_TempCells = 0;
    bool m_JobRunning = false;
};
