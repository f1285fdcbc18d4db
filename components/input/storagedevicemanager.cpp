// The storage device registry.
#include "components/input/storagedevicemanager.h"

#include <algorithm>

namespace Input
{
IStorageDevice::IStorageDevice()
{
    if (CStorageDeviceManager* manager = CStorageDeviceManager::Instance)
        manager->Register(this);
}

IStorageDevice::~IStorageDevice()
{
    if (CStorageDeviceManager* manager = CStorageDeviceManager::Instance)
        manager->Unregister(this);
}

void CStorageDeviceManager::Unregister(IStorageDevice* device)
{
    m_Devices.erase(std::remove(m_Devices.begin(), m_Devices.end(), device), m_Devices.end());
}
} // namespace Input
