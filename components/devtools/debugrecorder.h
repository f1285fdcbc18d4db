// A recording debug renderer: keeps every primitive and text that reaches it, in drawing order, so that
// tests and tools can check what was drawn; and a scope that installs one behind the debug-drawing front.
#pragma once

#include <string>
#include <vector>

#include "components/devtools/debugdraw.h"
#include "libs/corelibs/base/types.h"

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
    E_DEBUG_PRIMITIVE_RECT_2D = 1, ///< filled
    E_DEBUG_PRIMITIVE_TEXT_2D = 2,
    E_DEBUG_PRIMITIVE_RECT_OUTLINE_2D = 3,
    E_DEBUG_PRIMITIVE_LINE = 4,
    E_DEBUG_PRIMITIVE_POINT = 5,
    E_DEBUG_PRIMITIVE_BOX = 6,
    E_DEBUG_PRIMITIVE_SPHERE = 7,
    E_DEBUG_PRIMITIVE_TEXT_WORLD = 8,
};

/// One kept primitive. 2D shapes and texts use x and y in screen fractions; world shapes also z.
/// Lines run from point 0 to point 1 with one colour per end; rectangles and boxes span the two
/// corners (a box's transform is not kept); points, spheres and texts sit at point 0. The scale holds
/// a text's scale, a point's size or a sphere's radius; the flag holds the flag byte of a line, point or
/// text, or 1 for a solid sphere.
struct SDebugPrimitive
{
    EDebugPrimitiveKind m_Kind;
    f32 m_X0;
    f32 m_Y0;
    f32 m_X1;
    f32 m_Y1;
    f32 m_Z0;
    f32 m_Z1;
    SDebugColour m_Colour0;
    SDebugColour m_Colour1;
    std::string m_Text;
    u8 m_Flag;
    f32 m_Scale;
};

/// Keeps what it is asked to draw instead of drawing it.
class CDebugRecorder : public IPrimitiveRenderer, public ITextRenderer
{
public:
    void DrawLine(const CVector3f& from, const CVector3f& to, const CVector4f& colour_from, const CVector4f& colour_to,
                  u8 flag) override;
    void DrawPoint(const CVector3f& position, f32 size, const CVector4f& colour, u8 flag) override;
    void DrawBox(const CMatrix4f& transform, const CVector3f& minimum, const CVector3f& maximum,
                 const CVector4f& colour) override;
    void DrawSphere(const CVector3f& centre, f32 radius, const CVector4f& colour, bool solid) override;
    void DrawLine2D(const CVector2f& from, const CVector2f& to, const CVector4f& colour_from,
                    const CVector4f& colour_to) override;
    void DrawRect2D(const CVector2f& top_left, const CVector2f& bottom_right, const CVector4f& colour) override;
    void DrawFilledRect2D(const CVector2f& top_left, const CVector2f& bottom_right, const CVector4f& colour) override;
    void DrawText(const char* text, const CVector2f& position, const CVector4f& colour, f32 scale, u8 flag) override;
    void DrawWorldText(const char* text, const CVector3f& position, const CVector4f& colour, f32 scale) override;
    /// Kept as a 2D text, formatted and cut to DEBUG_PRINT_MAX characters.
    void DrawScreenText(const CVector2f& position, const CVector4f& colour, u8 flag, f32 scale, const char* format,
                        ...) override __attribute__((format(printf, 6, 7)));

    /// Every primitive kept since the last Clear, in drawing order.
    const std::vector<SDebugPrimitive>& GetPrimitives() const { return m_Primitives; }
    void Clear() { m_Primitives.clear(); }

private:
    std::vector<SDebugPrimitive> m_Primitives;
};

/// A recorder that the debug drawing lands in while it lives: g_DebugRenderer is an enabled front of its
/// own with the recorder as its primitive renderer, and the normalised and world text hooks keep their
/// texts in the recorder (the other hook slots are empty). The previous front and hooks come back on
/// destruction; recordings nest.
class CDebugRecording : public CDebugRecorder
{
public:
    CDebugRecording();
    ~CDebugRecording() override;
    CDebugRecording(const CDebugRecording&) = delete;
    CDebugRecording& operator=(const CDebugRecording&) = delete;

    /// The front installed as g_DebugRenderer while the recording lives.
    CDebugRenderer& GetFront() { return m_Front; }

private:
    CDebugRenderer m_Front;
    CDebugRenderer* m_PreviousFront;
    SDebugDrawHooks m_PreviousHooks;
    CDebugRecorder* m_PreviousTarget;
};
