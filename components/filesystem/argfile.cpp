// Argument arrays from the command line and the words of "commandline.txt".
#include "components/filesystem/argfile.h"

#include <cstring>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"

namespace
{
constexpr const char* ARGUMENT_CHANNEL = "DEFAULT";

char* CopyText(const char* text)
{
    return AllocatorStrDup(AllocatorGetDefault(), text);
}

char** AllocateArray(i32 count)
{
    if (count <= 0)
        return nullptr;
    return static_cast<char**>(AllocatorAlloc(AllocatorGetDefault(), sizeof(char*) * u64(count), 8));
}

/// Adds the file's words behind the `count` already stored and logs each one as a warning: these
/// arguments come from a file beside the program rather than from whoever started it.
void AddFileWords(char* file_text, i32* count, char** arguments)
{
    if (!file_text)
        return;
    i32 first = *count;
    SplitWords(file_text, count, arguments);
    for (i32 i = first; i < *count; ++i)
        VD_LOG_WARNING(ARGUMENT_CHANNEL, "Argument from %s: '%s'", ARGUMENT_FILE_NAME, arguments[i]);
    AllocatorFree(AllocatorGetDefault(), file_text);
}
} // namespace

i32 CountWords(const char* text)
{
    if (!text)
        return 0;
    char* copy = CopyText(text);
    if (!copy)
        return 0;
    i32 words = 0;
    char* cursor = nullptr;
    for (char* word = StrTok(copy, " ", &cursor); word; word = StrTok(nullptr, " ", &cursor))
        ++words;
    AllocatorFree(AllocatorGetDefault(), copy);
    return words;
}

void SplitWords(const char* text, i32* count, char** arguments)
{
    if (!text)
        return;
    char* copy = CopyText(text);
    if (!copy)
        return;
    char* cursor = nullptr;
    for (char* word = StrTok(copy, " ", &cursor); word; word = StrTok(nullptr, " ", &cursor))
    {
        char* stored = CopyText(word);
        if (stored)
            arguments[(*count)++] = stored;
    }
    AllocatorFree(AllocatorGetDefault(), copy);
}

char* ReadArgumentFile(const char* folder, i32* out_word_count)
{
    *out_word_count = 0;
    char path[512];
    if (u64(SNPrintf(path, sizeof(path), "%scommandline.txt", folder ? folder : "")) >= sizeof(path))
    {
        VD_LOG_ERROR(ARGUMENT_CHANNEL, "Argument file path too long in folder '%s'", folder);
        return nullptr;
    }
    char* text = nullptr;
    if (FileLoadText(path, AllocatorGetDefault(), &text, nullptr) != E_FILE_OK)
        return nullptr;
    for (char* p = text; *p; ++p)
        if (*p == '\n' || *p == '\r')
            *p = ' ';
    *out_word_count = CountWords(text);
    return text;
}

char** BuildArgumentsFromText(const char* text, const char* folder, i32* out_count)
{
    i32 file_words = 0;
    i32 text_words = CountWords(text);
    char* file_text = ReadArgumentFile(folder, &file_words);
    char** arguments = AllocateArray(text_words + file_words);
    *out_count = 0;
    if (!arguments)
    {
        AllocatorFree(AllocatorGetDefault(), file_text);
        return nullptr;
    }
    SplitWords(text, out_count, arguments);
    AddFileWords(file_text, out_count, arguments);
    return arguments;
}

char** BuildArgumentsFromArray(i32 count, const char* const* strings, const char* folder, i32* out_count)
{
    i32 file_words = 0;
    char* file_text = ReadArgumentFile(folder, &file_words);
    i32 given = strings && count > 0 ? count : 0;
    char** arguments = AllocateArray(given + file_words);
    *out_count = 0;
    if (!arguments)
    {
        AllocatorFree(AllocatorGetDefault(), file_text);
        return nullptr;
    }
    for (i32 i = 0; i < given; ++i)
    {
        char* stored = CopyText(strings[i] ? strings[i] : "");
        if (stored)
            arguments[(*out_count)++] = stored;
    }
    AddFileWords(file_text, out_count, arguments);
    return arguments;
}

void FreeArguments(i32 count, char** arguments)
{
    if (!arguments)
        return;
    for (i32 i = 0; i < count; ++i)
        AllocatorFree(AllocatorGetDefault(), arguments[i]);
    AllocatorFree(AllocatorGetDefault(), arguments);
}
