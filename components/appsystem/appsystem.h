// Application systems: the interface every long-lived system implements, the singleton holder that
// gives a class its process-wide instance pointer, and the creator that makes and destroys a system.
#pragma once

#include <new>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/types.h"

namespace Base
{
/// The start-up parameter block that the game system manager passes to every system's Init.
struct SAppSystemStartup
{
    u64 m_Words[4] = {};
};
static_assert(sizeof(SAppSystemStartup) == 32, "the start-up block is 32 bytes");

/// Interface of an application system.
class IAppSystem
{
public:
    virtual ~IAppSystem() = default;
    /// The system's class name ("CClock").
    virtual const char* GetName() const = 0;
    /// One-time set-up with the manager's start-up block; false on failure.
    virtual bool Init(const SAppSystemStartup* params) = 0;
    /// Second set-up step once every system had Init; true by default.
    virtual bool PostInit() { return true; }
    virtual void PreShutdown() {}
    virtual void Shutdown() {}

    bool GetHasBeenInitialized() const { return m_HasBeenInitialized; }
    void SetHasBeenInitialized(bool value) { m_HasBeenInitialized = value; }

private:
    bool m_HasBeenInitialized = false;
};

/// Gives class T the process-wide pointer T::Instance (null while the system does not exist).
template <typename T>
class CSingle
{
public:
    static inline T* Instance = nullptr;
};

/// Makes and destroys one application system.
class IAppSystemCreator
{
public:
    virtual ~IAppSystemCreator() = default;
    /// The new system, or null when it exists already or no memory came back.
    virtual IAppSystem* Create() = 0;
    /// Destroys a system that this creator's Create returned; null does nothing.
    virtual void Destroy(IAppSystem* system) = 0;
};

/// Memory for application systems: heap 0, alignment 16, the calling thread's current memory tag
/// (the C runtime while the memory system is not running, and in sanitizer builds).
void* AppSystemAlloc(u64 size);
void AppSystemFree(void* block);
} // namespace Base

/// Creator of system T, reached through S::Instance (S is T, or the interface or base it is reached by).
template <typename T, typename S = T>
class CAppSystemCreator : public Base::IAppSystemCreator
{
public:
    /// `name` is the text the creator reports and the manager stores ("CClock").
    explicit CAppSystemCreator(const char* name) : m_Name(name) {}

    Base::IAppSystem* Create() override
    {
        if (S::Instance)
        {
            VD_LOG_ERROR("DEFAULT", "AppSystem %s singleton is already created!!!!", m_Name);
            return nullptr;
        }
        void* block = Base::AppSystemAlloc(sizeof(T));
        if (!block)
            return nullptr;
        T* system = new (block) T();
        S::Instance = system;
        return system;
    }

    void Destroy(Base::IAppSystem* system) override
    {
        if (!system)
            return;
        T* object = static_cast<T*>(system);
        object->~T();
        Base::AppSystemFree(object);
        S::Instance = nullptr;
    }

    const char* GetName() const { return m_Name; }

private:
    const char* m_Name;
};
