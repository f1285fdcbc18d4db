// Test fixture: a scripted platform installed for a device manager that is the process's instance, a
// private first-gamepad lock file, and a frame step that advances the clock and runs the input context.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "components/input/inputmanager.h"
#include "platform/inputplatform/scriptedinputplatform.h"

class CInputFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_LockPath = ::testing::TempDir() + "vordale-input-lock-" +
                     std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Input::SetFirstGamepadLockPath(m_LockPath.c_str());
        Input::SetInputPlatform(&m_Platform);
        Input::SetInputIdleTime(0.0f);
        Input::SetInputValuesEnabled(true);
        Input::ResetFirstGamepadSkip();
        m_Platform.SetTimeUs(1000000);
    }
    void TearDown() override
    {
        DestroyManager();
        Input::SetInputPlatform(nullptr);
        Input::SetFirstGamepadLockPath(nullptr);
        std::remove(m_LockPath.c_str());
    }

    /// Makes the manager (the process's instance) and lists the devices.
    Input::CInputDeviceManager& CreateManager(bool create_devices = true)
    {
        m_Manager = std::make_unique<Input::CInputDeviceManager>();
        Input::CInputDeviceManager::Instance = m_Manager.get();
        if (create_devices)
            m_Manager->CreateDevices();
        return *m_Manager;
    }
    void DestroyManager()
    {
        m_Manager.reset();
        Input::CInputDeviceManager::Instance = nullptr;
    }
    /// An initialised map of 265 actions in a slot.
    Input::CInputActionMap& Map(u32 slot = 1) { return *m_Manager->InitActionMap(slot, 265, 0); }
    /// Advances the clock and runs one input step; the window of the step for a slot.
    Input::SActionFrameWindow Step(u32 ms = 16, u32 slot = 1)
    {
        m_Platform.AdvanceMs(ms);
        m_Context.Update(f32(ms) * 0.001f);
        return m_Context.GetActionQuery(slot);
    }

    InputPlatform::CScriptedInputPlatform m_Platform;
    std::unique_ptr<Input::CInputDeviceManager> m_Manager;
    CInputContext m_Context;
    std::string m_LockPath;
};
