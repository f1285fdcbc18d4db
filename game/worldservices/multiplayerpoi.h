// Multiplayer points of interest: up to two marks that a player places where the camera looks, each with
// spawned world objects and a map marker, a kind and an optional lifetime.
#pragma once

#include <vector>

#include <boost/shared_ptr.hpp>

#include "components/appsystem/appsystem.h"
#include "engine/math/matrix.h"
#include "game/gameobject/gameobject.h"

/// The placed object that carries a mark's map marker.
class CMultiplayerPOI : public CGameObject
{
public:
    VD_GAMEOBJECT_DECLARE(CMultiplayerPOI, CGameObject)

    void SetTransform(const CMatrix4f& world) override { m_World = world; }
    bool GetTransform(CMatrix4f& world) const override
    {
        world = m_World;
        return true;
    }

    /// Moves the marker of the same kind, or replaces it with a new one of `kind` at `position`;
    /// returns the marker id.
    u32 UpdateMapMarker(u8 kind, const CVector3f& position);

    CMatrix4f m_World;
    u32 m_MarkerId = 0;
    u8 m_Kind = 0;
};

/// What the manager uses of the world: the look-at ray and the "mp_poi" spawn factory.
class IMultiplayerPOIServices
{
public:
    virtual ~IMultiplayerPOIServices() = default;
    /// Casts a ray; true and the hit fraction of the range on a hit.
    virtual bool CastRay(const CVector3f& start, const CVector3f& direction, f32 range, u32 filter,
                         f32& hit_fraction) = 0;
    /// True when the factory's resources are ready for `wanted` objects.
    virtual bool IsSpawnReady(u32 wanted) = 0;
    /// Spawns the group at `transform` into `out`; returns the number spawned.
    virtual u32 Spawn(const CMatrix4f& transform, std::vector<boost::shared_ptr<CGameObject>>& out) = 0;
};

struct SMultiplayerPOISlot
{
    bool m_Pending = false;
    u8 m_Kind = 56;
    std::vector<boost::shared_ptr<CGameObject>> m_SpawnedObjects;
    boost::shared_ptr<CMultiplayerPOI> m_PointObject;
    CVector3f m_Position;
    f32 m_Age = 0.0f;
    f32 m_Lifetime = -1.0f;
};

class CMultiplayerPOIManager : public Base::IAppSystem, public Base::CSingle<CMultiplayerPOIManager>
{
public:
    static constexpr u32 SLOT_COUNT = 2;
    static constexpr u8 NO_KIND = 56;
    static constexpr f32 LOOK_AT_DISTANCE = 500.0f;
    static constexpr u32 LOOK_AT_FILTER = 20;

    explicit CMultiplayerPOIManager(IMultiplayerPOIServices* services = nullptr) : m_Services(services) {}

    const char* GetName() const override { return "CMultiplayerPOIManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }
    void SetServices(IMultiplayerPOIServices* services) { m_Services = services; }

    /// One frame: ages the marks, expires them, spawns pending ones, and serves the debug flag.
    void Update(f32 dt, const CMatrix4f& camera_world);
    /// Places a mark of `kind` where the camera looks; false when nothing is hit within 500.
    bool PlacePoi(u8 kind, f32 lifetime);
    /// Moves a slot's objects and its marker to `position`.
    void MovePoiSlot(u32 slot, const CVector3f& position);
    /// The point hit along the transform's view direction within `distance`.
    bool FindLookAtPoint(const CMatrix4f& transform, f32 distance, CVector3f& point);

    const SMultiplayerPOISlot& GetSlot(u32 slot) const { return m_Slots[slot]; }

    /// The debug flag "Dev|Morvel|MPPOI|Place POI".
    bool m_PlacePoint = false;

private:
    IMultiplayerPOIServices* m_Services;
    CMatrix4f m_CameraTransform;
    SMultiplayerPOISlot m_Slots[SLOT_COUNT];
};
