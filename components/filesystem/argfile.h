// Argument arrays built from the command line (as one text or as an array) followed by the words of
// "commandline.txt" in a given folder; every array and string comes from the default allocator.
#pragma once

#include "libs/corelibs/base/types.h"

/// The file of extra arguments, looked for in the folder given to the builders.
constexpr const char* ARGUMENT_FILE_NAME = "commandline.txt";

/// The space-separated words of `text`, then the words of the argument file in `folder`. Writes the
/// number of words to `out_count`; free the array with FreeArguments.
char** BuildArgumentsFromText(const char* text, const char* folder, i32* out_count);
/// Copies of the `count` strings, then the words of the argument file in `folder`.
char** BuildArgumentsFromArray(i32 count, const char* const* strings, const char* folder, i32* out_count);
/// Frees every string and then the array; null is ignored.
void FreeArguments(i32 count, char** arguments);
/// The argument file's text with line ends turned into spaces (free it through the default
/// allocator), or null with a word count of 0 when there is no such file.
char* ReadArgumentFile(const char* folder, i32* out_word_count);
/// Number of space-separated words of the text (0 for null).
i32 CountWords(const char* text);
/// Appends a separately allocated copy of each space-separated word of `text` at arguments[*count],
/// advancing *count; the array must have room for them.
void SplitWords(const char* text, i32* count, char** arguments);
