// The attached-effect statistics page: selection of a usage and component per container, named count
// and value plots, and the two listings of allocated attached instances.
#include "game/debugpages/attachedinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

#include "components/devtools/debugdraw.h"
#include "components/base/iconsole.h"
#include "components/console/debugmenu.h"
#include "game/debugpages/historyplotter.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

SAttachedInfoSelection g_AttachedInfoSelection;

namespace
{
constexpr u32 USAGE_NONE = 0;
constexpr u32 USAGE_ALL = 0xFFFFFFFFu;
constexpr u32 EMPTY_ID = 0xDEADBEEFu;
constexpr i32 CURSOR_X = 75;
constexpr i32 LINE_STEP = 16;
constexpr f32 TEXT_SCALE = 0.6f;
const CVector4f WHITE(1.0f, 1.0f, 1.0f, 1.0f);
const CVector4f GREEN(0.0f, 1.0f, 0.0f, 1.0f);
const CVector4f RED(1.0f, 0.0f, 0.0f, 1.0f);
const char* const CATEGORY_NAMES[] = {"Vehicle", "Character", "Weapon", "PhysicsLayer"};
const char* const VECTOR_PARAMETERS[] = {"Velocity", "MeasuredVelocity", "LocalVelocity", "MeasuredLocalVelocity",
                                         "MeasuredSpeed"};

/// A value's history with the range it has seen so far.
struct SNamedValuePlot
{
    SNamedValuePlot(const std::string& name, const CVector4f& colour)
        : m_Plot(512, 0.0f, 1024.0f, colour), m_Colour(colour), m_Name(name)
    {
        m_Plot.m_Minimum = m_Lowest;
        m_Plot.m_Maximum = m_Highest;
        m_Plot.m_Peak = m_Highest;
    }
    void Update(f32 value)
    {
        if (!(value >= m_Lowest))
        {
            m_Lowest = value;
            m_Plot.m_Minimum = value;
        }
        if (value > m_Highest)
        {
            m_Highest = value;
            m_Plot.m_Maximum = value;
            m_Plot.m_Peak = value;
        }
        m_Current = value;
    }

    CHistoryPlotter m_Plot;
    CVector4f m_Colour;
    f32 m_Lowest = 0.0f;
    f32 m_Highest = 0.0000001f;
    f32 m_Current = 0.0f;
    std::string m_Name;
};

/// A usage's instance count with its highest count.
struct SNamedCountPlot
{
    SNamedCountPlot(const std::string& name, const CVector4f& colour)
        : m_Plot(512, 0.0f, 1024.0f, colour), m_Colour(colour), m_Name(name)
    {
        m_Plot.m_Minimum = 0.0f;
        m_Plot.m_Maximum = 1.0f;
        m_Plot.m_Peak = 1.0f;
    }

