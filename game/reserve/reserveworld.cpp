// The reserve-world stand-in.
#include "game/reserve/reserveworld.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "libs/corelibs/log.h"

bool CReserveWorld::Init(const Base::SAppSystemStartup*)
{
    return true;
}

void CReserveWorld::Shutdown()
{
    m_OnLoaded = nullptr;
    m_OnFailed = nullptr;
    m_Reserve = -1;
    m_RequestedReserve = -1;
    m_LoadState = E_LOAD_STATE_IDLE;
}

void CReserveWorld::Initialize() {}

bool CReserveWorld::LoadReserve(i32 reserve, TReserveCallback on_loaded, TReserveCallback on_failed)
{
    if (reserve < 0 || reserve >= m_ReserveCount)
    {
        VD_LOG_ERROR("ReserveWorld", "Trying to switch to an invalid reserve.");
        if (on_failed)
            on_failed(reserve);
        return false;
    }
    m_RequestedReserve = reserve;
    m_OnLoaded = std::move(on_loaded);
    m_OnFailed = std::move(on_failed);
    m_LoadState = E_LOAD_STATE_REQUESTED;
    return true;
}

void CReserveWorld::BeginSwitch()
{
    if (m_LoadState == E_LOAD_STATE_REQUESTED || m_LoadState == E_LOAD_STATE_UNLOADING)
        m_LoadState = E_LOAD_STATE_SWITCHING;
}

void CReserveWorld::BeginUnload()
{
    if (m_LoadState == E_LOAD_STATE_REQUESTED)
        m_LoadState = E_LOAD_STATE_UNLOADING;
}

void CReserveWorld::UpdateReserveResources(const SGameUpdateInfo&)
{
    if (m_LoadState == E_LOAD_STATE_IDLE || m_LoadState == E_LOAD_STATE_LOADED)
        return;
    // Nothing streams yet: the requested reserve becomes current at once.
    m_Reserve = m_RequestedReserve;
    m_LoadState = E_LOAD_STATE_LOADED;
    m_PendingRequests = 0;
    if (TReserveCallback done = std::move(m_OnLoaded))
        done(m_Reserve);
    m_OnFailed = nullptr;
}

void CReserveWorld::UpdateLocations() {}

void CReserveWorld::UpdatePreSim(const SGameUpdateInfo&) {}

void CReserveWorld::UpdateAsync(f32, const CMatrix4f&) {}

void CReserveWorld::UpdateRender(f32, f32) {}

void ReserveWorldRegisterSystem()
{
    GameSystemSetCreatorFactory("CReserveWorld", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CReserveWorld>(name);
    });
}
