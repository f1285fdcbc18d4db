// The eye tracker's place in the device list (type 8, index 0, user slot 0). It reports no input: the
// tracker itself comes with the eye-tracker features.
#pragma once

#include "components/input/inputdevice.h"

namespace Input
{
class CTobiiTracker : public CInputDevice
{
public:
    CTobiiTracker();
    void Initialize(void*) override {}
    void Update(bool, bool) override {}
    bool GetControlValue(const SInputControlInfo&, f32&) override { return false; }

    /// Whether a feature is on: none is here.
    bool IsFeatureActive(u32) const { return false; }
    /// The recentre action's index in slot 0; -1 for none.
    i32 GetAuxiliaryValue(u32) const { return -1; }
    void RecentreHead() { ++m_Recentres; }
    u32 m_Recentres = 0;
};

/// Extended view: the feature whose recentre action the input context serves.
constexpr u32 TOBII_FEATURE_EXTENDED_VIEW = 0;
} // namespace Input
