// The game's event handler.
#include "game/gamestates/gameflowevents.h"

#include "game/gamestates/gamestate.h"
#include "libs/corelibs/base/log.h"

CGameEventHandler::CGameEventHandler()
{
    m_LoadEvents.RegisterByName("load_game continue_game new_game __reload_world activate_benchmark",
                                NEvent::EVENT_SIGNATURE_ANY, true);
    Subscribe(m_LoadEvents);
    m_QuitEvent.RegisterByName("quit_the_game", NEvent::EVENT_SIGNATURE_ANY, true);
    Subscribe(m_QuitEvent);
}

CGameEventHandler::~CGameEventHandler()
{
    Unsubscribe(m_LoadEvents);
    Unsubscribe(m_QuitEvent);
}

void CGameEventHandler::HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&)
{
    if (m_LoadEvents.Matches(record))
    {
        // Only the running game reloads in place; elsewhere the event is refused.
        if (CGameState::IsValidTransition(CGameState::E_GAME_LOAD))
            CGameState::RequestState(CGameState::E_GAME_LOAD);
        else
            VD_LOG_WARNING("DEFAULT", "%s ignored in %s", record->GetName(),
                           CGameState::GetStateName(CGameState::GetState()));
    }
    else if (m_QuitEvent.Matches(record))
        m_QuitRequested = true;
}
