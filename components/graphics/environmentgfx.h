// Stands in for the environment graphics manager until time of day and weather drive it: named
// parameters with one bound callback each, published when the game sets a value.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

/// Receives a parameter's new value (one float, or three for a colour) and the bound user value.
typedef void (*EnvironmentParameterCallback)(const f32* values, void* user);

class CEnvironmentGfxManager : public Base::IAppSystem, public Base::CSingle<CEnvironmentGfxManager>
{
public:
    static constexpr u32 MAX_PARAMETER_FLOATS = 4;

    const char* GetName() const override { return "CEnvironmentGfxManager"; }
    /// Declares the parameters the game binds to: the world clock's environment speed (0x38252574, one
    /// float), which no data sets here, so it stays as the clock starts it.
    bool Init(const Base::SAppSystemStartup*) override;
    /// The per-frame step with the time of day and the render step: values change only when set.
    void Update(f32, f32) {}

    /// Declares a parameter of 1 to 4 floats (zero); false when the hash exists or the count is bad.
    bool AddParameter(u32 name_hash, u32 float_count);
    /// Binds a callback; false when no parameter has the hash, its slot is taken or `callback` is null.
    bool RegisterCallbackForParameter(u32 name_hash, EnvironmentParameterCallback callback, void* user);
    /// Clears the binding; false when the hash is unknown or nothing is bound.
    bool UnregisterCallbackForParameter(u32 name_hash);
    /// Stores the value and calls the bound callback; false when the hash is unknown.
    bool SetParameter(u32 name_hash, const f32* values);
    /// The stored floats, or null when the hash is unknown.
    const f32* GetParameter(u32 name_hash) const;

private:
    struct SParameter
    {
        u32 m_Hash;
        u32 m_Count;
        f32 m_Values[MAX_PARAMETER_FLOATS];
        EnvironmentParameterCallback m_Callback;
        void* m_User;
    };
    SParameter* Find(u32 name_hash);
    std::vector<SParameter> m_Parameters;
};

/// Puts the stand-in's creator in for "CEnvironmentGfxManager".
void EnvironmentGfxRegisterSystem();
