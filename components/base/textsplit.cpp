// Cutting a text into words at any character of a separator set.
#include "components/base/textsplit.h"

void SplitString(const std::string& text, const std::string& separators, std::vector<std::string>& words)
{
    if (text.empty() || separators.empty())
        return;
    size_t start = text.find_first_not_of(separators);
    while (start != std::string::npos)
    {
        size_t end = text.find_first_of(separators, start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = text.find_first_not_of(separators, end);
    }
}

std::vector<std::string> SplitString(const std::string& text, const std::string& separators)
{
    std::vector<std::string> words;
    SplitString(text, separators, words);
    return words;
}
