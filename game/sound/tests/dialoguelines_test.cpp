// Tests of reading dialogue lines from the string locator's tables.
#include <gtest/gtest.h>

#include "game/sound/dialoguelines.h"

namespace
{
/// A one-language lookup built in memory: one text and one dialogue line with two segments.
struct SLookupFixture
{
    SLookupFixture()
    {
        const char text[] = "hunter_greeting\0Good morning, hunter.";
        m_Text.assign(text, text + sizeof(text));
        m_Pairs[0] = {0x700, 16};
        m_Segments[0] = {0x701, 0.0f, 1.5f};
        m_Segments[1] = {0x702, 1.5f, 2.0f};
        m_Line.m_Hash = 0x5555;
        m_Line.m_NameOffset = 0;
        m_Line.m_Subtitles = {m_Segments, 2, 0};
        m_Line.m_FMODEvent = 7;
        m_Line.m_IncomingCall = 0x289A6AA5;
        m_Line.m_CharacterName = 0x6D8F53DD;
        m_Line.m_Flags = 1;
        m_Language.m_SortedPairs = {m_Pairs, 1, 0};
        m_Language.m_SortedDialogueLines = {&m_Line, 1, 0};
        m_Lookup.m_Languages = {&m_Language, 1, 0};
        m_Lookup.m_Text = {m_Text.data(), u32(m_Text.size()), 0};
    }
    std::vector<i8> m_Text;
    HashPropertiesPair m_Pairs[1];
    Subtitle m_Segments[2];
    DialogueLine m_Line;
    LanguageStringLookup m_Language;
    StringLookup m_Lookup;
    int m_Owner = 0;
};
} // namespace

TEST(DialogueLines, LinesAndTextsComeFromTheLocator)
{
    SLookupFixture fixture;
    CLocator locator;
    locator.AddStringLookup({&fixture.m_Lookup, &fixture.m_Owner});

    SDialogueLineInfo line;
    ASSERT_TRUE(DialogueLinesFind(locator, 0x5555, line));
    EXPECT_EQ(line.m_Name, "hunter_greeting");
    ASSERT_EQ(line.m_Subtitles.size(), 2u);
    EXPECT_EQ(line.m_Subtitles[1].m_LineHash, 0x702u);
    EXPECT_EQ(line.m_Subtitles[1].m_Duration, 2.0f);
    EXPECT_EQ(line.m_FMODEvent, 7u);
    EXPECT_EQ(line.m_Flags, 1u);
    EXPECT_FALSE(DialogueLinesFind(locator, 0x5556, line));

    EXPECT_EQ(DialogueLinesTextLength(locator, 0x700), 21u);
    EXPECT_EQ(DialogueLinesTextLength(locator, 0x999), 0u) << "no text counts as empty";
    locator.RemoveStringLookup({&fixture.m_Lookup, &fixture.m_Owner});
}
