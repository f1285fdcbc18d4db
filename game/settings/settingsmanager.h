// Stands in for the settings manager until the options screens and profile files exist: an integer
// value per setting type, unset until the game stores one.
#pragma once

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

enum ESettingType : i32
{
    EFirstSettingType = 0,
    ENumSettingTypes = 121, ///< valid types are 1 to 120
};

/// Value GetSettingValue answers for a setting that was never stored.
constexpr i32 SETTING_NOT_SET = -1;

class CSettingsManager : public Base::CSingle<CSettingsManager>
{
public:
    CSettingsManager();

    /// The stored value, SETTING_NOT_SET when none; asserts "type > EFirstSettingType && type <
    /// ENumSettingTypes" and answers SETTING_NOT_SET for a type outside.
    i32 GetSettingValue(i32 type) const;
    /// Stores a value; a type outside 1 to 120 asserts and is ignored.
    void SetSettingValue(i32 type, i32 value);
    /// The per-frame step that applies pending graphics and input-device changes: the stored values
    /// take effect when they are read, so nothing is pending here.
    void Update() {}

private:
    i32 m_Values[ENumSettingTypes];
};
