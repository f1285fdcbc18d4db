// The debug plotters: ring buffers of samples drawn as line graphs through the debug-drawing front.
#include "game/debugpages/historyplotter.h"

#include <algorithm>

#include "components/devtools/debugdraw.h"
#include "libs/corelibs/base/assert.h"

namespace
{
void DrawLine2D(const CVector2f& from, const CVector2f& to, const CVector4f& colour)
{
    if (g_DebugRenderer)
        g_DebugRenderer->DrawLine2D(from, to, colour, colour);
}
} // namespace

CHistoryPlotter::CHistoryPlotter() = default;

CHistoryPlotter::CHistoryPlotter(i32 count, f32 minimum, f32 maximum, const CVector4f& colour)
{
    Init(count, minimum, maximum, colour);
    m_HorizontalStretch = 3.0f;
}

CHistoryPlotter::~CHistoryPlotter()
{
    delete[] m_Buffer;
}

void CHistoryPlotter::Init(i32 count, f32 minimum, f32 maximum, const CVector4f& colour)
{
    VD_ASSERT_TEXT(m_Buffer == nullptr, "m_Buffer == 0x0");
    if (m_Buffer)
        return;
    m_Minimum = minimum;
    m_Maximum = maximum;
    m_WriteIndex = 0;
    m_Count = count;
    m_Colour = colour;
    // A ring needs at least one slot; without one the plotter stays empty and draws nothing.
    if (count >= 1)
        m_Buffer = new f32[static_cast<u32>(count)];
    m_Left = 0.45f;
    m_Bottom = 0.95f;
    m_Width = 0.5f;
    m_Height = 0.5f;
    m_Peak = 0.0f;
    for (i32 i = 0; m_Buffer && i < count; ++i)
        m_Buffer[i] = minimum;
    m_MarkerColour = CVector4f(0.0f, 0.0f, 0.0f, 1.0f);
    m_ShowMarker = false;
    m_MarkerHalfExtent = CVector2f(0.015f, 0.015f);
    m_HorizontalStretch = 1.0f;
}

void CHistoryPlotter::AddValue(f32 value)
{
    VD_ASSERT_TEXT(m_Buffer != nullptr, "m_Buffer");
    if (!m_Buffer)
        return;
    m_Buffer[m_WriteIndex] = value;
    m_WriteIndex = (m_WriteIndex + 1) % m_Count;
}

f32 CHistoryPlotter::ValueToScreenY(f32 y) const
{
    return m_Bottom - (y - m_Minimum) / (m_Maximum - m_Minimum) * m_Height;
}

CVector2f CHistoryPlotter::ToScreen(f32 x, f32 y) const
{
    const f32 stretch = m_HorizontalStretch;
    const f32 sx = m_Left + m_Width * (stretch * x / static_cast<f32>(m_Count) - (stretch - 1.0f));
    return CVector2f(sx, ValueToScreenY(y));
}

void CHistoryPlotter::Draw()
{
    if (!m_Buffer)
        return;
    DrawWith(0.0f, static_cast<f32>(m_Count), nullptr);
}

void CHistoryPlotter::DrawWith(f32 x_minimum, f32 x_maximum, const f32* x_values)
{
    const CVector4f axis = m_Colour * 0.66f;
    DrawLine2D(ToScreen(x_minimum, 0.0f), ToScreen(x_maximum, 0.0f), axis);
    DrawLine2D(ToScreen(0.0f, m_Minimum), ToScreen(0.0f, m_Maximum), axis);

    if (m_Count > 1)
    {
        i32 previous = m_WriteIndex;
        for (i32 i = 1; i < m_Count; ++i)
        {
            const i32 current = (m_WriteIndex + i) % m_Count;
            const f32 x0 = x_values ? x_values[previous] : static_cast<f32>(i - 1);
            const f32 x1 = x_values ? x_values[current] : static_cast<f32>(i);
            DrawLine2D(ToScreen(x0, m_Buffer[previous]), ToScreen(x1, m_Buffer[current]), m_Colour);
            m_Peak = std::max(m_Peak, m_Buffer[current]);
            previous = current;
        }
    }

    if (m_ShowMarker && g_DebugRenderer)
    {
        const CVector2f centre = ToScreen(m_MarkerPosition.x, m_MarkerPosition.y);
        const f32 hx = m_MarkerHalfExtent.x;
        const f32 hy = m_MarkerHalfExtent.y;
        const CVector4f inverse(1.0f - m_MarkerColour.x, 1.0f - m_MarkerColour.y, 1.0f - m_MarkerColour.z, 0.5f);
        g_DebugRenderer->DrawRect2D(CVector2f(centre.x - hx, centre.y - hy), CVector2f(centre.x + hx, centre.y + hy),
                                    inverse);
        DrawLine2D(CVector2f(centre.x, centre.y + hy), CVector2f(centre.x, centre.y - hy), m_MarkerColour);
        DrawLine2D(CVector2f(centre.x - hx, centre.y), CVector2f(centre.x + hx, centre.y), m_MarkerColour);
    }
}

