// The settings value store.
#include "game/settings/settingsmanager.h"

#include "libs/corelibs/base/assert.h"

CSettingsManager::CSettingsManager()
{
    for (i32& value : m_Values)
        value = SETTING_NOT_SET;
}

i32 CSettingsManager::GetSettingValue(i32 type) const
{
    VD_ASSERT(type > EFirstSettingType && type < ENumSettingTypes);
    if (type <= EFirstSettingType || type >= ENumSettingTypes)
        return SETTING_NOT_SET;
    return m_Values[type];
}

void CSettingsManager::SetSettingValue(i32 type, i32 value)
{
    VD_ASSERT(type > EFirstSettingType && type < ENumSettingTypes);
    if (type <= EFirstSettingType || type >= ENumSettingTypes)
        return;
    m_Values[type] = value;
}
