// libFuzzer target for the vocals files (".vocals_settingsc", ".vocalsc"): the same input read as a
// settings file and as a definition file, through the VFS-free entry points the loaders use.
#include "components/base/runtimecontainerloader.h"
#include "fuzz/fuzzsupport.h"
#include "game/sound/vocalsfiles.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzAlignedCopy copy(data, size);
    CRuntimeContainerLoader loader(copy.Data(), size);
    if (!loader.GetRoot())
        return 0;
    volatile size_t sink = 0;
    if (std::shared_ptr<SVocalsSettings> settings = VocalsReadSettings(*loader.GetRoot(), "fuzz.vocals_settingsc"))
    {
        for (const SVocalsTypeDef& type : settings->Types)
            sink = sink + type.GlobalFilters.size();
        sink = sink + settings->GlobalFilters.size();
    }
    if (std::shared_ptr<SVocalsDefinition> definition = VocalsReadDefinition(*loader.GetRoot(), "fuzz.vocalsc"))
        for (const SVocalsEventDef& event : definition->VocalEvents)
            sink = sink + event.Variations.size();
    return 0;
}
