// The recording debug renderer and the recording scope that routes the front and the text hooks into it.
#include "components/devtools/debugrecorder.h"

#include <cstdarg>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/text/printf.h"

namespace
{
/// The recorder the text hooks keep their texts in; the innermost live recording.
CDebugRecorder* g_HookTarget = nullptr;

SDebugColour Colour(const CVector4f& colour)
{
    return SDebugColour{colour.x, colour.y, colour.z, colour.w};
}

SDebugPrimitive Primitive(EDebugPrimitiveKind kind, const CVector3f& point0, const CVector3f& point1,
                          const CVector4f& colour0, const CVector4f& colour1)
{
    return SDebugPrimitive{kind,     point0.x,          point0.y,          point1.x, point1.y, point0.z, point1.z,
                           Colour(colour0), Colour(colour1), std::string(), 0,        1.0f};
}

SDebugPrimitive Primitive(EDebugPrimitiveKind kind, const CVector2f& point0, const CVector2f& point1,
                          const CVector4f& colour0, const CVector4f& colour1)
{
    return Primitive(kind, CVector3f(point0.x, point0.y, 0.0f), CVector3f(point1.x, point1.y, 0.0f), colour0,
                     colour1);
}

void HookTextNormalized(f32 x, f32 y, const f32* colour, f32 scale, const char* text)
{
    if (g_HookTarget)
        g_HookTarget->DrawText(text, CVector2f(x, y),
                               CVector4f(colour[0], colour[1], colour[2], colour[3]), scale, 0);
}

void HookTextWorld(const f32* position, const f32* colour, f32 scale, const char* text)
{
    if (g_HookTarget)
        g_HookTarget->DrawWorldText(text, CVector3f(position[0], position[1], position[2]),
                                    CVector4f(colour[0], colour[1], colour[2], colour[3]), scale);
}
} // namespace

void CDebugRecorder::DrawLine(const CVector3f& from, const CVector3f& to, const CVector4f& colour_from,
                              const CVector4f& colour_to, u8 flag)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_LINE, from, to, colour_from, colour_to));
    m_Primitives.back().m_Flag = flag;
}

void CDebugRecorder::DrawPoint(const CVector3f& position, f32 size, const CVector4f& colour, u8 flag)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_POINT, position, position, colour, colour));
    m_Primitives.back().m_Flag = flag;
    m_Primitives.back().m_Scale = size;
}

void CDebugRecorder::DrawBox(const CMatrix4f&, const CVector3f& minimum, const CVector3f& maximum,
                             const CVector4f& colour)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_BOX, minimum, maximum, colour, colour));
}

void CDebugRecorder::DrawSphere(const CVector3f& centre, f32 radius, const CVector4f& colour, bool solid)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_SPHERE, centre, centre, colour, colour));
    m_Primitives.back().m_Flag = solid ? 1 : 0;
    m_Primitives.back().m_Scale = radius;
}

void CDebugRecorder::DrawLine2D(const CVector2f& from, const CVector2f& to, const CVector4f& colour_from,
                                const CVector4f& colour_to)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_LINE_2D, from, to, colour_from, colour_to));
}

void CDebugRecorder::DrawRect2D(const CVector2f& top_left, const CVector2f& bottom_right, const CVector4f& colour)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_RECT_OUTLINE_2D, top_left, bottom_right, colour, colour));
}

void CDebugRecorder::DrawFilledRect2D(const CVector2f& top_left, const CVector2f& bottom_right,
                                      const CVector4f& colour)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_RECT_2D, top_left, bottom_right, colour, colour));
}

void CDebugRecorder::DrawText(const char* text, const CVector2f& position, const CVector4f& colour, f32 scale,
                              u8 flag)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_TEXT_2D, position, position, colour, colour));
    SDebugPrimitive& kept = m_Primitives.back();
    kept.m_Text = text ? text : "";
    kept.m_Flag = flag;
    kept.m_Scale = scale;
}

void CDebugRecorder::DrawWorldText(const char* text, const CVector3f& position, const CVector4f& colour, f32 scale)
{
    m_Primitives.push_back(Primitive(E_DEBUG_PRIMITIVE_TEXT_WORLD, position, position, colour, colour));
    SDebugPrimitive& kept = m_Primitives.back();
    kept.m_Text = text ? text : "";
    kept.m_Scale = scale;
}

void CDebugRecorder::DrawScreenText(const CVector2f& position, const CVector4f& colour, u8 flag, f32 scale,
                                    const char* format, ...)
{
    char text[DEBUG_PRINT_MAX + 1];
    va_list args;
    va_start(args, format);
    VSNPrintf(text, sizeof(text), format, args);
    va_end(args);
    DrawText(text, position, colour, scale, flag);
}

CDebugRecording::CDebugRecording()
    : m_PreviousFront(g_DebugRenderer), m_PreviousHooks(DebugDrawGetHooks()), m_PreviousTarget(g_HookTarget)
{
    m_Front.SetPrimitiveRenderer(this);
    m_Front.SetEnabled(true);
    g_DebugRenderer = &m_Front;
    g_HookTarget = this;
    SDebugDrawHooks hooks;
    hooks.m_TextNormalized = &HookTextNormalized;
    hooks.m_TextWorld = &HookTextWorld;
    DebugDrawSetHooks(&hooks);
}

CDebugRecording::~CDebugRecording()
{
    DebugDrawSetHooks(&m_PreviousHooks);
    g_HookTarget = m_PreviousTarget;
    g_DebugRenderer = m_PreviousFront;
}
