// The AI tuning file "ai/aisystem.aisystunec": the record layout of its TDF type `AIGlobals`, the
// built-in type library it is read with, and its reader and writer.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "libs/tdf/tdftype.h"

struct SAiTrafficSettings
{
    u32 m_RedGreen = 8, m_Yellow = 5, m_YieldFlash = 1;
};

struct SAiSplineControlPoint
{
    f32 m_X, m_Y, m_Y2;
};

struct SAiGpsSettings
{
    u8 m_Splines[440]; ///< GPS_Alpha_Ahead, GPS_Alpha_Behind (Spline10), GPS_Color_Blend, GPS_Marker_Scale (Spline5)
    f32 m_MarkerColours[4][3];
    f32 m_BlendInTime, m_BlendOutTime;
    const char* m_Texture;
    f32 m_MarkerInterval;
    u32 m_Pad;
};
static_assert(sizeof(SAiGpsSettings) == 512, "GPSSettings is 512 bytes");

struct SAiFollowParams
{
    f32 m_SpeedControlP = 0.4f, m_SpeedControlI = 0.25f, m_SpeedControlD = 0.05f;
};

struct SAiPerceptionSettings
{
    f32 m_Mood[9];
    u32 m_Lifespans[16];
    f32 m_EventRanges[14];
    u32 m_Pad;
    STdfArrayRecord m_PositioningProfiles;
    f32 m_VehicleDetection[4];
    f32 m_GrenadeDetection[2];
    f32 m_TargetSelect[4];
};
static_assert(offsetof(SAiPerceptionSettings, m_EventRanges) == 100, "EventRanges at 100");
static_assert(offsetof(SAiPerceptionSettings, m_PositioningProfiles) == 160, "PositioningProfiles at 160");
static_assert(offsetof(SAiPerceptionSettings, m_TargetSelect) == 200, "TargetSelect at 200");
static_assert(sizeof(SAiPerceptionSettings) == 216, "PerceptionSettings is 216 bytes");

/// One kind of action token.
struct SAiActionToken
{
    const char* m_DebugName;
    u32 m_Count;
    f32 m_AcquireWaitMin, m_AcquireWaitMax;
    f32 m_TokenCooldownMin, m_TokenCooldownMax;
    u32 m_Pad;
};
static_assert(sizeof(SAiActionToken) == 32, "ActionToken is 32 bytes");

struct SAiBlackboardVariable
{
    const char* m_Name;
    u32 m_Value; ///< u32, float bits or a bool byte
    u32 m_Pad;
};

struct SAiBlackboardVec3
{
    const char* m_Name;
    f32 m_X, m_Y, m_Z;
    u32 m_Pad;
};
static_assert(sizeof(SAiBlackboardVec3) == 24, "VariableVec3 is 24 bytes");

/// `AIGlobals`, 840 bytes.
struct SAiGlobals
{
    SAiTrafficSettings m_TrafficSettings;
    u32 m_Pad0;
    SAiGpsSettings m_GpsSettings;
    SAiFollowParams m_Locomotion;
    u32 m_Pad1;
    SAiPerceptionSettings m_Perception;
    STdfArrayRecord m_ActionTokens; ///< of SAiActionToken
    STdfArrayRecord m_BlackboardInts, m_BlackboardFloats, m_BlackboardBools, m_BlackboardVec3s;
};
static_assert(offsetof(SAiGlobals, m_GpsSettings) == 16, "GPSSettings at 16");
static_assert(offsetof(SAiGlobals, m_Locomotion) == 528, "Locomotion at 528");
static_assert(offsetof(SAiGlobals, m_Perception) == 544, "Perception at 544");
static_assert(offsetof(SAiGlobals, m_ActionTokens) == 760, "ActionTokens at 760");
static_assert(offsetof(SAiGlobals, m_BlackboardInts) == 776, "BlackboardVariables at 776");
static_assert(sizeof(SAiGlobals) == 840, "AIGlobals is 840 bytes");

/// Path of the tuning file.
constexpr const char* AI_SYSTEM_SETTINGS_PATH = "ai/aisystem.aisystunec";

/// A read tuning file: the instance and the block that holds it.
class CAiGlobalsFile
{
public:
    ~CAiGlobalsFile();
    const SAiGlobals* Get() const { return m_Instance; }

    /// Reads the bytes of a tuning file; null (with an error line naming `path`) when they are not one.
    static std::unique_ptr<CAiGlobalsFile> Read(const u8* data, u64 size, const char* path);

private:
    const SAiGlobals* m_Instance = nullptr;
    struct STdfContext* m_Context = nullptr;
};

/// What a tuning file holds, for the writer.
struct SAiActionTokenDesc
{
    const char* m_DebugName;
    u32 m_Count;
    f32 m_AcquireWaitMin, m_AcquireWaitMax, m_TokenCooldownMin, m_TokenCooldownMax;
};

/// The bytes of a tuning file holding the given action tokens and default values elsewhere.
std::vector<u8> AiGlobalsWrite(const std::vector<SAiActionTokenDesc>& tokens);