// ---- CDebugPlotter --------------------------------------------------------------------------------

CDebugPlotter::CDebugPlotter(i32 count, f32 minimum, f32 maximum, f32 x_minimum, f32 x_maximum,
                             const CVector4f& colour)
    : CHistoryPlotter(count, minimum, maximum, colour)
{
    AllocateX(x_minimum, x_maximum);
}

CDebugPlotter::~CDebugPlotter()
{
    delete[] m_XBuffer;
}

void CDebugPlotter::Init(i32 count, f32 minimum, f32 maximum, f32 x_minimum, f32 x_maximum, const CVector4f& colour)
{
    VD_ASSERT_TEXT(m_XBuffer == nullptr, "m_XBuffer == 0x0");
    if (m_XBuffer)
        return;
    CHistoryPlotter::Init(count, minimum, maximum, colour);
    AllocateX(x_minimum, x_maximum);
}

void CDebugPlotter::AllocateX(f32 x_minimum, f32 x_maximum)
{
    // Slots not written yet sit at x 0 until the ring has been filled once.
    if (m_Count >= 1 && !m_XBuffer)
        m_XBuffer = new f32[static_cast<u32>(m_Count)]();
    m_XMinimum = x_minimum;
    m_XMaximum = x_maximum;
}

void CDebugPlotter::AddPoint(f32 x, f32 y)
{
    VD_ASSERT_TEXT(m_Buffer != nullptr, "m_Buffer");
    VD_ASSERT_TEXT(m_XBuffer != nullptr, "m_XBuffer");
    if (!m_Buffer || !m_XBuffer)
        return;
    m_XBuffer[m_WriteIndex] = x;
    m_Buffer[m_WriteIndex] = y;
    m_WriteIndex = (m_WriteIndex + 1) % m_Count;
}

CVector2f CDebugPlotter::ToScreen(f32 x, f32 y) const
{
    return CVector2f(m_Left + (x - m_XMinimum) / (m_XMaximum - m_XMinimum) * m_Width, ValueToScreenY(y));
}

void CDebugPlotter::Draw()
{
    if (!m_Buffer || !m_XBuffer)
        return;
    DrawWith(m_XMinimum, m_XMaximum, m_XBuffer);
}

// ---- Plot colours ---------------------------------------------------------------------------------

CVector4f NextPlotColour()
{
    static constexpr u32 COLOUR_COUNT = 15;
    struct SColourTable
    {
        CVector4f m_Colours[COLOUR_COUNT];
        SColourTable()
        {
            const CVector4f base[8] = {
                {1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f},  {0.0f, 1.0f, 0.0f, 1.0f},
                {1.0f, 1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f, 1.0f},  {1.0f, 0.0f, 1.0f, 1.0f},
                {1.0f, 0.65f, 0.0f, 1.0f}, {0.5f, 0.5f, 0.5f, 1.0f},
            };
            for (u32 i = 0; i < 8; ++i)
                m_Colours[i] = base[i];
            // Then the first seven again, darker.
            for (u32 i = 0; i < 7; ++i)
                m_Colours[8 + i] = CVector4f(base[i].x * 0.5f, base[i].y * 0.5f, base[i].z * 0.5f, 1.0f);
        }
    };
    static const SColourTable table;
    static u32 index = 0;
    index = (index + 1) % COLOUR_COUNT;
    return table.m_Colours[index];
}
