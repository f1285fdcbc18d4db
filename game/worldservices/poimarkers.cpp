// The process-wide marker list pointer and marker id counter.
#include "game/worldservices/poimarkers.h"

#include <atomic>

namespace
{
IPoiMarkerList* s_MarkerList = nullptr;
std::atomic<u32> s_LastMarkerId{0};
} // namespace

IPoiMarkerList* GetPoiMarkerList()
{
    return s_MarkerList;
}

void SetPoiMarkerList(IPoiMarkerList* list)
{
    s_MarkerList = list;
}

u32 NewPoiMarkerId()
{
    u32 id = s_LastMarkerId.fetch_add(1) + 1;
    // After 2^32 markers the counter wraps; 0 stays reserved for "no marker".
    if (id == 0)
        id = s_LastMarkerId.fetch_add(1) + 1;
    return id;
}

void ResetPoiMarkerIds()
{
    s_LastMarkerId.store(0);
}
