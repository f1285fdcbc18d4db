// The attached-effect statistics page: counts and parameter values of the attached instances of one
// selected owner category and usage, with history plots, plus listings of every allocated instance.
#pragma once

#include <string>
#include <vector>

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// One parameter value fed to an attached instance.
struct SAttachedParameterValue
{
    u32 m_Id;
    f32 m_Value[4];
};

/// A resource played by a usage slot: its identity (any stable pointer) and its name.
struct SAttachedResourceView
{
    const void* m_Identity;
    std::string m_Name;
};

/// A usage of a container as the page reads it: its hashed name, the effect and sound resources of its
/// slots (repeats allowed) and the usage chained to it (null at the end of the chain).
struct SAttachedUsageView
{
    u32 m_NameHash = 0;
    std::vector<SAttachedResourceView> m_Effects;
    std::vector<SAttachedResourceView> m_Sounds;
    const SAttachedUsageView* m_Next = nullptr;
};

/// An attached instance as the page reads it.
struct SAttachedInstanceView
{
    u32 m_UsageId = 0;
    const SAttachedUsageView* m_Usage = nullptr; ///< the usage record it plays for
    const void* m_Effect = nullptr; ///< identity of its effect resource, null without one
    const void* m_Sound = nullptr; ///< identity of its sound resource, null without one
    std::string m_EffectName;
    std::string m_SoundName;
    bool m_Is2D = false;
    bool m_Active = false;
    bool m_HasEventData = false; ///< its sound instance holds event data
    bool m_SoundLayer = false;
    CVector3f m_Position{0.0f, 0.0f, 0.0f};
    std::vector<SAttachedParameterValue> m_EffectParameters;
    std::vector<SAttachedParameterValue> m_SoundParameters;
};

/// An attached-effect container as the page reads it. The owner keeps it at a stable address while the
/// container lives: the page remembers the selected container by its address.
struct SAttachedContainerView
{
    std::vector<const SAttachedUsageView*> m_StaticUsages; ///< null for empty table slots
    std::vector<const SAttachedUsageView*> m_DynamicUsages; ///< null for empty table slots
    std::vector<const SAttachedInstanceView*> m_Instances;
    /// Set by AttachedInfoCollect when the container is of the selected category.
    bool m_Selected = false;
};

/// The page's selection, edited through the debug menu and console.
struct SAttachedInfoSelection
{
    i32 m_Category = -1; ///< 0 Vehicle, 1 Character, 2 Weapon, 3 PhysicsLayer; -1 page off
    i32 m_Usage = -1; ///< -1 all usages
    i32 m_Component = -1; ///< -1 none
    bool m_DrawInstances = false;
    bool m_ShowStatistics = false;
};
extern SAttachedInfoSelection g_AttachedInfoSelection;

/// Adds the selection's debug-menu entries (each integer under its graphics and its sound path) and the
/// console variables of the two switches, where a menu and a console exist.
void AttachedInfoRegisterDebugMenu();

/// Called by each container's owner every frame with the owner's category: gathers counts and
/// parameter values of the selected usage.
void AttachedInfoCollect(SAttachedContainerView& container, i32 category);
/// A one-off parameter received by a container: plotted when it belongs to the selected container and usage.
void AttachedInfoRecordOneOffParameter(const SAttachedContainerView& container, u32 usage_id, u32 parameter_id,
                                       const f32 (&value)[4]);
/// Draws the page once per frame after the owners have collected; `allocated` are the allocated
/// records of the attached-instance pool.
void DrawAttachedInfoPage(const std::vector<const SAttachedInstanceView*>& allocated);
/// True while one usage or all usages of the selected category are selected.
bool IsAttachedInfoUsageSelected();
/// The display name of a parameter or usage id (see the registry rules in the source).
std::string GetAttachedParameterDisplayName(u32 id);
/// The length of the four components for the vector parameters, the first component otherwise.
f32 GetAttachedParameterPlotValue(u32 id, const f32 (&value)[4]);
/// The text of the statistics listing over the allocated instances.
std::string FormatAttachedStatistics(const std::vector<const SAttachedInstanceView*>& allocated);
/// Forgets every plot and the selection state (not the menu selection), as at start.
void AttachedInfoReset();
