// Writes a seed corpus for the vocals fuzzer with the project's converter: a settings file with global
// filters and types, and a definition with vocal events.
#include <string>

#include "fuzz/fuzzcontainer.h"
#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    THashedPropertyContainer settings_root;
    THashedPropertyContainer& settings = FuzzChild(settings_root, "Settings");
    THashedPropertyContainer& filter = FuzzChild(FuzzChild(settings, "GlobalFilters"), "0");
    FuzzPut(filter, "MinRetriggerTime", 1.0f);
    FuzzPut(filter, "MaxRetriggerTime", 2.0f);
    FuzzPut(filter, "EnableEvent", std::string("vocals.on"));
    FuzzPut(filter, "DisableEvent", std::string("vocals.off"));
    THashedPropertyContainer& types = FuzzChild(settings, "Types");
    for (i32 i = 0; i < 2; ++i)
    {
        THashedPropertyContainer& type = FuzzChild(types, std::to_string(i));
        FuzzPut(type, "SettingsNameHash", i32(77 + i));
        FuzzPut(type, "PreDelay", 0.5f);
        FuzzPut(type, "GlobalFilters", std::vector<i32>{0});
        FuzzPut(type, "Type", i);
        FuzzPut(type, "MaxDistance", 40.0f);
        FuzzPut(type, "MaxTriggerCount", i32(2));
    }

    THashedPropertyContainer definition_root;
    THashedPropertyContainer& definition = FuzzChild(definition_root, "Definition");
    FuzzPut(definition, "MinRetriggerTime", 1.5f);
    FuzzPut(definition, "MaxExclRetriggerTime", 0.75f);
    THashedPropertyContainer& events = FuzzChild(definition, "VocalEvents");
    for (i32 i = 0; i < 2; ++i)
    {
        THashedPropertyContainer& event = FuzzChild(events, std::to_string(i));
        FuzzPut(event, "NameHash", i32(1000 + i));
        FuzzPut(event, "TypeIndex", i);
        FuzzPut(event, "Variations", std::vector<i32>{12, 13});
    }
    bool ok = FuzzWriteSeed(dir + "/settings.vocals_settingsc", FuzzContainerBlock(settings_root));
    ok &= FuzzWriteSeed(dir + "/definition.vocalsc", FuzzContainerBlock(definition_root));
    return ok ? 0 : 1;
}
