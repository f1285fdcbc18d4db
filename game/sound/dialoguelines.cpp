// Dialogue lines read from the string locator's tables.
#include "game/sound/dialoguelines.h"

#include <cstring>

bool DialogueLinesFind(CLocator& locator, u32 line_hash, SDialogueLineInfo& out)
{
    // Line records (timing, sound event, speaker) come from the first language; only the text shown
    // later follows the current language.
    const SLocatorDialogueLine found = locator.GetDialogueLine(line_hash, 0);
    if (!found.m_Line)
        return false;
    const DialogueLine& line = *found.m_Line;
    out.m_Name = found.m_Name ? found.m_Name : "";
    out.m_Subtitles.clear();
    for (u32 i = 0; i < line.m_Subtitles.GetSize(); ++i)
    {
        const Subtitle& s = line.m_Subtitles[i];
        out.m_Subtitles.push_back(SDialogueLineSegment{s.m_LineHash, s.m_Start, s.m_Duration});
    }
    out.m_FMODEvent = line.m_FMODEvent;
    out.m_IncomingCall = line.m_IncomingCall;
    out.m_CharacterName = line.m_CharacterName;
    out.m_Flags = line.m_Flags;
    return true;
}

u32 DialogueLinesTextLength(CLocator& locator, u32 text_hash)
{
    const char* text = locator.GetString(text_hash);
    return text ? u32(std::strlen(text)) : 0;
}
