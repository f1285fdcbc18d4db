// Terrain sampling grids: incremental budgeted sampling, one-cell scrolling and border fixes from the
// next coarser grid.
#include "game/worldservices/projecteffecttoterrain.h"

#include "components/console/debugmenu.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/timer.h"

CProjectEffectToTerrain* CProjectEffectToTerrain::Instance = nullptr;

namespace
{
const f32 GRID_SIZES[CProjectEffectToTerrain::GRID_COUNT] = {25.0f, 100.0f, 1000.0f};
} // namespace

CProjectEffectToTerrain::CProjectEffectToTerrain(ITerrainSampleSource* source, IProjectEffectHost* host,
                                                 SAllocator* allocator)
    : m_Source(source), m_Host(host), m_Allocator(allocator ? allocator : AllocatorGetDefault())
{
    for (u32 i = 0; i < GRID_COUNT; ++i)
    {
        m_Grids[i].m_Size = GRID_SIZES[i];
        m_Grids[i].m_Centre = CVector3f(FLT_MAX);
        m_Grids[i].m_Outermost = i == E_GRID_FAR;
    }
}

CProjectEffectToTerrain::~CProjectEffectToTerrain()
{
    Shutdown();
}

bool CProjectEffectToTerrain::Init(const Base::SAppSystemStartup*)
{
    u32 total = 0;
    for (SProjectGrid& grid : m_Grids)
    {
        grid.m_Bytes = grid.GetCellCount() * u32(sizeof(SProjectCell));
        grid.m_Spacing = grid.m_Size / f32(grid.m_Count - 1);
        grid.m_InverseSpacing = 1.0f / grid.m_Spacing;
        grid.m_TimeBudgetMs = 0.1f;
        total += grid.GetCellCount();
        if (grid.GetCellCount() > m_TempCells)
            m_TempCells = grid.GetCellCount();
    }
    m_AllCells = static_cast<SProjectCell*>(AllocatorAlloc(m_Allocator, u64(total) * sizeof(SProjectCell), 16));
    m_TempBuffer = static_cast<SProjectCell*>(AllocatorAlloc(m_Allocator, u64(m_TempCells) * sizeof(SProjectCell), 16));
    if (!m_AllCells || !m_TempBuffer)
    {
        Shutdown();
        return false;
    }
    for (u32 i = 0; i < total; ++i)
        new (&m_AllCells[i]) SProjectCell();
    u32 offset = 0;
    for (SProjectGrid& grid : m_Grids)
    {
        grid.m_Cells = m_AllCells + offset;
        offset += grid.GetCellCount();
    }
    if (CDebugMenu* menu = CDebugMenu::Instance)
    {
        for (const SDebugOption& option : DebugOptions())
            menu->AddBool(&(this->*option.m_Field), option.m_Path);
        m_Menu = menu;
    }
    return true;
}

const std::array<CProjectEffectToTerrain::SDebugOption, 4>& CProjectEffectToTerrain::DebugOptions()
{
    static const std::array<SDebugOption, 4> s_Options = {{
        {"Dev|Graphics|Effects|ProjectToTerrain|ForceDisableUpdate", &CProjectEffectToTerrain::m_ForceDisableUpdate},
        {"Dev|Graphics|Effects|ProjectToTerrain|ShowNormals", &CProjectEffectToTerrain::m_ShowNormals},
        {"Dev|Graphics|Effects|ProjectToTerrain|ShowStats", &CProjectEffectToTerrain::m_ShowStats},
        {"Dev|Graphics|Effects|ProjectToTerrain|ColorParticlesByGrid", &CProjectEffectToTerrain::m_ColorParticlesByGrid},
    }};
    return s_Options;
}

void CProjectEffectToTerrain::Shutdown()
{
    if (m_JobRunning)
        WaitForSampling();
    // The menu outlives this system: the options over its fields leave with it.
    if (m_Menu && m_Menu == CDebugMenu::Instance)
        for (const SDebugOption& option : DebugOptions())
            m_Menu->RemoveEntry(option.m_Path);
    m_Menu = nullptr;
    AllocatorFree(m_Allocator, m_AllCells);
    AllocatorFree(m_Allocator, m_TempBuffer);
    m_AllCells = nullptr;
    m_TempBuffer = nullptr;
    for (SProjectGrid& grid : m_Grids)
        grid.m_Cells = nullptr;
}