    CHistoryPlotter m_Plot;
    CVector4f m_Colour;
    u32 m_Count = 0;
    u32 m_HighestCount = 0;
    std::string m_Name;
};

struct SAttachedInfoState
{
    u32 m_SelectedUsageId = USAGE_NONE;
    std::string m_SelectionText = "Unknown";
    i32 m_SelectedInstances = 0;
    i32 m_Selected2D = 0;
    const SAttachedContainerView* m_SelectedContainer = nullptr;
    // The selection as the page saw it last frame.
    i32 m_RememberedCategory = -1;
    i32 m_RememberedUsage = -1;
    i32 m_RememberedComponent = -1;
    const SAttachedContainerView* m_RememberedContainer = nullptr;
    std::map<u32, std::unique_ptr<SNamedCountPlot>> m_UsageCounts;
    std::map<u32, std::unique_ptr<SNamedValuePlot>> m_Parameters;
    std::map<u32, std::unique_ptr<SNamedValuePlot>> m_OneOffParameters;
    std::unique_ptr<SNamedValuePlot> m_InstanceCount;
    i32 m_CursorY = 0;
};
SAttachedInfoState g_State;

bool IsVectorParameter(u32 id)
{
    for (const char* name : VECTOR_PARAMETERS)
        if (HashString(name) == id)
            return true;
    return false;
}

/// The registry's text for an id, cut to the name when it reads "<10-character id> = <name>".
std::string RegistryText(u32 id)
{
    const char* text = HashStringLookup(id, "");
    if (!text)
        return std::string();
    if (strlen(text) > 13 && text[11] == '=')
        return std::string(text + 13);
    return std::string(text);
}

SNamedValuePlot& FindOrCreateValuePlot(std::map<u32, std::unique_ptr<SNamedValuePlot>>& plots, u32 id)
{
    std::unique_ptr<SNamedValuePlot>& plot = plots[id];
    if (!plot)
        plot = std::make_unique<SNamedValuePlot>(GetAttachedParameterDisplayName(id), NextPlotColour());
    return *plot;
}

void UpdateParameterPlots(const std::vector<SAttachedParameterValue>& parameters)
{
    for (const SAttachedParameterValue& parameter : parameters)
        FindOrCreateValuePlot(g_State.m_Parameters, parameter.m_Id)
            .Update(GetAttachedParameterPlotValue(parameter.m_Id, parameter.m_Value));
}

/// Position of a usage id in the static table followed by the dynamic one (empty slots count); -1 when absent.
i32 UsagePosition(const SAttachedContainerView& container, u32 usage_id)
{
    i32 position = 0;
    for (const SAttachedUsageView* usage : container.m_StaticUsages)
    {
        if (usage && usage->m_NameHash == usage_id)
            return position;
        ++position;
    }
    for (const SAttachedUsageView* usage : container.m_DynamicUsages)
    {
        if (usage && usage->m_NameHash == usage_id)
            return position;
        ++position;
    }
    return -1;
}

/// The resources of a list, ordered by identity with repeats dropped, so their numbers stay stable.
std::vector<const SAttachedResourceView*> UniqueResources(const std::vector<SAttachedResourceView>& resources)
{
    std::vector<const SAttachedResourceView*> unique;
    for (const SAttachedResourceView& resource : resources)
        unique.push_back(&resource);
    std::stable_sort(unique.begin(), unique.end(), [](const SAttachedResourceView* a, const SAttachedResourceView* b) {
        return std::less<const void*>()(a->m_Identity, b->m_Identity);
    });
    unique.erase(std::unique(unique.begin(), unique.end(),
                             [](const SAttachedResourceView* a, const SAttachedResourceView* b) {
                                 return a->m_Identity == b->m_Identity;
                             }),
                 unique.end());
    return unique;
}

void Print(const CVector4f& colour, bool advance, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Print(const CVector4f& colour, bool advance, const char* format, ...)
{
    char text[DEBUG_PRINT_MAX + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    DebugPrintScreen(CURSOR_X, g_State.m_CursorY, colour, TEXT_SCALE, "%s", text);
    if (advance)
        g_State.m_CursorY += LINE_STEP;
}

void ClearSelectionPlots()
{
    g_State.m_UsageCounts.clear();
    g_State.m_Parameters.clear();
    g_State.m_OneOffParameters.clear();
    g_State.m_InstanceCount.reset();
    g_State.m_SelectedUsageId = USAGE_NONE;
    g_State.m_SelectedInstances = 0;
    g_State.m_Selected2D = 0;
    g_State.m_SelectionText = "Unknown";
}

void DrawInstanceListing(const std::vector<const SAttachedInstanceView*>& allocated)
{
    for (const SAttachedInstanceView* instance : allocated)
    {
        if (!instance)
            continue;
        std::string text = instance->m_UsageId == EMPTY_ID ? "(empty)" : RegistryText(instance->m_UsageId);
        if (instance->m_SoundLayer)
            text += " SoundLayer";
        const bool alive = instance->m_Active || instance->m_HasEventData || instance->m_SoundLayer;
        const CVector4f& colour = alive ? GREEN : RED;
        if (instance->m_Is2D)
        {
            DebugPrintScreen(CURSOR_X, g_State.m_CursorY, colour, TEXT_SCALE, "%s", text.c_str());
            g_State.m_CursorY += LINE_STEP;
        }
        else
        {
            DebugPrintWorld(instance->m_Position, colour, 1.0f, "%s", text.c_str());
        }
    }
}
} // namespace

// ---- Registration ---------------------------------------------------------------------------------

void AttachedInfoRegisterDebugMenu()
{
    SAttachedInfoSelection& s = g_AttachedInfoSelection;
    if (CDebugMenu* menu = CDebugMenu::Instance)
    {
        const struct
        {
            i32* m_Value;
            const char* m_Graphics;
            const char* m_Sound;
        } integers[] = {
            {&s.m_Category, "Dev|Graphics|Effects|Attached Info Category", "Dev|Sound|Attached Effects|Attached Info Category"},
            {&s.m_Usage, "Dev|Graphics|Effects|Attached Info Usage", "Dev|Sound|Attached Effects|Attached Info Usage"},
            {&s.m_Component, "Dev|Graphics|Effects|Attached Info Usage Component",
             "Dev|Sound|Attached Effects|Attached Info Usage Component"},
        };
        for (const auto& entry : integers)
        {
            menu->AddInt(entry.m_Value, entry.m_Graphics, 1);
            menu->AddInt(entry.m_Value, entry.m_Sound, 1);
        }
    }
    RegisterConsoleBool(&s.m_DrawInstances, "sound_attached_effects_draw_instances", "Draw every attached instance",
                        "Dev|Graphics|Effects|Debug Draw Attached Instances");
    RegisterConsoleBool(&s.m_ShowStatistics, "sound_attached_effects_show_statistics",
                        "Print the most frequent attached instances",
                        "Dev|Graphics|Effects|Debug Draw Attached Statistics");
}

// ---- Names and values -----------------------------------------------------------------------------

std::string GetAttachedParameterDisplayName(u32 id)
{
    // No attached-effect name table answers here, so every id takes the registry's text.
    if (IsVectorParameter(id))
        return RegistryText(id) + " (length)";
    if (id == EMPTY_ID)
        return "(empty)";
    return RegistryText(id);
}

f32 GetAttachedParameterPlotValue(u32 id, const f32 (&value)[4])
{
    if (IsVectorParameter(id))
        return std::sqrt(value[0] * value[0] + value[1] * value[1] + value[2] * value[2] + value[3] * value[3]);
    return value[0];
}

bool IsAttachedInfoUsageSelected()
{
    return g_State.m_SelectedUsageId != USAGE_NONE;
}

// ---- Collection -----------------------------------------------------------------------------------

void AttachedInfoCollect(SAttachedContainerView& container, i32 category)
{
    const SAttachedInfoSelection& selection = g_AttachedInfoSelection;
    if (category != selection.m_Category)
    {
        container.m_Selected = false;
        return;
    }
    container.m_Selected = true;
    g_State.m_SelectedContainer = &container;
    g_State.m_SelectedUsageId = USAGE_NONE;
    g_State.m_SelectionText = "Unknown";

    const i32 static_count = static_cast<i32>(container.m_StaticUsages.size());
    const i32 dynamic_count = static_cast<i32>(container.m_DynamicUsages.size());
    const SAttachedUsageView* usage = nullptr;
    if (selection.m_Usage == -1)
    {
        g_State.m_SelectedUsageId = USAGE_ALL;
        for (auto& entry : g_State.m_UsageCounts)
            entry.second->m_Count = 0;
        for (const SAttachedInstanceView* instance : container.m_Instances)
        {
            if (!instance)
                continue;
            std::unique_ptr<SNamedCountPlot>& plot = g_State.m_UsageCounts[instance->m_UsageId];
            if (!plot)
            {
                const std::string name = GetAttachedParameterDisplayName(instance->m_UsageId) + "(" +
                                         std::to_string(UsagePosition(container, instance->m_UsageId)) + ")";
                plot = std::make_unique<SNamedCountPlot>(name, NextPlotColour());
            }
            ++plot->m_Count;
            plot->m_HighestCount = std::max(plot->m_HighestCount, plot->m_Count);
        }
    }
    else if (selection.m_Usage >= 0 && selection.m_Usage < static_count)
    {
        usage = container.m_StaticUsages[selection.m_Usage];
        if (usage)
        {
            g_State.m_SelectedUsageId = usage->m_NameHash;
            g_State.m_SelectionText = GetAttachedParameterDisplayName(usage->m_NameHash);
        }
    }
    else if (selection.m_Usage >= static_count && selection.m_Usage < static_count + dynamic_count)
    {
        usage = container.m_DynamicUsages[selection.m_Usage - static_count];
        if (usage)
        {
            g_State.m_SelectedUsageId = usage->m_NameHash;
            g_State.m_SelectionText = GetAttachedParameterDisplayName(usage->m_NameHash) + "(Dynamic)";
        }
    }

    // A component: one effect or sound of the usage chain, numbered effects first, then sounds, per usage.
    const void* selected_effect = nullptr;
    const void* selected_sound = nullptr;
    const SAttachedUsageView* component_usage = nullptr;
    if (usage && selection.m_Component != -1)
    {
        i32 number = 0;
        i32 chain_position = 0;
        for (const SAttachedUsageView* link = usage; link && !component_usage; link = link->m_Next, ++chain_position)
        {
            const auto effects = UniqueResources(link->m_Effects);
            const auto sounds = UniqueResources(link->m_Sounds);
            const SAttachedResourceView* chosen = nullptr;
            for (const SAttachedResourceView* effect : effects)
                if (number++ == selection.m_Component)
                {
                    chosen = effect;
                    selected_effect = effect->m_Identity;
                    break;
                }
            if (!chosen)
                for (const SAttachedResourceView* sound : sounds)
                    if (number++ == selection.m_Component)
                    {
                        chosen = sound;
                        selected_sound = sound->m_Identity;
                        break;
                    }
            if (chosen)
            {
                component_usage = link;
                g_State.m_SelectionText += "[" + std::to_string(chain_position) + "] " + chosen->m_Name;
            }
        }
    }

    if (g_State.m_SelectedUsageId == USAGE_NONE)
        return;
    for (const SAttachedInstanceView* instance : container.m_Instances)
    {
        if (!instance || instance->m_UsageId != g_State.m_SelectedUsageId)
            continue;
        if (component_usage && instance->m_Usage != component_usage)
            continue;
        bool counted = false;
        if (!selected_effect && (!selected_sound || instance->m_Sound == selected_sound))
        {
            UpdateParameterPlots(instance->m_SoundParameters);
            counted = true;
        }
        if (!selected_sound && (!selected_effect || instance->m_Effect == selected_effect))
        {
            UpdateParameterPlots(instance->m_EffectParameters);
            counted = true;
        }
        if (!counted)
            continue;
        ++g_State.m_SelectedInstances;
        if (instance->m_Is2D)
            ++g_State.m_Selected2D;
    }
}

void AttachedInfoRecordOneOffParameter(const SAttachedContainerView& container, u32 usage_id, u32 parameter_id,
                                       const f32 (&value)[4])
{
    if (!container.m_Selected || g_State.m_SelectedContainer != &container || usage_id != g_State.m_SelectedUsageId)
        return;
    FindOrCreateValuePlot(g_State.m_OneOffParameters, parameter_id)
        .Update(GetAttachedParameterPlotValue(parameter_id, value));
}

// ---- Drawing --------------------------------------------------------------------------------------

std::string FormatAttachedStatistics(const std::vector<const SAttachedInstanceView*>& allocated)
{
    std::map<std::string, u32> counts;
    u32 total = 0;
    for (const SAttachedInstanceView* instance : allocated)
    {
        if (!instance)
            continue;
        ++total;
        const std::string& resource = instance->m_Effect ? instance->m_EffectName : instance->m_SoundName;
        ++counts[GetAttachedParameterDisplayName(instance->m_UsageId) + " " + resource];
    }
    std::vector<std::pair<std::string, u32>> keys(counts.begin(), counts.end());
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::string text = "Allocated Instance Count = " + std::to_string(total) + "\n";
    if (!keys.empty())
    {
        const size_t shown = std::min<size_t>(keys.size(), 10);
        text += "Top " + std::to_string(shown) + " active attached instances:\n";
        for (size_t i = 0; i < shown; ++i)
            text += std::to_string(keys[i].second) + " " + keys[i].first + "\n";
    }
    return text;
}

void DrawAttachedInfoPage(const std::vector<const SAttachedInstanceView*>& allocated)
{
    const SAttachedInfoSelection& selection = g_AttachedInfoSelection;
    if (selection.m_DrawInstances)
        DrawInstanceListing(allocated);
    if (selection.m_ShowStatistics)
        DebugPrintScreen(20, 20, WHITE, 0.6f, "%s", FormatAttachedStatistics(allocated).c_str());

    if (selection.m_Category != -1)
    {
        if (selection.m_Category != g_State.m_RememberedCategory || selection.m_Usage != g_State.m_RememberedUsage ||
            selection.m_Component != g_State.m_RememberedComponent ||
            g_State.m_SelectedContainer != g_State.m_RememberedContainer)
        {
            ClearSelectionPlots();
            g_State.m_RememberedCategory = selection.m_Category;
            g_State.m_RememberedUsage = selection.m_Usage;
            g_State.m_RememberedComponent = selection.m_Component;
            g_State.m_RememberedContainer = g_State.m_SelectedContainer;
        }

        if (selection.m_Category < 0 || selection.m_Category > 3)
        {
            Print(WHITE, false, "Unknown AttachedInfo category index %d", selection.m_Category);
        }
        else
        {
            const char* category = CATEGORY_NAMES[selection.m_Category];
            if (!g_State.m_InstanceCount)
                g_State.m_InstanceCount = std::make_unique<SNamedValuePlot>("Instance Count", WHITE);
            SNamedValuePlot& instances = *g_State.m_InstanceCount;
            if (g_State.m_SelectedUsageId == USAGE_ALL)
            {
                u32 total = 0;
                for (const auto& entry : g_State.m_UsageCounts)
                    total += entry.second->m_Count;
                instances.Update(static_cast<f32>(total));
                Print(WHITE, true, "Current %s has %d instances (%d max)", category, static_cast<i32>(total),
                      static_cast<i32>(instances.m_Highest));
                instances.m_Plot.AddValue(instances.m_Current);
                instances.m_Plot.Draw();
                for (const auto& entry : g_State.m_UsageCounts)
                {
                    SNamedCountPlot& usage = *entry.second;
                    Print(usage.m_Colour, true, "%s : %d (Max %d)", usage.m_Name.c_str(),
                          static_cast<i32>(usage.m_Count), static_cast<i32>(usage.m_HighestCount));
                    usage.m_Plot.m_Maximum = instances.m_Highest;
                    usage.m_Plot.m_Peak = instances.m_Highest;
                    usage.m_Plot.AddValue(static_cast<f32>(usage.m_Count));
                    usage.m_Plot.Draw();
                }
            }
            else if (g_State.m_SelectedUsageId == USAGE_NONE)
            {
                Print(WHITE, false, "Current %s selected unknown usage index %d", category, selection.m_Usage);
            }
            else
            {
                instances.Update(static_cast<f32>(g_State.m_SelectedInstances));
                Print(instances.m_Colour, true, "%s Usage '%s' has %d ATTACHED Instance(s) Max %d", category,
                      g_State.m_SelectionText.c_str(), static_cast<i32>(instances.m_Current),
                      static_cast<i32>(instances.m_Highest));
                instances.m_Plot.AddValue(instances.m_Current);
                instances.m_Plot.Draw();
                g_State.m_SelectedInstances = 0;
                if (g_State.m_Selected2D != 0)
                {
                    Print(WHITE, true, "Contains %d 2D ATTACHED Instance(s)", g_State.m_Selected2D);
                    g_State.m_Selected2D = 0;
                }
                for (const auto& entry : g_State.m_Parameters)
                {
                    SNamedValuePlot& plot = *entry.second;
                    Print(plot.m_Colour, true, "%s : %f (%f to %f)", plot.m_Name.c_str(), f64(plot.m_Current),
                          f64(plot.m_Lowest), f64(plot.m_Highest));
                    plot.m_Plot.AddValue(plot.m_Current);
                    plot.m_Plot.Draw();
                }
                for (const auto& entry : g_State.m_OneOffParameters)
                {
                    SNamedValuePlot& plot = *entry.second;
                    Print(plot.m_Colour, true, "%s : %f (%f to %f) One-Off Parameter", plot.m_Name.c_str(),
                          f64(plot.m_Current), f64(plot.m_Lowest), f64(plot.m_Highest));
                    plot.m_Plot.AddValue(plot.m_Current);
                    plot.m_Plot.Draw();
                }
            }
        }
    }
    g_State.m_CursorY = 0;
}

void AttachedInfoReset()
{
    ClearSelectionPlots();
    g_State = SAttachedInfoState{};
}
