// The AI tuning file's built-in type library, reader and writer.
#include "game/ai/aiglobals.h"

#include <cstring>
#include <string>

#include "components/base/tdflibrarybuilder.h"
#include "game/resource/tdfinstancefile.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/tdf/tdf.h"
#include "libs/tdf/tdfread.h"

namespace
{
#define AI_ARRAY_LENGTH(a) u32(sizeof(a) / sizeof((a)[0]))

// The parts of `AIGlobals` whose readers (navigation, perception) are not built yet are described as
// runs of reserved words, so that every member keeps its offset and the record its size.
struct SReservedRun
{
    std::vector<std::string> m_Names;
    std::vector<STdfLibraryMember> m_Members;

    SReservedRun(const char* prefix, u32 words)
    {
        m_Names.reserve(words);
        for (u32 i = 0; i < words; ++i)
            m_Names.push_back(std::string(prefix) + std::to_string(i));
        for (u32 i = 0; i < words; ++i)
            m_Members.push_back({m_Names[i].c_str(), "uint32", 4 * i});
    }
};

std::vector<u8> BuildLibrary()
{
    static const SReservedRun s_Gps("GPSReserved", 128);
    static const SReservedRun s_Perception("PerceptionReserved", 54);
    static const STdfLibraryMember s_Traffic[] = {
        {"TrafficLight_Time_RedGreen", "uint32", 0},
        {"TrafficLight_Time_Yellow", "uint32", 4},
        {"TrafficLight_Time_YieldFlash", "uint32", 8},
    };
    static const STdfLibraryMember s_Follow[] = {
        {"SpeedControl_P", "float", 0},
        {"SpeedControl_I", "float", 4},
        {"SpeedControl_D", "float", 8},
    };
    static const STdfLibraryMember s_Locomotion[] = {{"Follow", "FollowParams", 0}};
    static const STdfLibraryMember s_Token[] = {
        {"DebugName", "String", offsetof(SAiActionToken, m_DebugName)},
        {"Count", "uint32", offsetof(SAiActionToken, m_Count)},
        {"AcquireWaitMin", "float", offsetof(SAiActionToken, m_AcquireWaitMin)},
        {"AcquireWaitMax", "float", offsetof(SAiActionToken, m_AcquireWaitMax)},
        {"TokenCooldownMin", "float", offsetof(SAiActionToken, m_TokenCooldownMin)},
        {"TokenCooldownMax", "float", offsetof(SAiActionToken, m_TokenCooldownMax)},
    };
    static const STdfLibraryMember s_TokenList[] = {{"Tokens", "ActionToken[]", 0}};
    static const STdfLibraryMember s_VarInt[] = {{"Name", "String", 0}, {"Val", "uint32", 8}};
    static const STdfLibraryMember s_VarFloat[] = {{"Name", "String", 0}, {"Val", "float", 8}};
    static const STdfLibraryMember s_VarBool[] = {{"Name", "String", 0}, {"Val", "uint8", 8}};
    static const STdfLibraryMember s_VarVec3[] = {
        {"Name", "String", 0}, {"ValX", "float", 8}, {"ValY", "float", 12}, {"ValZ", "float", 16}};
    static const STdfLibraryMember s_VarList[] = {
        {"Ints", "VariableInt[]", 0},
        {"Floats", "VariableFloat[]", 16},
        {"Bools", "VariableBool[]", 32},
        {"Vec3s", "VariableVec3[]", 48},
    };
    static const STdfLibraryMember s_Globals[] = {
        {"TrafficSettings", "TrafficSettings", offsetof(SAiGlobals, m_TrafficSettings)},
        {"Reserved12", "uint32", 12},
        {"GPSSettings", "GPSSettings", offsetof(SAiGlobals, m_GpsSettings)},
        {"Locomotion", "LocomotionData", offsetof(SAiGlobals, m_Locomotion)},
        {"Reserved540", "uint32", 540},
        {"Perception", "PerceptionSettings", offsetof(SAiGlobals, m_Perception)},
        {"ActionTokens", "ActionTokenList", offsetof(SAiGlobals, m_ActionTokens)},
        {"BlackboardVariables", "BlackboardVarList", offsetof(SAiGlobals, m_BlackboardInts)},
    };
    const STdfLibraryType types[] = {
        {"TrafficSettings", 12, 4, HashString("TrafficSettings"), nullptr, s_Traffic, AI_ARRAY_LENGTH(s_Traffic)},
        {"GPSSettings", 512, 8, HashString("GPSSettings"), nullptr, s_Gps.m_Members.data(),
         u32(s_Gps.m_Members.size())},
        {"PerceptionSettings", 216, 8, HashString("PerceptionSettings"), nullptr, s_Perception.m_Members.data(),
         u32(s_Perception.m_Members.size())},
        {"FollowParams", 12, 4, HashString("FollowParams"), nullptr, s_Follow, AI_ARRAY_LENGTH(s_Follow)},
        {"LocomotionData", 12, 4, HashString("LocomotionData"), nullptr, s_Locomotion, AI_ARRAY_LENGTH(s_Locomotion)},
        {"ActionToken", 32, 8, HashString("ActionToken"), nullptr, s_Token, AI_ARRAY_LENGTH(s_Token)},
        {"ActionToken[]", 16, 8, HashString("ActionToken[]"), "ActionToken", nullptr, 0},
        {"ActionTokenList", 16, 8, HashString("ActionTokenList"), nullptr, s_TokenList, AI_ARRAY_LENGTH(s_TokenList)},
        {"VariableInt", 16, 8, HashString("VariableInt"), nullptr, s_VarInt, AI_ARRAY_LENGTH(s_VarInt)},
        {"VariableFloat", 16, 8, HashString("VariableFloat"), nullptr, s_VarFloat, AI_ARRAY_LENGTH(s_VarFloat)},
        {"VariableBool", 16, 8, HashString("VariableBool"), nullptr, s_VarBool, AI_ARRAY_LENGTH(s_VarBool)},
        {"VariableVec3", 24, 8, HashString("VariableVec3"), nullptr, s_VarVec3, AI_ARRAY_LENGTH(s_VarVec3)},
        {"VariableInt[]", 16, 8, HashString("VariableInt[]"), "VariableInt", nullptr, 0},
        {"VariableFloat[]", 16, 8, HashString("VariableFloat[]"), "VariableFloat", nullptr, 0},
        {"VariableBool[]", 16, 8, HashString("VariableBool[]"), "VariableBool", nullptr, 0},
        {"VariableVec3[]", 16, 8, HashString("VariableVec3[]"), "VariableVec3", nullptr, 0},
        {"BlackboardVarList", 64, 8, HashString("BlackboardVarList"), nullptr, s_VarList, AI_ARRAY_LENGTH(s_VarList)},
        {"AIGlobals", sizeof(SAiGlobals), 8, HashString("AIGlobals"), nullptr, s_Globals, AI_ARRAY_LENGTH(s_Globals)},
    };
    std::vector<u8> image;
    TdfBuildTypeLibrary("AIGlobals_tdf", types, AI_ARRAY_LENGTH(types), &image);
    return image;
}

const std::vector<u8>& Library()
{
    static const std::vector<u8> s_Library = BuildLibrary();
    return s_Library;
}
} // namespace