void CProjectEffectToTerrain::SamplingJob(void* data)
{
    static_cast<CProjectEffectToTerrain*>(data)->RunSampling();
}

void CProjectEffectToTerrain::UpdateRender(f32, const CVector3f& camera)
{
    m_Camera = camera;
    if (m_ShowStats && m_Host)
    {
        char text[512];
        FormatStats(text, sizeof(text));
        f32 y = 0.5f;
        for (char* line = text; line && *line;)
        {
            char* end = strchr(line, '\n');
            if (end)
                *end = 0;
            // The total time stands a little apart from the lines above it.
            if (strncmp(line, "Total update time", 17) == 0)
                y += 0.02f;
            m_Host->DrawText(0.01f, y, CVector4f(1.0f, 1.0f, 1.0f, 1.0f), line);
            y += 0.03f;
            line = end ? end + 1 : nullptr;
        }
    }
    if (m_ForceDisableUpdate || !m_AllCells)
        return;
    if (m_Host)
    {
        m_JobRunning = true;
        m_Host->StartJob(&SamplingJob, this);
    }
    else
        RunSampling();
}

void CProjectEffectToTerrain::WaitForSampling()
{
    if (m_JobRunning && m_Host)
        m_Host->WaitForJob();
    m_JobRunning = false;
    if (!m_ShowNormals || !m_Host || !m_AllCells)
        return;
    const f32 lengths[GRID_COUNT] = {0.5f, 1.0f, 2.0f};
    const CVector4f colours[GRID_COUNT] = {CVector4f(1, 0, 0, 1), CVector4f(0, 1, 0, 1), CVector4f(0, 0, 1, 1)};
    for (u32 g = 0; g < GRID_COUNT; ++g)
    {
        const SProjectGrid& grid = m_Grids[g];
        for (u32 row = 0; row < grid.m_Count; ++row)
            for (u32 column = 0; column < grid.m_Count; ++column)
            {
                const SProjectCell& cell = grid.Cell(column, row);
                const CVector3f at(grid.m_Origin[0] + f32(column) * grid.m_Spacing, cell.m_Height,
                                   grid.m_Origin[1] + f32(row) * grid.m_Spacing);
                m_Host->DrawLine(at, at + cell.m_Normal * lengths[g], colours[g]);
            }
    }
}

void CProjectEffectToTerrain::RunSampling()
{
    for (SProjectGrid& grid : m_Grids)
    {
        const u64 start = TimerGetTicks();
        UpdateGrid(grid);
        grid.m_LastSamplingUs = u32(TimerTicksToUs(TimerGetTicks() - start));
    }
    if (m_Grids[E_GRID_NEAR].IsComplete() && m_Grids[E_GRID_MID].IsComplete())
        FixBorder(m_Grids[E_GRID_NEAR], m_Grids[E_GRID_MID]);
    if (m_Grids[E_GRID_MID].IsComplete() && m_Grids[E_GRID_FAR].IsComplete())
        FixBorder(m_Grids[E_GRID_MID], m_Grids[E_GRID_FAR]);
}

void CProjectEffectToTerrain::PublishOrigin(SProjectGrid& grid)
{
    grid.m_Origin[0] = grid.m_Centre.x - grid.m_Size * 0.5f;
    grid.m_Origin[1] = grid.m_Centre.z - grid.m_Size * 0.5f;
}

void CProjectEffectToTerrain::UpdateGrid(SProjectGrid& grid)
{
    const f32 fx = std::trunc((m_Camera.x - grid.m_Centre.x) / grid.m_Spacing);
    const f32 fz = std::trunc((m_Camera.z - grid.m_Centre.z) / grid.m_Spacing);
    i32 dx = 0;
    i32 dz = 0;
    // A jump of more than one cell (or a position that is not a number) starts the grid over.
    if (!(std::fabs(fx) <= 1.0f) || !(std::fabs(fz) <= 1.0f))
    {
        grid.m_Centre = m_Camera;
        grid.m_Progress = 0;
    }
    else
    {
        dx = i32(fx);
        dz = i32(fz);
    }
    if (grid.IsComplete())
    {
        if (dx != 0 || dz != 0)
        {
            grid.m_Centre.x += f32(dx) * grid.m_Spacing;
            grid.m_Centre.z += f32(dz) * grid.m_Spacing;
            PublishOrigin(grid);
            if (!Scroll(grid, dx, dz))
                grid.m_Progress = 0;
        }
        return;
    }
    if (dx != 0 || dz != 0)
    {
        grid.m_Progress = 0;
        grid.m_Centre.x += f32(dx) * grid.m_Spacing;
        grid.m_Centre.z += f32(dz) * grid.m_Spacing;
    }
    u32 sampled = 0;
    const bool ok = SampleIncremental(grid, sampled);
    grid.m_Progress += sampled;
    if (grid.m_Progress > grid.GetCellCount())
        grid.m_Progress = grid.GetCellCount();
    if (!ok)
        grid.m_Progress = 0;
}

