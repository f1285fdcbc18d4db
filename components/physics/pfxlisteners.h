// The physics system's listener interfaces (bodies, activation, pre- and post-simulation callbacks) and
// the process-wide body-listener registry that the world's body notifications are dispatched from.
#pragma once

#include <map>

#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

struct SPhysicsKitWorld;

/// Hears of one body being added to, removed from or destroyed in the world.
class CPfxBodyListener
{
public:
    virtual ~CPfxBodyListener() = default;
    virtual void OnBodyAdded(SPhysicsKitWorld* world, u32 body_id)
    {
        (void)world;
        (void)body_id;
    }
    virtual void OnBodyRemoved(SPhysicsKitWorld* world, u32 body_id)
    {
        (void)world;
        (void)body_id;
    }
    virtual void OnBodyDestroyed(SPhysicsKitWorld* world, u32 body_id)
    {
        (void)world;
        (void)body_id;
    }
};

/// Hears of one body waking up or falling asleep.
class CPfxBodyActivationListener
{
public:
    virtual ~CPfxBodyActivationListener() = default;
    virtual void OnBodyActivated() = 0;
    virtual void OnBodyDeactivated() = 0;
};

/// Runs before each step (with the frame time) and hears of every world re-centring (with the shift).
class CPfxPreSimulationCallback
{
public:
    virtual ~CPfxPreSimulationCallback() = default;
    virtual void OnPreSimulation(SPhysicsKitWorld* world, f32 frame_time) = 0;
    /// The world moved by `shift` (physics positions held by the callback move by it too).
    virtual void OnWorldShifted(const CVector4f& shift) = 0;
};

/// Runs after the step, once the frame has processed the step's collisions.
class CPfxPostSimulationCallback
{
public:
    virtual ~CPfxPostSimulationCallback() = default;
    virtual void OnPostSimulation(SPhysicsKitWorld* world, f32 frame_time) = 0;
};

/// The body-listener registry: listeners per body in registration order; a null entry is a removed
/// listener waiting for the next commit.
class CPfxBodyListenerSignalDispatcher
{
public:
    typedef std::multimap<u32, CPfxBodyListener*> TListenerMap;

    /// True while the registry changes or its listeners are being called.
    static inline bool s_Locked = false;

    static TListenerMap& GetListeners();

    enum ESignal
    {
        E_SIGNAL_ADDED,
        E_SIGNAL_REMOVED,
        E_SIGNAL_DESTROYED,
    };
    /// Calls the signal's operation of every listener of the body in order, then of `last` (may be null).
    static void Dispatch(ESignal signal, SPhysicsKitWorld* world, u32 body_id, CPfxBodyListener* last);
};
