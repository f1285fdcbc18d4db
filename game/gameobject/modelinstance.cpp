// Model instance records and their manager.
#include "game/gameobject/modelinstance.h"

#include <algorithm>

#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"

CModelInstance::CModelInstance(u32 model_hash, const CAabb& local_bounds, bool substitute)
    : m_ModelHash(model_hash), m_LocalBounds(local_bounds), m_Substitute(substitute)
{
    UpdateTransform(CMatrix4f::GetIdentity());
}

void CModelInstance::UpdateTransform(const CMatrix4f& matrix)
{
    m_WorldMatrix = matrix;
    CVector3f minimum;
    CVector3f maximum;
    m_LocalBounds.TransformedBounds(matrix, minimum, maximum);
    m_WorldBounds = CAabb(minimum, maximum);
}

void CModelInstance::SetVisibility(u8 visibility)
{
    if (m_Visibility.exchange(visibility) != visibility)
        m_VisibilityChanged.store(true);
}

CModelInstanceManager::CModelInstanceManager() : m_MainThread(std::this_thread::get_id())
{
}

void CModelInstanceManager::RegisterModel(u32 model_hash, const CAabb& bounds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (SModel& model : m_Models)
        if (model.m_Hash == model_hash)
        {
            model.m_Bounds = bounds;
            return;
        }
    m_Models.push_back({model_hash, bounds});
}

void CModelInstanceManager::UnregisterModel(u32 model_hash)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Models.erase(std::remove_if(m_Models.begin(), m_Models.end(),
                                  [model_hash](const SModel& model) { return model.m_Hash == model_hash; }),
                   m_Models.end());
}

std::shared_ptr<CModelInstance> CModelInstanceManager::CreateInstanceFromCache(u32 model_hash,
                                                                               const CMatrix4f& transform)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const SModel& model : m_Models)
        if (model.m_Hash == model_hash)
        {
            auto instance = std::make_shared<CModelInstance>(model_hash, model.m_Bounds, false);
            instance->UpdateTransform(transform);
            return instance;
        }
    return nullptr;
}

std::shared_ptr<CModelInstance> CModelInstanceManager::CreateInstance(const char* model_name,
                                                                      const CMatrix4f& transform)
{
    const u32 hash = model_name ? HashString(model_name) : 0;
    std::shared_ptr<CModelInstance> instance = CreateInstanceFromCache(hash, transform);
    if (instance)
        return instance;
    VD_LOG_ERROR("DEFAULT", "'%s' - CreateInstance() failed! Substituting pink box", model_name ? model_name : "");
    instance = std::make_shared<CModelInstance>(hash, CAabb(CVector3f(-0.5f), CVector3f(0.5f)), true);
    instance->UpdateTransform(transform);
    return instance;
}

void CModelInstanceManager::AddInstance(const std::shared_ptr<CModelInstance>& instance)
{
    if (!instance)
        return;
    instance->SetFlags(CModelInstance::FLAG_REGISTERED | CModelInstance::FLAG_VISIBLE);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (std::find(m_Active.begin(), m_Active.end(), instance) == m_Active.end())
        m_Active.push_back(instance);
}

void CModelInstanceManager::FadeInstance(const std::shared_ptr<CModelInstance>& instance, f32 speed, u32 flags)
{
    if (!instance)
        return;
    instance->m_FadeSpeed = speed;
    instance->m_FadeFlags = flags;
}

void CModelInstanceManager::RemoveActive(const CModelInstance* instance)
{
    m_Active.erase(std::remove_if(m_Active.begin(), m_Active.end(),
                                  [instance](const std::shared_ptr<CModelInstance>& active) {
                                      return active.get() == instance;
                                  }),
                   m_Active.end());
}

void CModelInstanceManager::ReleaseInstance(const std::shared_ptr<CModelInstance>& instance, bool deferred)
{
    if (!instance)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (deferred || std::this_thread::get_id() != m_MainThread)
    {
        m_PendingRelease.push_back(instance);
        return;
    }
    instance->ClearFlags(CModelInstance::FLAG_REGISTERED | CModelInstance::FLAG_VISIBLE);
    RemoveActive(instance.get());
}

void CModelInstanceManager::Update()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const std::shared_ptr<CModelInstance>& instance : m_PendingRelease)
    {
        instance->ClearFlags(CModelInstance::FLAG_REGISTERED | CModelInstance::FLAG_VISIBLE);
        RemoveActive(instance.get());
    }
    m_PendingRelease.clear();
}

u32 CModelInstanceManager::GetActiveCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return u32(m_Active.size());
}

u32 CModelInstanceManager::GetPendingReleaseCount() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return u32(m_PendingRelease.size());
}
