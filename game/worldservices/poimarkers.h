// Map markers of points of interest: the marker record, the user interface's marker list as the game
// sees it, and the process-wide marker id counter.
#pragma once

#include "engine/math/vector.h"

/// One marker of the map's list of points of interest.
struct SPoiData
{
    CVector3f m_Position;
    u64 m_Id = 0;
    u32 m_Reserved0 = 0;
    u8 m_Type = 0;
    u8 m_State = 0;
    u8 m_Flag = 0;
    u8 m_VisibleOnMap = 0;
    u64 m_Reserved1 = 0;
    u32 m_Reserved2 = 0;
};

/// The user interface's list of point-of-interest markers; each call takes the list's own lock.
class IPoiMarkerList
{
public:
    virtual ~IPoiMarkerList() = default;
    virtual void AddPoi(const SPoiData& data) = 0;
    virtual void RemovePoi(u64 id) = 0;
    /// Moves a known marker; an unknown id changes nothing.
    virtual void MovePoi(u64 id, const CVector3f& position) = 0;
    virtual bool FindPoi(u64 id) const = 0;
};

/// The process-wide marker list (null: marker calls do nothing).
IPoiMarkerList* GetPoiMarkerList();
void SetPoiMarkerList(IPoiMarkerList* list);

/// A new marker id: the previous one plus 1, the first of a run 1. Never 0.
u32 NewPoiMarkerId();
/// Starts a new run of marker ids (the next id is 1).
void ResetPoiMarkerIds();
