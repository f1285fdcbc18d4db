// The application-system interface, singleton holder and creator that the game system manager uses.
#pragma once

#include "components/appsystem/appsystem.h"

/// The start-up block under the name the game system manager's callers use.
using SAppSystemInitParams = Base::SAppSystemStartup;
