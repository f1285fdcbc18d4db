// The storage device manager: the registry of storage devices. No storage device type exists in the
// game, so the registry stays empty; the types keep their place for the code that asks.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"
#include "libs/corelibs/base/types.h"

namespace Input
{
/// A storage device: registers itself with the manager while it exists.
class IStorageDevice
{
public:
    IStorageDevice();
    virtual ~IStorageDevice();
    IStorageDevice(const IStorageDevice&) = delete;
    IStorageDevice& operator=(const IStorageDevice&) = delete;

    virtual bool IsAttached() const { return m_Attached != 0; }
    virtual i32 Attach()
    {
        m_Attached = 1;
        return 0;
    }
    virtual void Detach() { m_Attached = 0; }
    /// Answers the changed flag and clears it.
    virtual bool TakeChanged()
    {
        const bool changed = m_Changed != 0;
        m_Changed = 0;
        return changed;
    }

private:
    u8 m_Attached = 0;
    u8 m_Changed = 1;
};

class CStorageDeviceManager : public Base::CSingle<CStorageDeviceManager>, public Base::IAppSystem
{
public:
    ~CStorageDeviceManager() override { m_Devices.clear(); }
    const char* GetName() const override { return "CStorageDeviceManager"; }
    bool Init(const Base::SAppSystemStartup*) override { return true; }

    void Register(IStorageDevice* device) { m_Devices.push_back(device); }
    void Unregister(IStorageDevice* device);
    u32 GetDeviceCount() const { return u32(m_Devices.size()); }

private:
    u64 m_Reserved = 0;
    std::vector<IStorageDevice*> m_Devices;
};
} // namespace Input
