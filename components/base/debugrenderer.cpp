// The recording debug renderer.
#include "components/base/debugrenderer.h"

#include <cstdarg>
#include <cstdio>

CDebugRenderer* g_DebugRenderer = nullptr;

void CDebugRenderer::DrawLine2D(f32 x0, f32 y0, f32 x1, f32 y1, const SDebugColour& colour0,
                                const SDebugColour& colour1)
{
    if (!m_Enabled)
        return;
    m_Primitives.push_back({E_DEBUG_PRIMITIVE_LINE_2D, x0, y0, x1, y1, colour0, colour1, std::string(), false, 1.0f});
}

void CDebugRenderer::DrawFilledRect2D(f32 x0, f32 y0, f32 x1, f32 y1, const SDebugColour& colour)
{
    if (!m_Enabled)
        return;
    m_Primitives.push_back({E_DEBUG_PRIMITIVE_RECT_2D, x0, y0, x1, y1, colour, colour, std::string(), false, 1.0f});
}

void CDebugRenderer::PrintText2D(f32 x, f32 y, const SDebugColour& colour, bool shadow, f32 scale, const char* text)
{
    if (!m_Enabled)
        return;
    m_Primitives.push_back(
        {E_DEBUG_PRIMITIVE_TEXT_2D, x, y, x, y, colour, colour, std::string(text ? text : ""), shadow, scale});
}

void CDebugRenderer::PrintfText2D(f32 x, f32 y, const SDebugColour& colour, bool shadow, f32 scale, const char* format,
                                  ...)
{
    if (!m_Enabled)
        return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    PrintText2D(x, y, colour, shadow, scale, text);
}
