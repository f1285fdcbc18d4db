// The environment parameter registry: values by name hash and their bound callbacks.
#include "components/graphics/environmentgfx.h"

#include "components/gamesystem/gamesystemmanager.h"

CEnvironmentGfxManager::SParameter* CEnvironmentGfxManager::Find(u32 name_hash)
{
    for (SParameter& parameter : m_Parameters)
        if (parameter.m_Hash == name_hash)
            return &parameter;
    return nullptr;
}

namespace
{
constexpr u32 PARAMETER_TIME_SPEED = 0x38252574u;
} // namespace

bool CEnvironmentGfxManager::Init(const Base::SAppSystemStartup*)
{
    AddParameter(PARAMETER_TIME_SPEED, 1);
    return true;
}

bool CEnvironmentGfxManager::AddParameter(u32 name_hash, u32 float_count)
{
    if (float_count == 0 || float_count > MAX_PARAMETER_FLOATS || Find(name_hash))
        return false;
    m_Parameters.push_back(SParameter{name_hash, float_count, {}, nullptr, nullptr});
    return true;
}

bool CEnvironmentGfxManager::RegisterCallbackForParameter(u32 name_hash, EnvironmentParameterCallback callback,
                                                          void* user)
{
    SParameter* parameter = Find(name_hash);
    if (!parameter || parameter->m_Callback || !callback)
        return false;
    parameter->m_Callback = callback;
    parameter->m_User = user;
    return true;
}

bool CEnvironmentGfxManager::UnregisterCallbackForParameter(u32 name_hash)
{
    SParameter* parameter = Find(name_hash);
    if (!parameter || !parameter->m_Callback)
        return false;
    parameter->m_Callback = nullptr;
    parameter->m_User = nullptr;
    return true;
}

bool CEnvironmentGfxManager::SetParameter(u32 name_hash, const f32* values)
{
    SParameter* parameter = Find(name_hash);
    if (!parameter || !values)
        return false;
    for (u32 i = 0; i < parameter->m_Count; ++i)
        parameter->m_Values[i] = values[i];
    if (parameter->m_Callback)
        parameter->m_Callback(parameter->m_Values, parameter->m_User);
    return true;
}

const f32* CEnvironmentGfxManager::GetParameter(u32 name_hash) const
{
    const SParameter* parameter = const_cast<CEnvironmentGfxManager*>(this)->Find(name_hash);
    return parameter ? parameter->m_Values : nullptr;
}

void EnvironmentGfxRegisterSystem()
{
    GameSystemSetCreatorFactory("CEnvironmentGfxManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CEnvironmentGfxManager>(name);
    });
}
