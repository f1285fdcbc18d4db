// Small routines other game code calls: events, hashed texts, dropzone files, animation helpers,
// emitter callback records and debug flags.
#include "game/debugpages/supportroutines.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "components/console/debugmenu.h"
#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

bool g_ShowEpeInformation = false;

namespace
{
/// Pairs of (hashed file name, value), sorted by name, one per name.
std::vector<std::pair<u32, i32>> g_DropzoneFiles;

std::vector<std::pair<u32, i32>>::iterator FindDropzone(u32 hash)
{
    return std::lower_bound(g_DropzoneFiles.begin(), g_DropzoneFiles.end(), hash,
                            [](const std::pair<u32, i32>& entry, u32 key) { return entry.first < key; });
}

constexpr f64 ANIMATION_FRAMES_PER_SECOND = 30.0;
} // namespace

// ---- Events ---------------------------------------------------------------------------------------

void SubscribeToEventIds(NEvent::CEventHandler& handler, NEvent::CEvent& handle, u32 count,
                         const NEvent::SEventId* ids)
{
    handler.Unsubscribe(handle);
    handle.RegisterIds(count, ids, NEvent::EVENT_SIGNATURE_ANY, true, true);
    handler.Subscribe(handle);
}

bool PostEventWithInteger(NEvent::CEvent& handle, i32 value)
{
    CEventSystem* events = CEventSystem::Instance;
    if (!events)
        return false;
    void* room = events->AllocPostedArguments(sizeof(i32));
    if (!room)
        return false;
    memcpy(room, &value, sizeof(value));
    NEvent::SEventArguments arguments;
    arguments.Set<i32>(1, static_cast<const i32*>(room));
    handle.Post(arguments);
    return true;
}

u32 HashAndRegisterText(const char* text)
{
    if (!text)
        text = "";
    const u32 id = HashData(text, strlen(text), 0);
    HashStringRegister(id, text);
    return id;
}

// ---- Dropzone files -------------------------------------------------------------------------------

void DropzoneFileSet(u32 name_hash, i32 value)
{
    auto it = FindDropzone(name_hash);
    if (it != g_DropzoneFiles.end() && it->first == name_hash)
        it->second = value;
    else
        g_DropzoneFiles.insert(it, {name_hash, value});
}

void DropzoneFileClear()
{
    g_DropzoneFiles.clear();
}

bool IsDropzoneFile(const char* file_name)
{
    if (!file_name)
        return false;
    const u32 hash = HashString(file_name);
    const auto it = FindDropzone(hash);
    return it != g_DropzoneFiles.end() && it->first == hash;
}

i32 GetDropzoneFileValue(const char* file_name)
{
    if (!file_name)
        return 0;
    const u32 hash = HashString(file_name);
    const auto it = FindDropzone(hash);
    return it != g_DropzoneFiles.end() && it->first == hash ? it->second : 0;
}

// ---- Animation ------------------------------------------------------------------------------------

i64 GetAnimationLengthInFrames(const SAnimationSlot* slots, u32 slot_count, u32 slot_index)
{
    if (!slots || slot_index >= slot_count)
        return 0;
    const SAnimationSlot& slot = slots[slot_index];
    if (slot.m_Count == 0 || !slot.m_Instances || !slot.m_Instances[0])
        return 0;
    // The product is taken in single precision as the duration is kept, so 1.99 s gives 59 frames.
    const f32 frames = slot.m_Instances[0]->GetDuration() * static_cast<f32>(ANIMATION_FRAMES_PER_SECOND);
    return static_cast<i64>(frames);
}

bool UpdateTransitionFade(STransitionFade& fade, f32 dt)
{
    if (fade.m_Instance)
    {
        fade.m_Time = fade.m_Instance->GetTime();
        fade.m_Weight = fade.m_Instance->GetWeight();
    }
    else
    {
        fade.m_Weight += dt * fade.m_Rate * static_cast<f32>(fade.m_Direction);
    }
    fade.m_Weight = std::clamp(fade.m_Weight, 0.0f, 1.0f);
    return !(fade.m_Direction == -1 && fade.m_Weight == 0.0f);
}

// ---- Emitter callback records ---------------------------------------------------------------------

SEmitterCallbackRecord& InitEmitterCallbackRecord(SEmitterCallbackRecord& out, const f32 (&matrix)[4][4])
{
    memcpy(out.m_Transform, matrix, sizeof(out.m_Transform));
    out.m_Fields[0] = 0;
    out.m_Fields[1] = 0;
    out.m_Fields[2] = 0;
    return out;
}

SEmitterCallbackRecord& InitEmitterCallbackRecordFromPosition(SEmitterCallbackRecord& out,
                                                              const SEmitterPositionSource& source)
{
    const f32 rows[4][4] = {
        {1.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 1.0f, 0.0f, 0.0f},
        {0.0f, 0.0f, 1.0f, 0.0f},
        {source.m_Position[0], source.m_Position[1], source.m_Position[2], 1.0f},
    };
    memcpy(out.m_Transform, rows, sizeof(out.m_Transform));
    out.m_Fields[0] = source.m_Value;
    out.m_Fields[1] = source.m_Value32;
    out.m_Fields[2] = 0;
    return out;
}

// ---- Debug flags ----------------------------------------------------------------------------------

void RegisterEpeInformationFlag()
{
    if (CDebugMenu::Instance)
        CDebugMenu::Instance->AddBool(&g_ShowEpeInformation, "Dev|Graphics|Effects|Show EPE Information");
}
