// The game location system: made from the world location file, it keeps the locations requested for
// loading, those loading and those loaded, and reports its loading state to the teleport and the loads.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/base/types.h"
#include "engine/math/vector.h"

struct SRuntimeContainerInstance;

/// The command-line switch that turns the loading of close locations off.
constexpr const char* GAMEWORLD_DISABLE_CLOSE_LOCATIONS_OPTION = "-disable_closelocations";

/// Loading states of the location system.
enum EGameLocationLoadingState : u32
{
    E_GAME_LOCATIONS_IDLE = 0,
    E_GAME_LOCATIONS_PENDING = 1,
    E_GAME_LOCATIONS_LOADING = 2,
};

class CGameLocationSystem
{
public:
    /// Reads the world location file; false, with nothing kept, when it cannot be read or holds no
    /// container.
    bool Create(const char* path);
    /// The same from a container already read (null root: false).
    bool CreateFrom(const char* path, const SRuntimeContainerInstance* root);
    bool IsCreated() const { return m_Created; }
    /// The file the system was made from, empty before Create succeeded.
    const std::string& GetPath() const { return m_Path; }
    /// Number of locations the world file lists (the children of its root).
    u32 GetLocationCount() const { return m_LocationCount; }

    /// Close locations load around the player unless this is switched off.
    void SetCloseLocationsEnabled(bool enabled) { m_CloseLocationsEnabled = enabled; }
    bool GetCloseLocationsEnabled() const { return m_CloseLocationsEnabled; }

    /// Queues a location (by name hash) for loading; false when the system was not created, the hash
    /// is 0, or the location is already loaded, loading or queued.
    bool RequestLoad(u32 name_hash);
    /// One loading step: the location in progress counts as loaded and the oldest request starts.
    void Update();
    /// E_GAME_LOCATIONS_LOADING while a location loads, E_GAME_LOCATIONS_PENDING while requests wait,
    /// else E_GAME_LOCATIONS_IDLE.
    u32 GetLoadingState() const;
    bool IsLoaded(u32 name_hash) const;
    /// Where the world is centred this step: the camera position, the streaming centre and the vehicle
    /// speed factors; both positions must be finite (asserted; a position that is not is ignored).
    void SetPosition(const CVector3f& camera, const CVector3f& centre, f32 speed_factor_a, f32 speed_factor_b);
    const CVector3f& GetCameraPosition() const { return m_CameraPosition; }
    const CVector3f& GetCentre() const { return m_Centre; }

    /// Locations still to load: the queued ones and the one loading.
    u32 GetPendingCount() const { return u32(m_Pending.size()) + (m_Loading != 0 ? 1u : 0u); }
    u32 GetLoadedCount() const { return u32(m_Loaded.size()); }

    /// Unloads every location and drops the requests; the file stays.
    void UnloadAll();
    /// UnloadAll, then forgets the file (Create may run again).
    void Shutdown();

private:
    bool IsKnown(u32 name_hash) const;

    std::string m_Path;
    u32 m_LocationCount = 0;
    bool m_Created = false;
    bool m_CloseLocationsEnabled = true;
    u32 m_Loading = 0;
    std::vector<u32> m_Pending;
    std::vector<u32> m_Loaded;
    CVector3f m_CameraPosition;
    CVector3f m_Centre;
    f32 m_SpeedFactorA = 0.0f;
    f32 m_SpeedFactorB = 0.0f;
};

/// True when one of the arguments is exactly "-disable_closelocations" (null arguments are skipped).
bool GameLocationsDisabledByArguments(i32 count, const char* const* arguments);
