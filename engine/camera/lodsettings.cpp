// Storage and defaults of the level-of-detail magnification settings.
#include "engine/camera/lodsettings.h"

bool g_LodUseMagFactor = true;
f32 g_LodMagFactorExponent = 1.0f;
