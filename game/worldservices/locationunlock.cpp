// Lookout-linked points of interest on the map.
#include "game/worldservices/locationunlock.h"

#include <mutex>
#include <unordered_map>

#include "game/worldservices/poimarkers.h"

namespace
{
struct STranslationTables
{
    const u64* m_First = nullptr;
    const u64* m_Second = nullptr;
    u32 m_Count = 0;
    bool m_Built = false;
    std::unordered_map<u64, u64> m_Forward;
    std::unordered_map<u64, u64> m_Backward;
    std::mutex m_Mutex;
};

STranslationTables& Tables()
{
    static STranslationTables tables;
    return tables;
}

/// Builds both maps on first use; later calls find them built.
STranslationTables& BuildObjectIdTranslationMaps()
{
    STranslationTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.m_Mutex);
    if (!tables.m_Built)
    {
        for (u32 i = 0; i < tables.m_Count; ++i)
        {
            tables.m_Forward.emplace(tables.m_First[i], tables.m_Second[i]);
            tables.m_Backward.emplace(tables.m_Second[i], tables.m_First[i]);
        }
        tables.m_Built = true;
    }
    return tables;
}

u64 Lookup(const std::unordered_map<u64, u64>& map, u64 id)
{
    const auto found = map.find(id);
    return found == map.end() ? 0 : found->second;
}

const SLookoutList* FindIn(const SLookoutPOIList* table, u64 id, u64 translated, bool use_translated)
{
    if (!table)
        return nullptr;
    for (u32 i = 0; i < table->m_LookoutList.GetSize(); ++i)
    {
        const SLookoutList& record = table->m_LookoutList[i];
        if (record.m_Id == id || (use_translated && record.m_Id == translated))
            return &record;
    }
    return nullptr;
}
} // namespace

void SetObjectIdTranslationTables(const u64* first, const u64* second, u32 count)
{
    STranslationTables& tables = Tables();
    std::lock_guard<std::mutex> lock(tables.m_Mutex);
    tables.m_First = first;
    tables.m_Second = second;
    tables.m_Count = first && second ? count : 0;
    tables.m_Forward.clear();
    tables.m_Backward.clear();
    tables.m_Built = false;
}

u64 TranslateObjectId(u64 id)
{
    return Lookup(BuildObjectIdTranslationMaps().m_Forward, id);
}

u64 TranslateObjectIdBack(u64 id)
{
    return Lookup(BuildObjectIdTranslationMaps().m_Backward, id);
}

const SLookoutList* CLocationUnlockManager::FindLookout(u64 lookout_id) const
{
    const u64 translated = TranslateObjectId(lookout_id);
    if (const SLookoutList* found = FindIn(m_CurrentTable, lookout_id, translated, true))
        return found;
    return FindIn(m_OldTable, lookout_id, 0, false);
}

const SPOIInfo* CLocationUnlockManager::FindPoiInfo(u64 id) const
{
    for (const SLookoutPOIList* table : {m_CurrentTable, m_OldTable})
    {
        if (!table)
            continue;
        for (u32 i = 0; i < table->m_POIList.GetSize(); ++i)
            if (table->m_POIList[i].m_Id == id)
                return &table->m_POIList[i];
    }
    return nullptr;
}

void CLocationUnlockManager::ShowLinkedPoisOnMap(u64 lookout_id, i32 reveal_type, ILinkedPoiWorld& world) const
{
    const SLookoutList* lookout = FindLookout(lookout_id);
    if (!lookout)
        return;
    for (u32 i = 0; i < lookout->m_List.GetSize(); ++i)
    {
        const u64 id = lookout->m_List[i];
        const u64 back = TranslateObjectIdBack(id);
        i8 state = world.GetPoiState(id);
        if (back != 0)
        {
            const i8 other = world.GetPoiState(back);
            state = other > state ? other : state;
        }
        boost::shared_ptr<ILivePoi> live = world.FindLivePoi(id, "LocationUnlockManager show ? on map");
        if (live)
        {
            if (i32(live->GetType()) == reveal_type && state == 0)
                state = 1;
            live->SetMapState(u8(state));
            if (!live->IsShownOnMap())
            {
                live->SetMapState(u8(state));
                live->ShowOnMap(0);
            }
            world.SetPoiState(live->GetObjectIdValue(), state);
            continue;
        }
        const SPOIInfo* info = FindPoiInfo(id);
        if (!info)
            continue;
        if (info->m_Type == reveal_type && state == 0)
            state = 1;
        SPoiData data;
        data.m_Position = info->m_Position;
        data.m_Id = info->m_Id;
        data.m_Type = u8(info->m_Type);
        data.m_State = u8(state);
        data.m_Flag = 1;
        data.m_VisibleOnMap = info->m_VisibleOnMap;
        if (IPoiMarkerList* list = GetPoiMarkerList())
        {
            if (list->FindPoi(data.m_Id))
                list->RemovePoi(data.m_Id);
            list->AddPoi(data);
        }
        world.SetPoiState(info->m_Id, state);
    }
}
