// The debug renderer front and the debug-text printers over the UI's hook slots.
#include "components/devtools/debugdraw.h"

#include <cstdio>
#include <new>

#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/text/printf.h"

namespace
{
NDebugRendererStatic::CNullRenderer g_NullRenderer;
SDebugDrawHooks g_Hooks;

void Colour4(const CVector4f& colour, f32* out)
{
    out[0] = colour.x;
    out[1] = colour.y;
    out[2] = colour.z;
    out[3] = colour.w;
}

void PrintNormalizedV(f32 x, f32 y, const CVector4f& colour, f32 scale, const char* format, va_list args)
    __attribute__((format(printf, 5, 0)));
void PrintNormalizedV(f32 x, f32 y, const CVector4f& colour, f32 scale, const char* format, va_list args)
{
    if (!g_Hooks.m_TextNormalized)
        return;
    char text[DEBUG_PRINT_MAX + 1];
    VSNPrintf(text, sizeof(text), format, args);
    f32 rgba[4];
    Colour4(colour, rgba);
    g_Hooks.m_TextNormalized(x, y, rgba, scale, text);
}
} // namespace

CDebugRenderer* g_DebugRenderer = nullptr;

CDebugRenderer::CDebugRenderer() : m_Renderer(&g_NullRenderer), m_Enabled(false), m_TimedCount(0)
{
}

void CDebugRenderer::SetPrimitiveRenderer(IPrimitiveRenderer* renderer)
{
    m_Renderer = renderer ? renderer : &g_NullRenderer;
}

void CDebugRenderer::DrawLine(const CVector3f& from, const CVector3f& to, const CVector4f& colour_from,
                              const CVector4f& colour_to, u8 flag)
{
    if (m_Enabled)
        m_Renderer->DrawLine(from, to, colour_from, colour_to, flag);
}

void CDebugRenderer::DrawPoint(const CVector3f& position, f32 size, const CVector4f& colour, u8 flag)
{
    if (m_Enabled)
        m_Renderer->DrawPoint(position, size, colour, flag);
}

void CDebugRenderer::DrawBox(const CMatrix4f& transform, const CVector3f& minimum, const CVector3f& maximum,
                             const CVector4f& colour)
{
    if (m_Enabled)
        m_Renderer->DrawBox(transform, minimum, maximum, colour);
}

void CDebugRenderer::DrawSphere(const CVector3f& centre, f32 radius, const CVector4f& colour, bool solid)
{
    if (m_Enabled)
        m_Renderer->DrawSphere(centre, radius, colour, solid);
}

void CDebugRenderer::DrawLine2D(const CVector2f& from, const CVector2f& to, const CVector4f& colour_from,
                                const CVector4f& colour_to)
{
    if (m_Enabled)
        m_Renderer->DrawLine2D(from, to, colour_from, colour_to);
}

void CDebugRenderer::DrawRect2D(const CVector2f& top_left, const CVector2f& bottom_right, const CVector4f& colour)
{
    if (m_Enabled)
        m_Renderer->DrawRect2D(top_left, bottom_right, colour);
}

void CDebugRenderer::DrawFilledRect2D(const CVector2f& top_left, const CVector2f& bottom_right,
                                      const CVector4f& colour)
{
    if (m_Enabled)
        m_Renderer->DrawFilledRect2D(top_left, bottom_right, colour);
}

void CDebugRenderer::DrawText(const char* text, const CVector2f& position, const CVector4f& colour, f32 scale, u8)
{
    if (m_Enabled)
        DebugPrintNormalized(position, colour, scale, "%s", text ? text : "");
}

void CDebugRenderer::DrawWorldText(const char* text, const CVector3f& position, const CVector4f& colour, f32 scale)
{
    if (m_Enabled)
        DebugPrintWorld(position, colour, scale, "%s", text ? text : "");
}

void CDebugRenderer::DrawScreenText(const CVector2f& position, const CVector4f& colour, u8, f32 scale,
                                    const char* format, ...)
{
    if (!m_Enabled)
        return;
    char text[DEBUG_PRINT_MAX + 1];
    va_list args;
    va_start(args, format);
    VSNPrintf(text, sizeof(text), format, args);
    va_end(args);
    DebugPrintNormalized(position, colour, scale, "%s", text);
}

