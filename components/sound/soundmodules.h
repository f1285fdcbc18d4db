// Stands in for the sound-module framework until sound modules exist: no module is found, and posted
// module functions are counted and dropped.
#pragma once

#include "libs/corelibs/base/types.h"

class CSoundModule;

class CSoundModuleContext
{
public:
    /// The one context, or null.
    static inline CSoundModuleContext* Instance = nullptr;

    /// No module exists: null.
    CSoundModule* FindModule(u32 module_id) const;
    /// Drops the call; counted so that callers can be checked.
    void PostModuleFunction(u32 module_id, u32 function_id, u32 parameter_id, f32 value, u32 source);
    u32 GetPostedCount() const { return m_Posted; }

private:
    u32 m_Posted = 0;
};