bool CProjectEffectToTerrain::SampleIncremental(SProjectGrid& grid, u32& sampled)
{
    const u32 cells = grid.GetCellCount();
    const u64 budget_us = u64(grid.m_TimeBudgetMs * 1000.0f);
    const u64 start = TimerGetTicks();
    bool ok = true;
    PublishOrigin(grid);
    u32 i = grid.m_NextCell % cells;
    while (sampled < cells && TimerTicksToUs(TimerGetTicks() - start) + 1 <= budget_us)
    {
        if (!SampleCell(grid, i % grid.m_Count, i / grid.m_Count))
        {
            ok = false;
            break;
        }
        ++sampled;
        i = (i + 1) % cells;
    }
    grid.m_NextCell = i;
    return ok;
}

bool CProjectEffectToTerrain::SampleCell(SProjectGrid& grid, u32 column, u32 row)
{
    const CVector3f position(grid.m_Centre.x - grid.m_Size * 0.5f + f32(column) * grid.m_Spacing, grid.m_Centre.y,
                             grid.m_Centre.z - grid.m_Size * 0.5f + f32(row) * grid.m_Spacing);
    f32 height = 0.0f;
    CVector3f normal(0.0f, 1.0f, 0.0f);
    m_Source->GetTerrainInfo(position, height, normal);
    const CVector4f colour = m_Source->GetTerrainColour(position);
    const f32 r = colour.x / 255.0f, g = colour.y / 255.0f, b = colour.z / 255.0f, a = colour.w / 255.0f;
    // Pure blue, opaque, is what the terrain answers while its data is not ready.
    if (r == 0.0f && g == 0.0f && b == 1.0f && a == 1.0f)
        return false;
    SProjectCell& cell = grid.Cell(column, row);
    cell.m_Normal = normal;
    cell.m_Height = height;
    cell.m_Colour[0] = 2.0f * r * r;
    cell.m_Colour[1] = 2.0f * g * g;
    cell.m_Colour[2] = 2.0f * b * b;
    cell.m_Colour[3] = a;
    return true;
}

bool CProjectEffectToTerrain::Scroll(SProjectGrid& grid, i32 dx, i32 dz)
{
    const u32 n = grid.m_Count;
    const u32 outer = grid.m_Outermost ? 0u : 1u;
    bool ok = true;
    if (dx != 0)
    {
        const u32 delta_x_size_to_move = n - 1;
        VD_ASSERT(delta_x_size_to_move <= m_TempCells);
        for (u32 row = 0; row < n; ++row)
        {
            SProjectCell* line = &grid.Cell(0, row);
            if (dx > 0)
            {
                memcpy(m_TempBuffer, line + 1, delta_x_size_to_move * sizeof(SProjectCell));
                memcpy(line, m_TempBuffer, delta_x_size_to_move * sizeof(SProjectCell));
            }
            else
            {
                memcpy(m_TempBuffer, line, delta_x_size_to_move * sizeof(SProjectCell));
                memcpy(line + 1, m_TempBuffer, delta_x_size_to_move * sizeof(SProjectCell));
            }
        }
        const u32 column = dx > 0 ? n - 1 - outer : outer;
        for (u32 row = 0; row < n && ok; ++row)
            ok = SampleCell(grid, column, row);
    }
    if (dz != 0 && ok)
    {
        const u32 size_to_move = (n - 1) * n;
        VD_ASSERT(size_to_move <= m_TempCells);
        if (dz > 0)
        {
            memcpy(m_TempBuffer, &grid.Cell(0, 1), size_to_move * sizeof(SProjectCell));
            memcpy(&grid.Cell(0, 0), m_TempBuffer, size_to_move * sizeof(SProjectCell));
        }
        else
        {
            memcpy(m_TempBuffer, &grid.Cell(0, 0), size_to_move * sizeof(SProjectCell));
            memcpy(&grid.Cell(0, 1), m_TempBuffer, size_to_move * sizeof(SProjectCell));
        }
        const u32 row = dz > 0 ? n - 1 - outer : outer;
        for (u32 column = 0; column < n && ok; ++column)
            ok = SampleCell(grid, column, row);
    }
    return ok;
}

