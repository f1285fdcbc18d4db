// The game's event handler: the game events that reload the world in place, and the quit event.
#pragma once

#include "components/events/event.h"

class CGameEventHandler : public NEvent::CEventHandler
{
public:
    /// Subscribes to "load_game", "continue_game", "new_game", "__reload_world", "activate_benchmark"
    /// and "quit_the_game" (the event system must exist).
    CGameEventHandler();
    ~CGameEventHandler() override;
    CGameEventHandler(const CGameEventHandler&) = delete;
    CGameEventHandler& operator=(const CGameEventHandler&) = delete;

    /// A load event requests the Load state when the current state allows it; the quit event marks the
    /// game to end.
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override;
    bool IsQuitRequested() const { return m_QuitRequested; }

private:
    NEvent::CEvent m_LoadEvents;
    NEvent::CEvent m_QuitEvent;
    bool m_QuitRequested = false;
};
