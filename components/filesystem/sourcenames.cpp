// The table of source to runtime extensions and the conversions and path hashes built on it.
#include "components/filesystem/sourcenames.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/strutil.h"

namespace
{
struct SExtensionMapping
{
    const char* m_Source;
    const char* m_Runtime;
};

// In the order of comparison; the source extensions are distinct.
const SExtensionMapping s_Extensions[] = {
    {"dds", "ddsc"},
    {"pfx", "pfxc"},
    {"physics", "physicsc"},
    {"pfi", "pfic"},
    {"aiteam", "aiteamc"},
    {"aiprop", "aipropc"},
    {"ulproj", "ulprojc"},
    {"cdoll", "cdollc"},
    {"seq", "seqc"},
    {"raw", "rawc"},
    {"bmp", "bmpc"},
    {"xml", "bin"},
    {"model_xml", "modelc"},
    {"tga", "ddsc"},
    {"vmod", "vmodc"},
    {"vehicle_parts_xml", "vmodc"},
    {"vehicle_deform_xml", "vmodc"},
    {"stunt_areas_xml", "vmodc"},
    {"vehicle_physics_xml", "physicsc"},
    {"water_tune", "water_tunec"},
    {"afsm", "afsmb"},
    {"icon_trig", "bin"},
    {"anim", "ban"},
    {"hkanim", "ban"},
    {"light_info", "light_infob"},
    {"ragdoll", "brd"},
    {"rdd", "brdd"},
    {"skeleton", "bsk"},
    {"font_xml", "font"},
    {"aijunc", "rg"},
    {"as", "asb"},
    {"acs", "acsb"},
    {"event_track", "event_trackb"},
    {"psm", "psmb"},
    {"rf", "brf"},
    {"mf", "bmf"},
    {"sst", "sstc"},
    {"csv", "csvc"},
    {"vengine", "venginec"},
    {"vfriction", "vfrictionc"},
    {"ccscenario", "ccscenarioc"},
    {"ccmap", "ccmapc"},
    {"ccdirector", "ccdirectorc"},
    {"ccenemy", "ccenemyc"},
    {"ccsequence", "ccsequencec"},
    {"dyn_obc", "dyn_obcc"},
    {"bts", "btc"},
    {"dest", "destc"},
    {"eff", "effc"},
    {"wtune", "wtunec"},
    {"ctune", "ctunec"},
    {"mtune", "mtunec"},
    {"ftune", "ftunec"},
    {"gtune", "gtunec"},
    {"cmtune", "cmtunec"},
    {"sound_tune", "sound_tunec"},
    {"etune", "etunec"},
    {"atune", "atunec"},
    {"gsr", "gsc"},
    {"environ", "environc"},
    {"reaction", "reactionc"},
    {"perception", "perceptionc"},
    {"hikc", "hikcc"},
    {"vocals", "vocalsc"},
    {"uitune", "uitunec"},
    {"sighttune", "sighttunec"},
    {"ammotune", "ammotunec"},
    {"attachtune", "attachtunec"},
    {"kzmissions", "kzmissionsc"},
};
static_assert(ARRAY_LENGTH(s_Extensions) == 69, "one row per source extension");

constexpr const char* FILENAMES_CHANNEL = "FILENAMES";
} // namespace

const char* LookupRuntimeExtension(const char* extension)
{
    if (!extension)
        return "";
    for (const SExtensionMapping& mapping : s_Extensions)
        if (std::strcmp(mapping.m_Source, extension) == 0)
            return mapping.m_Runtime;
    return "";
}

const char* GetRuntimeExtension(const char* path)
{
    const char* dot = path ? std::strrchr(path, '.') : nullptr;
    if (!dot)
    {
        VD_ASSERT_MSG(false, "No file extension");
        return "";
    }
    return LookupRuntimeExtension(dot + 1);
}

bool ConvertToRuntimeFileName(const char* source, char* destination, size_t size)
{
    if (!destination || size == 0)
        return false;
    if (!source)
    {
        destination[0] = 0;
        return false;
    }
    const char* dot = std::strrchr(source, '.');
    const char* extension = dot ? LookupRuntimeExtension(dot + 1) : "";
    if (*extension == 0)
        return StrLCpy(destination, source, size) < size;

    size_t prepend_len = size_t(dot - source) + 1;
    size_t extension_len = std::strlen(extension);
    size_t bufsz = size;
    VD_ASSERT((size_t)bufsz > prepend_len + extension_len);
    if (bufsz <= prepend_len + extension_len)
    {
        destination[0] = 0;
        return false;
    }
    std::memcpy(destination, source, prepend_len);
    std::memcpy(destination + prepend_len, extension, extension_len + 1);
    return true;
}

bool GetPathHash(const SRuntimeContainerInstance& instance, u32 name_hash, u32* out_hash)
{
    SRuntimeContainerProperty property = instance.FindProperty(name_hash);
    if (property.GetType() == NVariant::T_VARIANT_INTEGER)
    {
        *out_hash = u32(property.GetInt());
        return true;
    }
    if (property.GetType() == NVariant::T_VARIANT_STRING)
    {
        const char* text = property.GetString();
        if (text && *text)
        {
            VD_LOG_ERROR(FILENAMES_CHANNEL,
                         "Reading path [%s] the slow way.  Either code/content is out of date or an extension "
                         "mapping in resources/bin/compilers/locationc/prehash_filenames.py needs to be setup.",
                         text);
            char converted[512];
            ConvertToRuntimeFileName(text, converted, sizeof(converted));
            *out_hash = HashString(converted);
            return true;
        }
    }
    *out_hash = 0;
    return false;
}

const char* FindPropertyText(const THashedPropertyContainer& container, u32 key)
{
    const NVariant* value = container.FindValue(key);
    if (!value || value->GetType() != NVariant::T_VARIANT_STRING)
        return nullptr;
    const std::string& text = value->Get<std::string>();
    return text.empty() ? nullptr : text.c_str();
}

u32 GetPropertyPathHash(const THashedPropertyContainer& container, u32 key)
{
    const char* text = FindPropertyText(container, key);
    if (!text)
        return INVALID_PATH_HASH;
    char converted[256];
    ConvertToRuntimeFileName(text, converted, sizeof(converted));
    return HashData(converted, std::strlen(converted), 0);
}
