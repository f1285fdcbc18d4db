// The physics instance interface as the physics system uses it (the owner of a body, found through
// body property 1), the physics game object's interface, and the instance type ids.
#pragma once

#include <string>

#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

/// Physics instance type ids.
enum EPfxId : i32
{
    EPFX_ID_GENERIC = 0,
    EPFX_ID_RIGIDBODY = 1,
    EPFX_ID_CHARACTER = 2,
    EPFX_ID_HEIGHTFIELD = 3,
    EPFX_ID_CAR = 4,
    EPFX_ID_BREAKABLE = 5,
    EPFX_ID_VEHICLE_MOTORBIKE = 6,
    EPFX_ID_VEHICLE_HELICOPTER = 8,
    EPFX_ID_VEHICLE_BOAT = 9,
    EPFX_ID_VEHICLE_AIRPLANE = 16,
    EPFX_ID_MOPPCODE = 18,
    EPFX_ID_VEHICLE_SUBMARINE = 19,
    EPFX_ID_VEHICLE = 20,
    EPFX_ID_CAMERA = 21,
    EPFX_ID_RAGDOLL_PROXY_PHANTOM = 22,
    EPFX_ID_TRAIN = 23,
    EPFX_ID_DESTRUCTION = 24,
    EPFX_ID_RAGDOLL_OBJECT = 25,
    EPFX_ID_VEHICLE_PART = 26,
};

/// The name of a type id ("EPFX_ID_RIGIDBODY"); "UNKNOWN" for a value that names none.
const char* GetPfxIdName(i32 id);

/// The game object that owns a physics instance.
class IPfxGameObject
{
public:
    virtual ~IPfxGameObject() = default;
    /// The object's body left the broad phase: true when the object reported it itself.
    virtual bool ReportOutsideBroadphase(u32 body_id)
    {
        (void)body_id;
        return false;
    }
};

/// What puts bodies into the physics world on the game's behalf; its body property 1 points back to it.
class IPfxInstance
{
public:
    virtual ~IPfxInstance() = default;

    virtual void SetPfxGameObject(IPfxGameObject* owner) { m_PfxGameObject = owner; }
    /// The class's type id; -1 for the base.
    virtual i32 GetType() const { return -1; }
    /// True for the class's own id and the ids of the kinds it counts as.
    virtual bool IsType(i32 id) const = 0;
    /// Called when a body of the instance joined the world; nothing by default.
    virtual void NotifyActivationListener() {}
    /// Takes the instance's bodies out of the world; nothing by default.
    virtual void RemoveFromWorld(bool activate) { (void)activate; }
    /// The body transform; with `world_space` the world origin is added to the translation. Nothing by
    /// default.
    virtual void GetTransform(CMatrix4f& out, bool world_space) const
    {
        (void)out;
        (void)world_space;
    }
    /// The body's collision filter info (layer in the low bits, system group in the upper 16).
    virtual u32 GetCollisionFilterInfo() const = 0;

    IPfxGameObject* GetPfxGameObject() const { return m_PfxGameObject; }
    u32 GetSystemGroup() const { return GetCollisionFilterInfo() >> 16; }
    void SetName(const char* name) { m_Name = name ? name : ""; }
    const std::string& GetName() const { return m_Name; }

private:
    IPfxGameObject* m_PfxGameObject = nullptr;
    std::string m_Name;
};