void CProjectEffectToTerrain::FixBorder(SProjectGrid& inner, const SProjectGrid& coarse)
{
    const u32 n = inner.m_Count;
    const f32 last = f32(coarse.m_Count - 1);
    for (u32 row = 0; row < n; ++row)
        for (u32 column = 0; column < n; ++column)
        {
            if (row != 0 && row != n - 1 && column != 0 && column != n - 1)
                continue;
            const f32 x = inner.m_Origin[0] + f32(column) * inner.m_Spacing;
            const f32 z = inner.m_Origin[1] + f32(row) * inner.m_Spacing;
            f32 u = (x - coarse.m_Origin[0]) * coarse.m_InverseSpacing;
            f32 v = (z - coarse.m_Origin[1]) * coarse.m_InverseSpacing;
            u = !(u >= 0.0f) ? 0.0f : (u > last ? last : u);
            v = !(v >= 0.0f) ? 0.0f : (v > last ? last : v);
            const u32 u0 = u32(u), v0 = u32(v);
            const u32 u1 = u0 + 1 < coarse.m_Count ? u0 + 1 : u0;
            const u32 v1 = v0 + 1 < coarse.m_Count ? v0 + 1 : v0;
            const f32 fu = u - f32(u0), fv = v - f32(v0);
            const SProjectCell& c00 = coarse.Cell(u0, v0);
            const SProjectCell& c10 = coarse.Cell(u1, v0);
            const SProjectCell& c01 = coarse.Cell(u0, v1);
            const SProjectCell& c11 = coarse.Cell(u1, v1);
            const f32 w00 = (1 - fu) * (1 - fv), w10 = fu * (1 - fv), w01 = (1 - fu) * fv, w11 = fu * fv;
            SProjectCell& cell = inner.Cell(column, row);
            cell.m_Height = c00.m_Height * w00 + c10.m_Height * w10 + c01.m_Height * w01 + c11.m_Height * w11;
            cell.m_Normal = c00.m_Normal * w00 + c10.m_Normal * w10 + c01.m_Normal * w01 + c11.m_Normal * w11;
        }
}

void CProjectEffectToTerrain::FormatStats(char* out, u32 size) const
{
    static const char* const LINES[GRID_COUNT] = {"Near(%d): %.2f kbytes, %.3f ms\n", "Mid(%d): %.2f kbytes, %.3f ms\n",
                                                  "Far(%d): %.2f kbytes, %.3f ms\n"};
    u32 used = 0;
    auto append = [&](const char* format, auto... args) {
        if (used < size)
        {
            const i32 written = snprintf(out + used, size - used, format, args...);
            if (written > 0)
                used += u32(written);
        }
    };
    f32 total_kb = 0.0f;
    u32 total_us = 0;
    u32 progress = 0;
    u32 cells = 0;
    for (const SProjectGrid& grid : m_Grids)
    {
        total_kb += f32(grid.m_Bytes) / 1024.0f;
        total_us += grid.m_LastSamplingUs;
        progress += grid.m_Progress;
        cells += grid.GetCellCount();
    }
    const f32 temp_kb = f32(m_TempCells * sizeof(SProjectCell)) / 1024.0f;
    append("Memory usage total: %.2f kbytes\n", f64(total_kb + temp_kb));
    for (u32 g = 0; g < GRID_COUNT; ++g)
        append(LINES[g], i32(m_Grids[g].GetCellCount()), f64(m_Grids[g].m_Bytes) / 1024.0,
               f64(m_Grids[g].m_LastSamplingUs) / 1000.0);
    append("Temp buff size: %.2f kbytes\n", f64(temp_kb));
    append("Total update time: %.3f ms\n", f64(total_us) / 1000.0);
    f32 share = cells ? 100.0f * f32(progress) / f32(cells) : 0.0f;
    share = share < 0.0001f ? 0.0001f : (share > 100.0f ? 100.0f : share);
    append(share < 10.0f ? " %.1f%% of total sample points (%d) up to date." : "%.1f%% of total sample points (%d) up to date.",
           f64(share), i32(cells));
}
