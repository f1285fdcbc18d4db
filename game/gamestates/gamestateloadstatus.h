// What the loading states (Frontend and Load) read of the systems while a reserve loads, gathered in
// one record, with the share arithmetic of their loading bars and the physics write mark they work in.
#pragma once

#include "libs/corelibs/base/types.h"
#include <string>
#include "engine/math/vector.h"

class CRoadManager;

/// One look at the systems the loading states wait for. Systems that do not exist count as idle, with
/// nothing pending.
struct SLoadingStatus
{
    bool m_CharacterExists = false;   ///< the local player's character
    bool m_HasController = false;     ///< the local player has a controller (a network player)
    bool m_ClimateLoading = false;    ///< the climate zones are loading
    bool m_LandscapeIdle = true;      ///< the landscape manager is idle
    bool m_LocationsIdle = true;      ///< the game-location system neither loads nor unloads
    i32 m_PendingLocations = 0;       ///< the game-location system's pending count
    i32 m_PendingSpawnLoads = 0;      ///< the spawn system's pending-load count
    bool m_SpawnActive = false;       ///< the spawn system's active flag
    f32 m_SpawnBurstTime = 0.0f;      ///< the spawn system's burst time, seconds
    bool m_RoadQueueEmpty = true;     ///< the road manager's load queue
    bool m_StreamerIdle = true;       ///< no streamer busy flag
    u32 m_StreamerBusyFlags = 0;
    bool m_Teleporting = false;       ///< the game world is teleporting
    bool m_FactoryDeletionsPending = false; ///< the game-object factory still deletes objects
};

/// A source of the status; tests put one in to script what the systems report.
typedef SLoadingStatus (*LoadingStatusSource)();

/// The systems' status now (through the installed source, else from the systems themselves).
SLoadingStatus LoadingStatusGet();
/// Installs a status source; null goes back to the systems.
void LoadingStatusSetSource(LoadingStatusSource source);
/// The road manager whose load queue the loading states drive (none by default: the queue counts as
/// empty).
void LoadingSetRoadManager(CRoadManager* manager);
CRoadManager* LoadingGetRoadManager();
/// Keeps the spawn system in burst mode for at least `seconds` (nothing without a spawn system).
void LoadingRaiseSpawnBurst(f32 seconds);

/// The finished share of a phase: clamp(1 - remaining / total, 0, 1). A total of 0 with work remaining,
/// or 0 of 0, gives 0 (the result that is not a number is clamped to 0).
f32 LoadingShare(f32 remaining, f32 total);

/// Sets or clears the resource-loader manager's loading flag (when it exists).
void LoadingSetResourceLoading(bool loading);
/// Pauses or resumes physics and the game clock together (each when it exists).
void LoadingPauseGame(bool paused);
/// StreamerUpdate with the budget when a streamer exists.
void LoadingStreamerUpdate(u32 budget_us);
/// The busy flag of the game-object factory's deletions: both its queues empty and its pass finished.
bool LoadingFactoryHasPendingDeletions();
/// Lets the game-object factory delete its queued background objects (when it exists).
void LoadingDeleteQueuedBackgroundObjects();
/// The loading states' per-frame system steps that do not depend on the load: the settings manager's
/// update and the light manager's update with the step time (each when it exists).
void LoadingUpdateFrameSystems(f32 dt);
/// The steps after the streaming of a loading pass: the UI manager's post-simulation update, and the
/// ray-cast scheduler's step with the physics world marked for reading (each when it exists).
void LoadingUpdatePostStreaming();
/// One step of the game-location system (when the game world exists).
void LoadingUpdateLocations();

/// The streamer's state word of the loading overlay: "idle " without a busy flag, else the words of the
/// busy bits 0 to 4 ("getinfo ", "reading ", "decompressing ", "creating ", "asyncstatus ") in order.
std::string LoadingStreamerStateText(u32 busy_flags);
/// Draws the loading overlay's status lines through the screen-text hook at x 50 from y 30 down in steps
/// of 20, each red while its system is busy and green when it is ready: the spawn system's load count,
/// the streamer, the game-location system, the game clock, the terrain systems and the local character,
/// and with `teleport_line` the teleport's state.
void LoadingDrawStatusLines(const SLoadingStatus& status, bool teleport_line);
/// Overlay colours: title white, items red while busy and green when ready, timings yellow.
extern const CVector4f LOADING_OVERLAY_WHITE;
extern const CVector4f LOADING_OVERLAY_YELLOW;
