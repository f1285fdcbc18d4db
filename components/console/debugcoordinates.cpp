// Loading and drawing the debug coordinates.
#include "components/console/debugcoordinates.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "components/filesystem/file.h"
#include "components/base/textsplit.h"

namespace
{
/// A number read from the start of the word; a word that does not start with one reads as 0.
f32 ReadNumber(const std::string& word)
{
    const unsigned char first = word.empty() ? 0 : static_cast<unsigned char>(word[0]);
    if (!(std::isdigit(first) || first == '-' || first == '+' || first == '.'))
        return 0.0f;
    const f32 value = std::strtof(word.c_str(), nullptr);
    return std::isfinite(value) ? value : 0.0f;
}

i32 ReadInteger(const std::string& word)
{
    return std::atoi(word.c_str());
}

/// Applies one line; settings keywords end it early.
void ParseLine(SDebugCoordinates& coordinates, const std::string& line)
{
    SDebugCoordinate entry;
    for (i32 i = 0; i < 4; ++i)
        entry.m_Colour[i] = coordinates.m_DefaultColour[i];
    entry.m_Radius = coordinates.m_DefaultRadius;
    for (const std::string& field : SplitString(line, "|"))
    {
        const std::vector<std::string> words = SplitString(field, "(),;= \t:<>");
        const std::string key = words.empty() ? std::string() : words[0];
        bool ends_line = true;
        if (key == "enable" && words.size() == 2)
            coordinates.m_Enabled = ReadInteger(words[1]) != 0;
        else if (key == "showtext" && words.size() == 2)
            coordinates.m_ShowText = ReadInteger(words[1]) != 0;
        else if (key == "defaultradius" && words.size() == 2)
            coordinates.m_DefaultRadius = ReadInteger(words[1]);
        else if (key == "culldist" && words.size() == 2)
            coordinates.m_CullDistance = ReadInteger(words[1]);
        else if (key == "defaultcolor" && words.size() == 4)
            for (i32 i = 0; i < 3; ++i)
                coordinates.m_DefaultColour[i] = ReadNumber(words[size_t(i) + 1]);
        else
            ends_line = false;
        if (ends_line)
            break;
        if (key == "color" && words.size() == 4)
            for (i32 i = 0; i < 3; ++i)
                entry.m_Colour[i] = ReadNumber(words[size_t(i) + 1]);
        else if (key == "radius" && words.size() == 2)
            entry.m_Radius = ReadInteger(words[1]);
        else if (key == "text" && words.size() == 2)
            entry.m_Label = words[1];
        else if (words.size() == 3)
        {
            entry.m_X = ReadNumber(words[0]);
            entry.m_Y = ReadNumber(words[1]);
            entry.m_Z = ReadNumber(words[2]);
        }
    }
    if (entry.m_X != 0.0f || entry.m_Y != 0.0f || entry.m_Z != 0.0f)
        coordinates.m_Entries.push_back(entry);
}
} // namespace

void ResetDebugCoordinates(SDebugCoordinates& coordinates)
{
    coordinates.m_Enabled = false;
    coordinates.m_CullDistance = 64000;
    coordinates.m_DefaultRadius = 30;
    const f32 yellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
    for (i32 i = 0; i < 4; ++i)
        coordinates.m_DefaultColour[i] = yellow[i];
    coordinates.m_Entries.clear();
}

void ParseDebugCoordinates(SDebugCoordinates& coordinates, const std::string& text)
{
    for (const std::string& line : SplitString(text, "\r\n"))
        ParseLine(coordinates, line);
}

void LoadDebugCoordinates(SDebugCoordinates& coordinates)
{
    ResetDebugCoordinates(coordinates);
    for (const char* path : {"settings/debugcoordinates.txt", "settings/penetratingentities.txt"})
    {
        if (!FileHack::FileExists(path))
            continue;
        CFile file;
        if (!file.Open(path) || !file.GetData())
            continue;
        ParseDebugCoordinates(coordinates,
                              std::string(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize())));
    }
}

bool InitDebugCoordinates(SDebugCoordinates& coordinates)
{
    LoadDebugCoordinates(coordinates);
    return true;
}

void DrawDebugCoordinates(const SDebugCoordinates& coordinates, const f32* camera,
                          const SDebugCoordinateDrawing& drawing)
{
    if (!coordinates.m_Enabled || !drawing.m_DrawSphere)
        return;
    const f32 origin[3] = {0.0f, 0.0f, 0.0f};
    const f32* reference = camera ? camera : origin;
    const f32 grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    for (const SDebugCoordinate& entry : coordinates.m_Entries)
    {
        const f32 position[3] = {entry.m_X, entry.m_Y, entry.m_Z};
        const f32 dx = position[0] - reference[0];
        const f32 dy = position[1] - reference[1];
        const f32 dz = position[2] - reference[2];
        if (std::sqrt(dx * dx + dy * dy + dz * dz) > f32(coordinates.m_CullDistance))
            continue;
        drawing.m_DrawSphere(position, f32(entry.m_Radius), entry.m_Colour, false);
        if (!coordinates.m_ShowText || !drawing.m_DrawWorldText)
            continue;
        if (!entry.m_Label.empty())
        {
            drawing.m_DrawWorldText(position, entry.m_Colour, 0.7f, entry.m_Label.c_str());
        }
        else
        {
            char text[128];
            std::snprintf(text, sizeof(text), "Coord : %.1f %.1f %.1f", f64(entry.m_X), f64(entry.m_Y),
                          f64(entry.m_Z));
            drawing.m_DrawWorldText(position, grey, 0.6f, text);
        }
    }
}
