// Points of interest linked to lookouts: finding a lookout in the current or old link tables, the object
// id translation between the two id sets, and showing a lookout's linked points on the map.
#pragma once

#include <boost/shared_ptr.hpp>

#include "components/base/tdfrecordarray.h"
#include "engine/math/vector.h"

/// A lookout and the object ids of its linked points (24 bytes).
struct SLookoutList
{
    u64 m_Id;
    TTdfRecordArray<u64> m_List;
};
static_assert(sizeof(SLookoutList) == 24, "lookout records are 24 bytes");

/// A point of interest of the tables (40 bytes).
struct SPOIInfo
{
    u64 m_Id;
    i32 m_Type;
    u8 m_VisibleOnMap;
    u8 m_Pad[3];
    CVector3f m_Position;
    i32 m_ReserveId;
    u64 m_ToolTipId;
};
static_assert(sizeof(SPOIInfo) == 40, "point records are 40 bytes");

/// The root of a link table resource.
struct SLookoutPOIList
{
    TTdfRecordArray<SLookoutList> m_LookoutList;
    TTdfRecordArray<SPOIInfo> m_POIList;
};

/// A live point-of-interest object as the reveal uses it.
class ILivePoi
{
public:
    virtual ~ILivePoi() = default;
    virtual u8 GetType() const = 0;
    virtual bool IsShownOnMap() const = 0;
    virtual void SetMapState(u8 state) = 0;
    /// Puts the point's marker on the map and sets its shown flag.
    virtual void ShowOnMap(u32 flags) = 0;
    /// The object's id as a 64-bit number.
    virtual u64 GetObjectIdValue() const = 0;
};

/// What the reveal uses of the game: live points and the player's per-reserve point states.
class ILinkedPoiWorld
{
public:
    virtual ~ILinkedPoiWorld() = default;
    /// The live point of interest of the id, or empty (the lookup logs what it found instead).
    virtual boost::shared_ptr<ILivePoi> FindLivePoi(u64 id, const char* context) = 0;
    /// The stored state of the id in the current reserve, 0 when none.
    virtual i8 GetPoiState(u64 id) const = 0;
    /// Raises the stored state of the id (appends a new id).
    virtual void SetPoiState(u64 id, i8 state) = 0;
};

/// Installs the two parallel id tables the translation maps are built from (kept by the caller).
void SetObjectIdTranslationTables(const u64* first, const u64* second, u32 count);
/// The second table's id at the index of `id` in the first, or 0 when the first has no such id.
u64 TranslateObjectId(u64 id);
/// The first table's id at the index of `id` in the second, or 0.
u64 TranslateObjectIdBack(u64 id);

class CLocationUnlockManager
{
public:
    /// The current and old link tables; either may be null.
    const SLookoutPOIList* m_CurrentTable = nullptr;
    const SLookoutPOIList* m_OldTable = nullptr;

    /// The lookout's record: in the current table by its id or its translated id, else in the old table
    /// by its id; null when neither lists it.
    const SLookoutList* FindLookout(u64 lookout_id) const;
    /// Shows the lookout's linked points on the map, raising a point's state from 0 to 1 when its type
    /// equals `reveal_type`.
    void ShowLinkedPoisOnMap(u64 lookout_id, i32 reveal_type, ILinkedPoiWorld& world) const;

private:
    const SPOIInfo* FindPoiInfo(u64 id) const;
};
