// A debug-drawing recording that also keeps the texts printed at pixel positions.
#pragma once

#include <string>
#include <vector>

#include "components/devtools/debugrecorder.h"

/// One text printed at pixel coordinates.
struct SPixelText
{
    i32 m_X;
    i32 m_Y;
    f32 m_Colour[4];
    f32 m_Scale;
    std::string m_Text;
};

/// Records primitives and normalised texts (the base) and pixel texts (GetPixelTexts) while it lives.
class CPixelTextCapture : public CDebugRecording
{
public:
    CPixelTextCapture();
    ~CPixelTextCapture() override;
    const std::vector<SPixelText>& GetPixelTexts() const { return m_Texts; }
    /// The first pixel text that starts with `prefix`, or null.
    const SPixelText* Find(const std::string& prefix) const;
    /// The first pixel text that reads exactly `text`, or null.
    const SPixelText* FindExact(const std::string& text) const;
    bool Has(const std::string& prefix) const { return Find(prefix) != nullptr; }
    void Clear()
    {
        CDebugRecording::Clear();
        m_Texts.clear();
    }

private:
    std::vector<SPixelText> m_Texts;
};
