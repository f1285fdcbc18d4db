// Cutting a text into words at any character of a separator set.
#pragma once

#include <string>
#include <vector>

/// Appends to `words` every maximal run of characters of `text` that holds none of the characters of
/// `separators`, in order. An empty text or an empty separator set appends nothing.
void SplitString(const std::string& text, const std::string& separators, std::vector<std::string>& words);
/// The words of SplitString as a new vector.
std::vector<std::string> SplitString(const std::string& text, const std::string& separators);
