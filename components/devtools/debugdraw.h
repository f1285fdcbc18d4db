// The debug-drawing front: the process-wide debug renderer (primitives and texts, forwarded to a
// registered renderer while enabled), the five screen-text and rectangle hook slots that the UI
// installs, and the printf-style printers over them.
#pragma once

#include <cstdarg>

#include "libs/corelibs/base/types.h"

class CMatrix4f;
class CVector2f;
class CVector3f;
class CVector4f;

/// Debug primitives in world units (lines, points, boxes, spheres) and 2D shapes in fractions of the
/// screen. Colours are four floats red, green, blue, alpha.
class IPrimitiveRenderer
{
public:
    virtual ~IPrimitiveRenderer() = default;
    virtual void DrawLine(const CVector3f& from, const CVector3f& to, const CVector4f& colour_from,
                          const CVector4f& colour_to, u8 flag) = 0;
    virtual void DrawPoint(const CVector3f& position, f32 size, const CVector4f& colour, u8 flag) = 0;
    virtual void DrawBox(const CMatrix4f& transform, const CVector3f& minimum, const CVector3f& maximum,
                         const CVector4f& colour) = 0;
    virtual void DrawSphere(const CVector3f& centre, f32 radius, const CVector4f& colour, bool solid) = 0;
    virtual void DrawLine2D(const CVector2f& from, const CVector2f& to, const CVector4f& colour_from,
                            const CVector4f& colour_to) = 0;
    virtual void DrawRect2D(const CVector2f& top_left, const CVector2f& bottom_right, const CVector4f& colour) = 0;
    virtual void DrawFilledRect2D(const CVector2f& top_left, const CVector2f& bottom_right,
                                  const CVector4f& colour) = 0;
};

/// Debug texts: at a normalised screen position and at a world position.
class ITextRenderer
{
public:
    virtual ~ITextRenderer() = default;
    virtual void DrawText(const char* text, const CVector2f& position, const CVector4f& colour, f32 scale,
                          u8 flag) = 0;
    virtual void DrawWorldText(const char* text, const CVector3f& position, const CVector4f& colour, f32 scale) = 0;
    virtual void DrawScreenText(const CVector2f& position, const CVector4f& colour, u8 flag, f32 scale,
                                const char* format, ...) __attribute__((format(printf, 6, 7))) = 0;
};

namespace NDebugRendererStatic
{
/// The renderer the front forwards to when none is registered: draws nothing.
class CNullRenderer : public IPrimitiveRenderer, public ITextRenderer
{
public:
    void DrawLine(const CVector3f&, const CVector3f&, const CVector4f&, const CVector4f&, u8) override {}
    void DrawPoint(const CVector3f&, f32, const CVector4f&, u8) override {}
    void DrawBox(const CMatrix4f&, const CVector3f&, const CVector3f&, const CVector4f&) override {}
    void DrawSphere(const CVector3f&, f32, const CVector4f&, bool) override {}
    void DrawLine2D(const CVector2f&, const CVector2f&, const CVector4f&, const CVector4f&) override {}
    void DrawRect2D(const CVector2f&, const CVector2f&, const CVector4f&) override {}
    void DrawFilledRect2D(const CVector2f&, const CVector2f&, const CVector4f&) override {}
    void DrawText(const char*, const CVector2f&, const CVector4f&, f32, u8) override {}
    void DrawWorldText(const char*, const CVector3f&, const CVector4f&, f32) override {}
    void DrawScreenText(const CVector2f&, const CVector4f&, u8, f32, const char*, ...) override {}
};
} // namespace NDebugRendererStatic

/// Longest timed world text kept (longer ones are cut).
constexpr u32 DEBUG_TIMED_TEXT_MAX = 511;
/// Timed world texts kept at once; the oldest is dropped for a new one when full.
constexpr u32 DEBUG_TIMED_TEXT_COUNT = 64;

/// The debug renderer front. While enabled, primitives go to the registered renderer and texts to the
/// printers below; while disabled nothing is drawn. Timed world texts are kept and drawn every frame
/// until their time has run out.
class CDebugRenderer : public IPrimitiveRenderer, public ITextRenderer
{
public:
    CDebugRenderer();

