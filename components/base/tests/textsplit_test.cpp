// Cutting texts into words at separator sets.
#include <gtest/gtest.h>

#include "components/base/textsplit.h"

TEST(TextSplit, WordsAreMaximalRunsWithoutSeparators)
{
    struct SCase
    {
        const char* m_Text;
        const char* m_Separators;
        std::vector<std::string> m_Words;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {",a,,b,", ",", {"a", "b"}, "leading, trailing and repeated separators give no empty words"},
        {",,,", ",", {}, "only separators"},
        {"abc", "", {}, "an empty separator set gives nothing, not the whole text"},
        {"", ",", {}, "empty text"},
        {"f(1, 2)", "(),;= \t:<>", {"f", "1", "2"}, "the command-argument set"},
        {"a|b c", "|", {"a", "b c"}, "characters outside the set stay in the word"},
        {"word", " ", {"word"}, "no separator at all"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(SplitString(c.m_Text, c.m_Separators), c.m_Words);
    }
}

TEST(TextSplit, AppendsToTheGivenVector)
{
    std::vector<std::string> words = {"kept"};
    SplitString("x y", " ", words);
    EXPECT_EQ(words, (std::vector<std::string>{"kept", "x", "y"}));
}
