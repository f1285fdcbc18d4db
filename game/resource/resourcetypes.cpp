// Names of the resource loader types and the extension table.
#include "game/resource/resourcetypes.h"

#include <cstring>

namespace
{
struct STypeInfo
{
    const char* m_Name;
    bool m_Background;
};

const STypeInfo* TypeInfos()
{
    struct STable
    {
        STypeInfo m_Infos[E_LRT_COUNT];
    };
    // Built once, thread-safely, on first use.
    static const STable table = [] {
        STable built;
        for (STypeInfo& info : built.m_Infos)
            info = {"", false};
#define VD_LRT_INFO(name, value, background) built.m_Infos[value] = {#name, background};
        VD_RESOURCE_LOADER_TYPES(VD_LRT_INFO)
#undef VD_LRT_INFO
        return built;
    }();
    return table.m_Infos;
}

const SResourceExtension g_Extensions[] = {
    {".ddsc", E_LRT_Texture},
    {".hmddsc", E_LRT_Texture},
    {".pfxc", E_LRT_Pfx},
    {".deformc", E_LRT_Pfx},
    {".modelc", E_LRT_Model},
    {".meshc", E_LRT_Mesh},
    {".hrmeshc", E_LRT_HrMesh},
    {".mdic", E_LRT_ModelCollection},
    {".blo", E_LRT_Location},
    {".epe", E_LRT_ExportedBinary},
    {".ee", E_LRT_ExportedEntity},
    {".ban", E_LRT_Animation},
    {".brd", E_LRT_Ragdoll},
    {".brdd", E_LRT_RagdollDescription},
    {".hikcc", E_LRT_HumanIKCharacterization},
    {".bsk", E_LRT_Skeleton},
    {".asb", E_LRT_AnimationSet},
    {".xvmc", E_LRT_XvmScript},
    {".pfs", E_LRT_StaticCollision},
    {".acsb", E_LRT_AnimationScript},
    {".afsmb", E_LRT_StateMachine},
    {".guic", E_LRT_GuiScene},
    {".guimsh", E_LRT_GuiMesh},
    {".effc", E_LRT_Effect},
    {".trim", E_LRT_EffectBillboardTrimDetails},
    {".font", E_LRT_Font},
    {".obc", E_LRT_OcclusionBoxCollection},
    {".dyn_obcc", E_LRT_DynamicOccluderBoxCollection},
    {".shader_bundle", E_LRT_ShaderBundle},
    {".vb", E_LRT_VertexProgram},
    {".fb", E_LRT_FragmentProgram},
    {".btc", E_LRT_BehaviorTree},
    {".destc", E_LRT_HavokDestruction},
    {".csvc", E_LRT_CSV},
    {".mapiconsc", E_LRT_MapIcons},
    {".missionsc", E_LRT_Missions},
    {".restartpointsc", E_LRT_RestartPoints},
    {".navmeshc", E_LRT_NavMesh},
    {".gsc", E_LRT_GraphScriptStructure},
    {".gdc", E_LRT_GraphScriptData},
    {".gvc", E_LRT_GraphScriptGlobalVariables},
    {".vmod", E_LRT_VMod},
    {".vmodc", E_LRT_VMod},
    {".aisystune", E_LRT_AISysTune},
    {".aisystunec", E_LRT_AISysTune},
    {".wtunec", E_LRT_WeaponTdfTuning},
    {".gtdfc", E_LRT_GenericTdf},
    {".ctunec", E_LRT_CameraTdfTuning},
    {".mtunec", E_LRT_MovementTdfTuning},
    {".atunec", E_LRT_AimingTdfTuning},
    {".ftunec", E_LRT_ForcePulseTdfTuning},
    {".gtunec", E_LRT_GrapplingHookTdfTuning},
    {".cmtunec", E_LRT_CustomMovementTdfTuning},
    {".fmod_guids", E_LRT_FMODEventGuids},
    {".sound_tunec", E_LRT_SoundTdfTuning},
    {".etunec", E_LRT_EffectTdfTuning},
    {".environc", E_LRT_EnvironmentParameters},
    {".reactionc", E_LRT_ReactionSetting},
    {".perceptionc", E_LRT_PerceptionSetting},
    {".stringlookup", E_LRT_StringLookup},
    {".vocalsc", E_LRT_Vocals},
    {".vocals_settingsc", E_LRT_Vocals},
    {".junction_physicsc", E_LRT_JunctionPhysics},
    {".wavc", E_LRT_CompressedWav},
    {".physicsc", E_LRT_Physics},
    {".watertune", E_LRT_WaterTune},
    {".watertunec", E_LRT_WaterTune},
    {".uitunec", E_LRT_UITdfTuning},
    {".ammotunec", E_LRT_AmmunitoinTdfTuning},
    {".sighttunec", E_LRT_SightTdfTuning},
    {".attachtunec", E_LRT_AttachTdfTuning},
    {".terrainsystemc", E_LRT_TerrainSystemc},
    {".kzmissionsc", E_LRT_KZMissions},
};
} // namespace

const char* ResourceLoaderTypeName(u32 type)
{
    return type < E_LRT_COUNT ? TypeInfos()[type].m_Name : "";
}

bool ResourceLoaderTypeIsBackground(u32 type)
{
    return type < E_LRT_COUNT && TypeInfos()[type].m_Background;
}

const SResourceExtension* ResourceLoaderExtensions(u32* count)
{
    *count = u32(ARRAY_LENGTH(g_Extensions));
    return g_Extensions;
}

const char* ResourceLoaderExtensionOf(const char* name)
{
    return name ? std::strrchr(name, '.') : nullptr;
}
