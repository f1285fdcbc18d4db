// The pixel-text capture used by the page tests.
#include "game/debugpages/tests/pixeltextcapture.h"

namespace
{
std::vector<SPixelText>* g_Texts = nullptr;

void KeepPixelText(i32 x, i32 y, const f32* colour, f32 scale, const char* text)
{
    if (g_Texts)
        g_Texts->push_back({x, y, {colour[0], colour[1], colour[2], colour[3]}, scale, text ? text : ""});
}
} // namespace

CPixelTextCapture::CPixelTextCapture()
{
    SDebugDrawHooks hooks = DebugDrawGetHooks();
    hooks.m_TextPixels = &KeepPixelText;
    DebugDrawSetHooks(&hooks);
    g_Texts = &m_Texts;
}

CPixelTextCapture::~CPixelTextCapture()
{
    g_Texts = nullptr;
}

const SPixelText* CPixelTextCapture::Find(const std::string& prefix) const
{
    for (const SPixelText& text : m_Texts)
        if (text.m_Text.compare(0, prefix.size(), prefix) == 0)
            return &text;
    return nullptr;
}

const SPixelText* CPixelTextCapture::FindExact(const std::string& wanted) const
{
    for (const SPixelText& text : m_Texts)
        if (text.m_Text == wanted)
            return &text;
    return nullptr;
}
