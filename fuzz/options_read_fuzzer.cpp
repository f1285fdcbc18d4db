// libFuzzer target for the command-line option parsers: the input split at zero bytes into arguments
// after a program name, parsed into the option record, whose texts and failure report must stay
// terminated inside their fields, read for the physics memory's kind, and checked for unknown options,
// each reported once.
#include <cstring>
#include <string>
#include <vector>

#include "application/options.h"
#include "components/physics/physicsmemory.h"
#include "fuzz/fuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    std::vector<std::string> words{"VordaleKwy"};
    const char* text = reinterpret_cast<const char*>(data);
    for (size_t start = 0; start <= size && words.size() < 64;)
    {
        const void* zero = std::memchr(text + start, 0, size - start);
        const size_t end = zero ? size_t(static_cast<const char*>(zero) - text) : size;
        words.emplace_back(text + start, end - start);
        start = end + 1;
    }
    std::vector<const char*> argv;
    for (const std::string& word : words)
        argv.push_back(word.c_str());
    argv.push_back(nullptr);
    const i32 argc = i32(words.size());

    SProgramOptions options;
    const SProgramOptionsResult result = ProgramOptionsParse(argc, argv.data(), &options);
    FuzzCheck(FuzzTerminated(result.m_Message));
    FuzzCheck(result.m_Ok || (result.m_BadArgument > 0 && result.m_BadArgument < argc));
    FuzzCheck(FuzzTerminated(options.m_Display.m_WorldScene) && FuzzTerminated(options.m_CrashReporter.m_UiType) &&
              FuzzTerminated(options.m_CrashReporter.m_Host) && FuzzTerminated(options.m_Buttfile) &&
              FuzzTerminated(options.m_Bookmark));
    // The physics memory's own reading of the same arguments: a known kind or the default.
    const i32 kind = ParsePhysicsMemoryOption(argc, argv.data());
    FuzzCheck(kind >= E_PHYSICS_MEMORY_FREELIST_LARGE_BLOCK && kind <= E_PHYSICS_MEMORY_LEAK);
    volatile bool sink = ProgramOptionsHas(argc, argv.data(), "/h");
    (void)sink;
    // Each unknown argument is one of the arguments, reported once.
    struct SSeen
    {
        std::vector<std::string> m_Arguments;
    } seen;
    const u32 unknown = ProgramOptionsForEachUnknown(
        argc, argv.data(),
        [](const char* argument, void* user) { static_cast<SSeen*>(user)->m_Arguments.push_back(argument); }, &seen);
    FuzzCheck(unknown == seen.m_Arguments.size() && unknown < u32(argc));
    for (size_t i = 0; i < seen.m_Arguments.size(); ++i)
        for (size_t j = i + 1; j < seen.m_Arguments.size(); ++j)
            FuzzCheck(seen.m_Arguments[i] != seen.m_Arguments[j]);
    return 0;
}
