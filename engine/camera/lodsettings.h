// The level-of-detail magnification settings that the camera reads: "LOD_UseMagFactor" and
// "LOD_MagFactorExponent". Plain process-wide values; the console registers them by address.
#pragma once

#include "libs/corelibs/base/types.h"

constexpr const char* LOD_USE_MAG_FACTOR_NAME = "LOD_UseMagFactor";
constexpr const char* LOD_USE_MAG_FACTOR_HELP = "Enable magnification factor";
constexpr const char* LOD_MAG_FACTOR_EXPONENT_NAME = "LOD_MagFactorExponent";
constexpr const char* LOD_MAG_FACTOR_EXPONENT_HELP = "Adjust magnification factor exponent.";

/// "LOD_UseMagFactor": whether cameras apply the magnification factor (default true).
extern bool g_LodUseMagFactor;
/// "LOD_MagFactorExponent": the exponent of the magnification factor (default 1.0).
extern f32 g_LodMagFactorExponent;

inline bool LodGetUseMagFactor()
{
    return g_LodUseMagFactor;
}
inline void LodSetUseMagFactor(bool enable)
{
    g_LodUseMagFactor = enable;
}
inline f32 LodGetMagFactorExponent()
{
    return g_LodMagFactorExponent;
}
inline void LodSetMagFactorExponent(f32 exponent)
{
    g_LodMagFactorExponent = exponent;
}
