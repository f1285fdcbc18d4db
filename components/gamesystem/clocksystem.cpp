// The engine clock's creator for the game system manager.
#include "components/gamesystem/clocksystem.h"

#include "components/appsystem/clock.h"
#include "components/gamesystem/gamesystemmanager.h"

void ClockRegisterSystem()
{
    GameSystemSetCreatorFactory("CClock", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<Base::CClock>(name);
    });
}
