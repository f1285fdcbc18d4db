// libFuzzer target for the vocals files (".vocals_settingsc", ".vocalsc"): the same input read as a
// settings file and as a definition file, through the VFS-free entry points the loaders use.
#include "fuzz/fuzzcontainer.h"
#include "game/sound/vocalsfiles.h"

namespace
{
void ReadVocals(const SRuntimeContainerInstance& root)
{
    volatile size_t sink = 0;
    if (std::shared_ptr<SVocalsSettings> settings = VocalsReadSettings(root, "fuzz.vocals_settingsc"))
    {
        for (const SVocalsTypeDef& type : settings->Types)
            sink = sink + type.GlobalFilters.size();
        sink = sink + settings->GlobalFilters.size();
    }
    if (std::shared_ptr<SVocalsDefinition> definition = VocalsReadDefinition(root, "fuzz.vocalsc"))
        for (const SVocalsEventDef& event : definition->VocalEvents)
            sink = sink + event.Variations.size();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    return FuzzReadContainer(data, size, &ReadVocals);
}