    /// Registers the renderer primitives go to; null registers the null renderer.
    void SetPrimitiveRenderer(IPrimitiveRenderer* renderer);
    IPrimitiveRenderer* GetPrimitiveRenderer() const { return m_Renderer; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool IsEnabled() const { return m_Enabled; }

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

    /// Through DebugPrintNormalized with "%s".
    void DrawText(const char* text, const CVector2f& position, const CVector4f& colour, f32 scale, u8 flag) override;
    /// Through DebugPrintWorld with "%s".
    void DrawWorldText(const char* text, const CVector3f& position, const CVector4f& colour, f32 scale) override;
    void DrawScreenText(const CVector2f& position, const CVector4f& colour, u8 flag, f32 scale, const char* format,
                        ...) override __attribute__((format(printf, 6, 7)));

    /// Keeps a formatted world text (cut to 511 characters) for `seconds`; with `fade` its alpha falls
    /// with the time left. Nothing while disabled or for a duration that is not positive.
    void DrawTimedWorldText(const CVector3f& position, const CVector4f& colour, f32 seconds, bool fade, f32 scale,
                            const char* format, ...) __attribute__((format(printf, 7, 8)));
    /// Draws the timed texts and counts their time down by the frame time; expired ones are dropped.
    void Update(f32 frame_seconds);
    /// Forgets every timed text.
    void ClearPersistentTexts();
    u32 GetTimedTextCount() const { return m_TimedCount; }

private:
    struct STimedText
    {
        f32 m_Position[3];
        f32 m_Colour[4];
        f32 m_Duration;
        f32 m_Left;
        f32 m_Scale;
        bool m_Fade;
        char m_Text[DEBUG_TIMED_TEXT_MAX + 1];
    };
    IPrimitiveRenderer* m_Renderer;
    bool m_Enabled;
    u32 m_TimedCount;
    STimedText m_Timed[DEBUG_TIMED_TEXT_COUNT];
};

/// The process-wide debug renderer; null when debug drawing is not available.
extern CDebugRenderer* g_DebugRenderer;
/// Creates g_DebugRenderer (disabled, with the null renderer); nothing when it exists.
void DebugRendererCreate();
/// Destroys g_DebugRenderer.
void DebugRendererDestroy();
/// Empties the timed texts of g_DebugRenderer, when there is one.
void ClearPersistentDebugTexts();

// ---- The hook slots the UI installs, and the printers over them ----------------------------------

typedef void (*DebugTextPixelsHook)(i32 x, i32 y, const f32* colour, f32 scale, const char* text);
typedef void (*DebugTextNormalizedHook)(f32 x, f32 y, const f32* colour, f32 scale, const char* text);
typedef void (*DebugTextWorldHook)(const f32* position, const f32* colour, f32 scale, const char* text);
typedef void (*DebugRectPixelsHook)(i32 x, i32 y, i32 width, i32 height, const f32* colour);
typedef void (*DebugRectNormalizedHook)(f32 x, f32 y, f32 width, f32 height, const f32* colour);

/// The five slots; each may be null (then its printer draws nothing).
struct SDebugDrawHooks
{
    DebugTextPixelsHook m_TextPixels = nullptr;
    DebugTextNormalizedHook m_TextNormalized = nullptr;
    DebugTextWorldHook m_TextWorld = nullptr;
    DebugRectPixelsHook m_RectPixels = nullptr;
    DebugRectNormalizedHook m_RectNormalized = nullptr;
};

/// Installs the slots (copied); null empties them.
void DebugDrawSetHooks(const SDebugDrawHooks* hooks);
const SDebugDrawHooks& DebugDrawGetHooks();

/// Longest text the printers pass on (longer texts are cut).
constexpr u32 DEBUG_PRINT_MAX = 1023;

/// Formatted text at integer pixel coordinates; nothing without the pixel-text hook.
void DebugPrintScreen(i32 x, i32 y, const CVector4f& colour, f32 scale, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
/// Formatted text at a normalised screen position; nothing without the normalised-text hook.
void DebugPrintNormalized(const CVector2f& position, const CVector4f& colour, f32 scale, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/// Formatted text at a world position; nothing without the world-text hook.
void DebugPrintWorld(const CVector3f& position, const CVector4f& colour, f32 scale, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
/// DebugPrintNormalized under the name the overlays use (x, y in screen fractions).
void DebugDrawText(f32 x, f32 y, const CVector4f& colour, f32 scale, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
/// Filled rectangle in pixels; nothing without the pixel-rectangle hook.
void DebugDrawScreenRectangle(const CVector2f& position, const CVector2f& size, const CVector4f& colour);
/// Filled rectangle in screen fractions; nothing without the normalised-rectangle hook.
void DebugDrawRectNormalized(const CVector2f& position, const CVector2f& size, const CVector4f& colour);
