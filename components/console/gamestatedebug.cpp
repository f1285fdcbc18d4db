// Registration of the game states' developer options.
#include "components/console/gamestatedebug.h"

#include "components/base/iconsole.h"
#include "components/console/console.h"
#include "components/console/debugmenu.h"

SGameStateDebugOptions g_GameStateDebugOptions;

namespace
{
struct SMenuItem
{
    const char* m_Path;
    enum EKind : u8
    {
        E_BOOL,
        E_FLOAT,
        E_COMMAND,
    } m_Kind;
    const char* m_Command;
    bool* m_Bool;
    f32* m_Float;
};
} // namespace

void RegisterGameStateDebugOptions(const SPhysicsDebugFlags& physics, CDebugMenu* menu, bool force_30fps)
{
    if (Base::IConsole* console = Base::GetConsole())
    {
        const struct
        {
            bool* m_Flag;
            const char* m_Name;
            const char* m_Help;
        } toggles[] = {
            {physics.m_Draw, "debug_physics_draw", "toggle"},
            {physics.m_DrawTrigger, "debug_physics_drawtrigger", "toggle triggerdraw"},
            {physics.m_DrawActiveCollisionAgents, "debug_DrawActiveCollisionAgents", "toggle"},
            {physics.m_DrawInactiveCollisionAgents, "debug_DrawInactiveCollisionAgents", "toggle"},
        };
        for (const auto& toggle : toggles)
            if (toggle.m_Flag && !console->FindCommand(toggle.m_Name))
                console->RegisterVariable(toggle.m_Flag, toggle.m_Name, toggle.m_Help, false);
    }
    if (!menu)
        return;
    SGameStateDebugOptions& o = g_GameStateDebugOptions;
    const SMenuItem items[] = {
        {"Dev|Graphics|PostEffects|Edit Parameters", SMenuItem::E_BOOL, nullptr, &o.m_PostEffectsEditMode, nullptr},
        {"Dev|Graphics|PostEffects|Fade in", SMenuItem::E_COMMAND, "posteffects_fadein", nullptr, nullptr},
        {"Dev|Graphics|PostEffects|Fade out", SMenuItem::E_COMMAND, "posteffects_fadeout", nullptr, nullptr},
        {"Dev|Graphics|ToggleForce30FPS", SMenuItem::E_COMMAND, "toggle_force30fps", nullptr, nullptr},
        {"Dev|Graphics|ToggleReferenceImage", SMenuItem::E_COMMAND, "gfx.reference.image", nullptr, nullptr},
        {"Dev|Reload|Lighting", SMenuItem::E_COMMAND, "debug_landscape_reloadgradients", nullptr, nullptr},
        {"Dev|Performance|CPU|1. Frame Profiler", SMenuItem::E_COMMAND, "debug_fprof", nullptr, nullptr},
        {"Dev|Performance|CPU|2. Dump Profiler Trace", SMenuItem::E_COMMAND, "debug_DumpProfilerTrace", nullptr,
         nullptr},
        {"Dev|Performance|BFBC|Draw Occluders for Camera", SMenuItem::E_COMMAND, "debug_DrawOccludersForCamera",
         nullptr, nullptr},
        {"Dev|Performance|BFBC|Draw Occluder OBBs wireframe (Red)", SMenuItem::E_COMMAND, "debug_DrawOccluderOBBs",
         nullptr, nullptr},
        {"Dev|Performance|BFBC|Draw Occluder OBBs filled (Red)", SMenuItem::E_COMMAND,
         "debug_DrawOccluderOBBsFilled", nullptr, nullptr},
        {"Dev|Performance|BFBC|Draw Dynamic AABBs (Green)", SMenuItem::E_COMMAND, "debug_DrawDynamicAABBs", nullptr,
         nullptr},
        {"Dev|Performance|BFBC|Draw Static AABBs (Blue)", SMenuItem::E_COMMAND, "debug_DrawStaticAABBs", nullptr,
         nullptr},
        {"Dev|Performance|BFBC|Draw Terrain AABBs (Black)", SMenuItem::E_COMMAND, "debug_DrawTerrainAABBs", nullptr,
         nullptr},
        {"Dev|Performance|BFBC|Draw Tree AABBs (Yellow)", SMenuItem::E_COMMAND, "debug_DrawTreeAABBs", nullptr,
         nullptr},
        {"Dev|Performance|BFBC|Remove occluder planes outside frustum", SMenuItem::E_COMMAND,
         "debug_RemoveOccPlanes", nullptr, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for Model-RB View", SMenuItem::E_COMMAND,
         "useBoundingBoxModelView", nullptr, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for Model-RB Shadow0123", SMenuItem::E_COMMAND,
         "useBoundingBoxModelShadow0123", nullptr, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for Model-RB Shadow4567", SMenuItem::E_COMMAND,
         "useBoundingBoxModelShadow4567", nullptr, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for Model-RB RSM", SMenuItem::E_COMMAND,
         "useBoundingBoxModelRSM", nullptr, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for TreeModel-RB View", SMenuItem::E_BOOL, nullptr,
         &o.m_TreeBoundingBoxView, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for TreeModel-RB Shadow0123", SMenuItem::E_BOOL, nullptr,
         &o.m_TreeBoundingBoxShadow0123, nullptr},
        {"Dev|Performance|Renderblock|Use BoundingBox for TreeModel-RB RSM", SMenuItem::E_BOOL, nullptr,
         &o.m_TreeBoundingBoxRsm, nullptr},
        {"Dev|Design|Measuring Tool [LB+RB+Y]", SMenuItem::E_BOOL, nullptr, &o.m_MeasuringTool, nullptr},
        {"Dev|Design|Angle Checker", SMenuItem::E_BOOL, nullptr, &o.m_AngleChecker, nullptr},
        {"Dev|Design|Show Controller Display", SMenuItem::E_BOOL, nullptr, &o.m_ControllerDisplayShown, nullptr},
        {"Dev|Design|Controller Display|Use LARGE Default", SMenuItem::E_BOOL, nullptr, &o.m_ControllerDisplayLarge,
         nullptr},
        {"Dev|Design|Controller Display|Use SMALL Default", SMenuItem::E_BOOL, nullptr, &o.m_ControllerDisplaySmall,
         nullptr},
        {"Dev|Design|Controller Display|Use VESKIN Default", SMenuItem::E_BOOL, nullptr,
         &o.m_ControllerDisplayVeskin, nullptr},
        {"Dev|Design|Controller Display|Scale (Percent)", SMenuItem::E_FLOAT, nullptr, nullptr,
         &o.m_ControllerDisplayScale},
        {"Dev|Design|Controller Display|Center X", SMenuItem::E_FLOAT, nullptr, nullptr, &o.m_ControllerDisplayCentreX},
        {"Dev|Design|Controller Display|Center Y", SMenuItem::E_FLOAT, nullptr, nullptr, &o.m_ControllerDisplayCentreY},
        {"Dev|Design|Controller Display|Show Analog Stick BG", SMenuItem::E_BOOL, nullptr, &o.m_AnalogStickBackground,
         nullptr},
        {"Dev|Design|Controller Display|Analog Stick Scale (Percent)", SMenuItem::E_FLOAT, nullptr, nullptr,
         &o.m_AnalogStickScale},
        {"Dev|Design|Controller Display|Analog Stick Offset X Scale (Percent)", SMenuItem::E_FLOAT, nullptr, nullptr,
         &o.m_AnalogStickOffsetXScale},
        {"Dev|Design|Controller Display|Analog Stick Offset Y (Pixels)", SMenuItem::E_FLOAT, nullptr, nullptr,
         &o.m_AnalogStickOffsetY},
        {"Dev|Performance|BFBC|Draw Water AABBs (Cyan)", SMenuItem::E_COMMAND, "debug_DrawWaterAABBs", nullptr,
         nullptr},
    };
    for (const SMenuItem& item : items)
    {
        switch (item.m_Kind)
        {
        case SMenuItem::E_BOOL:
            menu->AddBool(item.m_Bool, item.m_Path);
            break;
        case SMenuItem::E_FLOAT:
            menu->AddFloat(item.m_Float, item.m_Path, 1.0f);
            break;
        case SMenuItem::E_COMMAND:
            menu->AddCommand(item.m_Path, item.m_Command);
            break;
        }
        if (item.m_Kind == SMenuItem::E_COMMAND && std::string(item.m_Command) == "toggle_force30fps")
            menu->SetEntryText(item.m_Path, force_30fps ? "ToggleForce30FPS - (currently on)"
                                                        : "ToggleForce30FPS - (currently off)");
    }
}
