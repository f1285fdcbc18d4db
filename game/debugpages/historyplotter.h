// Small screen-space line graphs for debug pages: a ring of the latest values drawn oldest to newest
// (CHistoryPlotter), the same with an x value per point (CDebugPlotter), and the plot colour cycle.
#pragma once

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// Keeps the latest `count` values in a ring and draws them as a line graph in normalised screen units.
/// The owner adds values and draws when it likes; fields are public so pages can place and size it.
class CHistoryPlotter
{
public:
    /// White line and marker, no buffer: usable only after Init.
    CHistoryPlotter();
    /// The default state, then Init (count, minimum, maximum, colour), then a horizontal stretch of 3.
    CHistoryPlotter(i32 count, f32 minimum, f32 maximum, const CVector4f& colour);
    virtual ~CHistoryPlotter();
    CHistoryPlotter(const CHistoryPlotter&) = delete;
    CHistoryPlotter& operator=(const CHistoryPlotter&) = delete;

    /// Allocates `count` samples set to `minimum` and places the plot in its default box (left 0.45,
    /// bottom 0.95, 0.5 x 0.5, stretch 1, hidden black marker). Runs once: a second call asserts and
    /// keeps the first buffer. A count below 1 leaves the plotter without a buffer.
    virtual void Init(i32 count, f32 minimum, f32 maximum, const CVector4f& colour);
    /// Stores the value at the write index and advances it; without a buffer it asserts and stores nothing.
    void AddValue(f32 value);
    /// Draws the axes, the curve from the oldest sample to the newest and the marker; nothing without a buffer.
    virtual void Draw();
    /// Plot coordinates (sample index, value) to normalised screen coordinates.
    virtual CVector2f ToScreen(f32 x, f32 y) const;

    f32* m_Buffer = nullptr;
    i32 m_Count = 0;
    i32 m_WriteIndex = 0;
    f32 m_Minimum = 0.0f;
    f32 m_Maximum = 0.0f;
    CVector4f m_Colour{1.0f, 1.0f, 1.0f, 1.0f};
    f32 m_Left = 0.0f;
    f32 m_Bottom = 0.0f;
    f32 m_Width = 0.0f;
    f32 m_Height = 0.0f;
    bool m_ShowMarker = false;
    CVector4f m_MarkerColour{1.0f, 1.0f, 1.0f, 1.0f};
    CVector2f m_MarkerPosition{0.0f, 0.0f};
    CVector2f m_MarkerHalfExtent{0.0f, 0.0f};
    f32 m_HorizontalStretch = 1.0f;
    /// Highest sample the curve has met; never decreases.
    f32 m_Peak = 0.0f;

protected:
    /// Screen y of a value.
    f32 ValueToScreenY(f32 y) const;
    /// Axes, curve and marker with the plot-x range [x_minimum, x_maximum] and the x of each slot.
    void DrawWith(f32 x_minimum, f32 x_maximum, const f32* x_values);
};

/// A history plotter with an x value beside every y value: draws an x-y curve through the last points.
class CDebugPlotter : public CHistoryPlotter
{
public:
    CDebugPlotter() = default;
    /// The history plotter's parameterised constructor, then the x buffer and the x range.
    CDebugPlotter(i32 count, f32 minimum, f32 maximum, f32 x_minimum, f32 x_maximum, const CVector4f& colour);
    ~CDebugPlotter() override;

    /// Init of the history plotter, then the x buffer and range; a second call asserts.
    void Init(i32 count, f32 minimum, f32 maximum, f32 x_minimum, f32 x_maximum, const CVector4f& colour);
    /// Stores the point at the write index and advances it; without buffers it asserts and stores nothing.
    void AddPoint(f32 x, f32 y);
    void Draw() override;
    CVector2f ToScreen(f32 x, f32 y) const override;

    f32* m_XBuffer = nullptr;
    f32 m_XMinimum = 0.0f;
    f32 m_XMaximum = 0.0f;

private:
    void AllocateX(f32 x_minimum, f32 x_maximum);
};

/// The next colour of the process-wide cycle of 15 plot colours (the first call answers blue, the
/// fifteenth red). Main thread only.
CVector4f NextPlotColour();