CAiGlobalsFile::~CAiGlobalsFile()
{
    if (m_Context)
    {
        if (m_Instance)
            TdfContextFree(m_Context, const_cast<SAiGlobals*>(m_Instance));
        TdfContextDestroy(m_Context);
    }
}

std::unique_ptr<CAiGlobalsFile> CAiGlobalsFile::Read(const u8* data, u64 size, const char* path)
{
    std::unique_ptr<CAiGlobalsFile> file(new CAiGlobalsFile());
    file->m_Context = TdfCreateContextWithLibrary(Library());
    STdfInstanceInfo info{};
    ETdfError result = file->m_Context ? TdfGetInstanceInfo(file->m_Context, data, size, 0, &info) : E_TDF_ERROR_OK;
    if (file->m_Context && (result == E_TDF_ERROR_OK || result == E_TDF_ERROR_UNRESOLVED_TYPES))
    {
        STdfReadParams params;
        TdfReadParamsInit(&params, data, size, info.m_NameHash, HashString("AIGlobals"));
        STdfReadResult read{nullptr, 0};
        result = TdfContextReadInstance(file->m_Context, &params, &read);
        if ((result == E_TDF_ERROR_OK || result == E_TDF_ERROR_UNRESOLVED_TYPES) && read.m_Instance)
        {
            file->m_Instance = static_cast<const SAiGlobals*>(read.m_Instance);
            return file;
        }
    }
    VD_LOG_ERROR("AI", "Invalid AI settings file '%s'", path ? path : "?");
    return nullptr;
}

std::vector<u8> AiGlobalsWrite(const std::vector<SAiActionTokenDesc>& tokens)
{
    STdfContext* context = TdfCreateContextWithLibrary(Library());
    if (!context)
        return {};
    std::vector<SAiActionToken> records(tokens.size());
    for (size_t i = 0; i < tokens.size(); ++i)
    {
        const SAiActionTokenDesc& t = tokens[i];
        records[i] = {t.m_DebugName, t.m_Count, t.m_AcquireWaitMin, t.m_AcquireWaitMax, t.m_TokenCooldownMin,
                      t.m_TokenCooldownMax, 0};
    }
    SAiGlobals globals;
    memset(static_cast<void*>(&globals), 0, sizeof(globals));
    globals.m_TrafficSettings = SAiTrafficSettings();
    globals.m_Locomotion = SAiFollowParams();
    globals.m_ActionTokens = {records.empty() ? nullptr : records.data(), u32(records.size()), 0};
    std::vector<u8> image = TdfWriteSingleInstance(context, "aisystem", HashString("AIGlobals"), &globals);
    TdfContextDestroy(context);
    return image;
}