void CDebugRenderer::DrawTimedWorldText(const CVector3f& position, const CVector4f& colour, f32 seconds, bool fade,
                                        f32 scale, const char* format, ...)
{
    if (!m_Enabled || !(seconds > 0.0f))
        return;
    if (m_TimedCount == DEBUG_TIMED_TEXT_COUNT)
    {
        // Full: the oldest text makes room.
        for (u32 i = 1; i < m_TimedCount; ++i)
            m_Timed[i - 1] = m_Timed[i];
        --m_TimedCount;
    }
    STimedText& item = m_Timed[m_TimedCount++];
    item.m_Position[0] = position.x;
    item.m_Position[1] = position.y;
    item.m_Position[2] = position.z;
    Colour4(colour, item.m_Colour);
    item.m_Duration = seconds;
    item.m_Left = seconds;
    item.m_Scale = scale;
    item.m_Fade = fade;
    va_list args;
    va_start(args, format);
    VSNPrintf(item.m_Text, sizeof(item.m_Text), format, args);
    va_end(args);
}

void CDebugRenderer::Update(f32 frame_seconds)
{
    u32 kept = 0;
    for (u32 i = 0; i < m_TimedCount; ++i)
    {
        STimedText& item = m_Timed[i];
        if (m_Enabled)
        {
            CVector4f colour(item.m_Colour[0], item.m_Colour[1], item.m_Colour[2], item.m_Colour[3]);
            if (item.m_Fade)
                colour.w *= item.m_Left / item.m_Duration;
            DebugPrintWorld(CVector3f(item.m_Position[0], item.m_Position[1], item.m_Position[2]), colour,
                            item.m_Scale, "%s", item.m_Text);
        }
        item.m_Left -= frame_seconds;
        if (item.m_Left > 0.0f)
        {
            if (kept != i)
                m_Timed[kept] = item;
            ++kept;
        }
    }
    m_TimedCount = kept;
}

void CDebugRenderer::ClearPersistentTexts()
{
    m_TimedCount = 0;
}

void DebugRendererCreate()
{
    if (!g_DebugRenderer)
        g_DebugRenderer = new CDebugRenderer();
}

void DebugRendererDestroy()
{
    delete g_DebugRenderer;
    g_DebugRenderer = nullptr;
}

void ClearPersistentDebugTexts()
{
    if (g_DebugRenderer)
        g_DebugRenderer->ClearPersistentTexts();
}

void DebugDrawSetHooks(const SDebugDrawHooks* hooks)
{
    g_Hooks = hooks ? *hooks : SDebugDrawHooks();
}

const SDebugDrawHooks& DebugDrawGetHooks()
{
    return g_Hooks;
}

#define VD_FORMAT_TEXT(text, format)                                                                         \
    char text[DEBUG_PRINT_MAX + 1];                                                                          \
    do                                                                                                       \
    {                                                                                                        \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        VSNPrintf(text, sizeof(text), format, args);                                                         \
        va_end(args);                                                                                        \
    } while (0)

void DebugPrintScreen(i32 x, i32 y, const CVector4f& colour, f32 scale, const char* format, ...)
{
    if (!g_Hooks.m_TextPixels)
        return;
    VD_FORMAT_TEXT(text, format);
    f32 rgba[4];
    Colour4(colour, rgba);
    g_Hooks.m_TextPixels(x, y, rgba, scale, text);
}

void DebugPrintNormalized(const CVector2f& position, const CVector4f& colour, f32 scale, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintNormalizedV(position.x, position.y, colour, scale, format, args);
    va_end(args);
}

void DebugPrintWorld(const CVector3f& position, const CVector4f& colour, f32 scale, const char* format, ...)
{
    if (!g_Hooks.m_TextWorld)
        return;
    VD_FORMAT_TEXT(text, format);
    f32 rgba[4];
    Colour4(colour, rgba);
    const f32 where[3] = {position.x, position.y, position.z};
    g_Hooks.m_TextWorld(where, rgba, scale, text);
}

void DebugDrawText(f32 x, f32 y, const CVector4f& colour, f32 scale, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintNormalizedV(x, y, colour, scale, format, args);
    va_end(args);
}

#undef VD_FORMAT_TEXT

void DebugDrawScreenRectangle(const CVector2f& position, const CVector2f& size, const CVector4f& colour)
{
    if (!g_Hooks.m_RectPixels)
        return;
    f32 rgba[4];
    Colour4(colour, rgba);
    g_Hooks.m_RectPixels(i32(position.x), i32(position.y), i32(size.x), i32(size.y), rgba);
}

void DebugDrawRectNormalized(const CVector2f& position, const CVector2f& size, const CVector4f& colour)
{
    if (!g_Hooks.m_RectNormalized)
        return;
    f32 rgba[4];
    Colour4(colour, rgba);
    g_Hooks.m_RectNormalized(position.x, position.y, size.x, size.y, rgba);
}
