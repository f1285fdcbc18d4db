// Forwards to the shared test log capture, libs/testsupport/logcapture.h.
#pragma once

#include "libs/testsupport/logcapture.h"
