// Model instances on the CPU side: the record of one placed model (world matrix, bounds, visibility
// flags and byte) and the manager that creates, registers and releases them. Drawing comes later;
// the manager knows models only by the name hashes and bounds registered with it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/math/box.h"
#include "engine/math/matrix.h"
#include "libs/corelibs/base/types.h"

class CModelInstance
{
public:
    static constexpr u32 FLAG_REGISTERED = 0x01;
    static constexpr u32 FLAG_VISIBLE = 0x10;
    static constexpr u32 FLAG_MIRRORED = 0x20000;

    CModelInstance(u32 model_hash, const CAabb& local_bounds, bool substitute);

    /// Sets the world matrix for the current frame and the world bounds from the model's bounds.
    void UpdateTransform(const CMatrix4f& matrix);
    const CMatrix4f& GetWorldMatrix() const { return m_WorldMatrix; }
    const CAabb& GetWorldBounds() const { return m_WorldBounds; }

    /// Sets the visibility byte; the changed flag is set atomically when the byte changes.
    void SetVisibility(u8 visibility);
    u8 GetVisibility() const { return m_Visibility.load(); }
    /// Reads and clears the changed flag.
    bool TakeVisibilityChanged() { return m_VisibilityChanged.exchange(false); }

    u32 GetFlags() const { return m_Flags.load(); }
    void SetFlags(u32 flags) { m_Flags.fetch_or(flags); }
    void ClearFlags(u32 flags) { m_Flags.fetch_and(~flags); }
    u32 GetModelHash() const { return m_ModelHash; }
    /// True for the stand-in box made when the model could not be created.
    bool IsSubstitute() const { return m_Substitute; }
    f32 GetFadeSpeed() const { return m_FadeSpeed; }
    u32 GetFadeFlags() const { return m_FadeFlags; }

private:
    friend class CModelInstanceManager;
    u32 m_ModelHash;
    CAabb m_LocalBounds;
    CMatrix4f m_WorldMatrix;
    CAabb m_WorldBounds;
    std::atomic<u32> m_Flags{0};
    std::atomic<u8> m_Visibility{255};
    std::atomic<bool> m_VisibilityChanged{false};
    bool m_Substitute;
    f32 m_FadeSpeed = 0.0f;
    u32 m_FadeFlags = 0;
};

class CModelInstanceManager
{
public:
    /// The manager's main thread is the thread that constructs it.
    CModelInstanceManager();

    /// Makes a model known by its name hash with its local bounds (what loading a model will do).
    void RegisterModel(u32 model_hash, const CAabb& bounds);
    void UnregisterModel(u32 model_hash);

    /// An instance of a model by file name; an unknown model logs "'%s' - CreateInstance() failed!
    /// Substituting pink box" and gives a substitute box instance.
    std::shared_ptr<CModelInstance> CreateInstance(const char* model_name, const CMatrix4f& transform);
    /// An instance of a registered model by hash; null when the model is not known.
    std::shared_ptr<CModelInstance> CreateInstanceFromCache(u32 model_hash, const CMatrix4f& transform);
    /// Registers the instance and makes it visible (flags 0x11).
    void AddInstance(const std::shared_ptr<CModelInstance>& instance);
    /// Starts a fade of the instance.
    void FadeInstance(const std::shared_ptr<CModelInstance>& instance, f32 speed, u32 flags);
    /// Takes the instance out of the scene: at once on the main thread, queued when asked or off it.
    void ReleaseInstance(const std::shared_ptr<CModelInstance>& instance, bool deferred = false);
    /// Applies queued releases (main thread).
    void Update();

    u32 GetActiveCount() const;
    u32 GetPendingReleaseCount() const;
    bool m_Enabled = true;

private:
    struct SModel
    {
        u32 m_Hash;
        CAabb m_Bounds;
    };
    void RemoveActive(const CModelInstance* instance);

    std::thread::id m_MainThread;
    mutable std::mutex m_Mutex;
    std::vector<SModel> m_Models;
    std::vector<std::shared_ptr<CModelInstance>> m_Active;
    std::vector<std::shared_ptr<CModelInstance>> m_PendingRelease;
};
