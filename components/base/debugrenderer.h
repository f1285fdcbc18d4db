// The debug renderer's front: 2D lines, filled rectangles and texts in normalised screen units. Until
// the graphics subsystems draw them, it keeps every primitive it is given so that callers can be checked.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/types.h"

/// An RGBA colour of four floats.
struct SDebugColour
{
    f32 m_R;
    f32 m_G;
    f32 m_B;
    f32 m_A;
};

enum EDebugPrimitiveKind : u32
{
    E_DEBUG_PRIMITIVE_LINE_2D = 0,
    E_DEBUG_PRIMITIVE_RECT_2D = 1,
    E_DEBUG_PRIMITIVE_TEXT_2D = 2,
};

/// One kept primitive: a line from (x0, y0) to (x1, y1) with one colour per end, a filled rectangle
/// between the two corners, or a text at (x0, y0).
struct SDebugPrimitive
{
    EDebugPrimitiveKind m_Kind;
    f32 m_X0;
    f32 m_Y0;
    f32 m_X1;
    f32 m_Y1;
    SDebugColour m_Colour0;
    SDebugColour m_Colour1;
    std::string m_Text;
    bool m_Shadow;
    f32 m_Scale;
};

class CDebugRenderer
{
public:
    /// Enabled, with nothing kept.
    CDebugRenderer() = default;

    /// While disabled every drawing call does nothing.
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

    /// A 2D line between two normalised screen points with one colour per end.
    void DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, const SDebugColour& colour0, const SDebugColour& colour1);
    /// A filled 2D rectangle between two normalised corners.
    void DrawFilledRect2D(f32 x0, f32 y0, f32 x1, f32 y1, const SDebugColour& colour);
    /// A text at a normalised screen position.
    void PrintText2D(f32 x, f32 y, const SDebugColour& colour, bool shadow, f32 scale, const char* text);
    /// A printf-formatted text at a normalised screen position.
    void PrintfText2D(f32 x, f32 y, const SDebugColour& colour, bool shadow, f32 scale, const char* format, ...)
        __attribute__((format(printf, 7, 8)));

    /// Every primitive drawn since the last Clear, in drawing order.
    const std::vector<SDebugPrimitive>& GetPrimitives() const { return m_Primitives; }
    void Clear() { m_Primitives.clear(); }

private:
    bool m_Enabled = true;
    std::vector<SDebugPrimitive> m_Primitives;
};

/// The program's debug renderer; null until the host installs one.
extern CDebugRenderer* g_DebugRenderer;
