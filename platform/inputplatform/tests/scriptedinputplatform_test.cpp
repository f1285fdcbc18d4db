// Tests of the scripted input platform: device calls and their queued results, mouse deltas, pads, the
// vendor pad and the timeline replay by the injected clock.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/inputplatform/scriptedinputplatform.h"

namespace
{
using namespace InputPlatform;

TEST(ScriptedInputPlatform, DeviceReadsFollowAcquireFormatAndQueuedResults)
{
    CScriptedInputPlatform platform;
    const uint32_t mouse = platform.AddMouse();
    std::unique_ptr<IDevicePort> port(platform.CreateDevice(platform.GetDevice(mouse).m_Instance.m_Instance));
    ASSERT_TRUE(port);
    SMouseState state;
    EXPECT_EQ(E_INPUT_NOT_ACQUIRED, port->GetDeviceState(sizeof(state), &state)) << "not acquired yet";
    port->SetDataFormat(E_FORMAT_MOUSE);
    port->Acquire();
    platform.MoveMouse(mouse, 10, -2, 120);
    platform.MoveMouse(mouse, 5, 0, 0);
    ASSERT_EQ(E_INPUT_OK, port->GetDeviceState(sizeof(state), &state));
    EXPECT_EQ(15, state.m_X);
    EXPECT_EQ(-2, state.m_Y);
    EXPECT_EQ(120, state.m_Z);
    ASSERT_EQ(E_INPUT_OK, port->GetDeviceState(sizeof(state), &state));
    EXPECT_EQ(0, state.m_X) << "deltas count from one read to the next";
    EXPECT_EQ(E_INPUT_INVALID_ARGUMENT, port->GetDeviceState(4, &state)) << "wrong size";

    platform.QueueResult(mouse, E_CALL_READ, E_INPUT_LOST);
    EXPECT_EQ(E_INPUT_LOST, port->GetDeviceState(sizeof(state), &state));
    EXPECT_EQ(E_INPUT_OK, port->GetDeviceState(sizeof(state), &state)) << "the queue answers once";
    EXPECT_STREQ("The device's input was lost", InputPlatformResultName(E_INPUT_LOST));
    EXPECT_STREQ("Unknown result", InputPlatformResultName(0x1234));

    EXPECT_EQ(nullptr, platform.CreateDevice(SGuid())) << "no device has a zero GUID";
    port.reset();
    EXPECT_EQ("Release", platform.GetDevice(mouse).m_Calls.back());
    EXPECT_EQ(0u, platform.GetDevice(mouse).m_Opened);
}

TEST(ScriptedInputPlatform, PadsAndVendorPad)
{
    CScriptedInputPlatform platform;
    SPadState state;
    EXPECT_EQ(PAD_NOT_CONNECTED, platform.PadGetState(0, state));
    EXPECT_EQ(PAD_NOT_CONNECTED, platform.PadGetState(9, state));
    platform.GetPad(2).m_Connected = true;
    platform.GetPad(2).m_State.m_LeftX = -5;
    ASSERT_EQ(PAD_SUCCESS, platform.PadGetState(2, state));
    EXPECT_EQ(-5, state.m_LeftX);
    EXPECT_EQ(PAD_SUCCESS, platform.PadSetState(2, SPadVibration{100, 200}));
    EXPECT_EQ(200, platform.GetPad(2).m_Vibration.m_Right);

    SVendorPadData data;
    EXPECT_NE(0, platform.VendorPadReadState(3, data)) << "no open handle";
    platform.m_VendorConnected = true;
    EXPECT_EQ(0, platform.VendorPadInit());
    const int32_t handle = platform.VendorPadOpen(1, 0, 0);
    ASSERT_GE(handle, 0);
    ASSERT_EQ(0, platform.VendorPadReadState(handle, data));
    EXPECT_EQ(1, data.m_Bytes[VENDOR_PAD_CONNECTED_BYTE]);
}

TEST(ScriptedInputPlatform, TimelineAppliesByTheInjectedClock)
{
    CScriptedInputPlatform platform;
    const uint32_t keyboard = platform.AddKeyboard();
    const uint32_t mouse = platform.AddMouse();
    const char* text = "@1016ms mouse dx=64\n@1016ms keyboard down=0x1c\n@2000ms pad0 connected=1 ly=300\n"
                       "@2000ms joystick0 x=5\n@3000ms window focus=0\n@3000ms keyboard up=0x1c";
    std::vector<STimelineEvent> events;
    std::string error;
    ASSERT_TRUE(TimelineRead(text, strlen(text), events, error)) << error;
    platform.SetTimeline(events);

    platform.SetTimeUs(1015999);
    platform.Pump();
    EXPECT_EQ(0, platform.GetDevice(mouse).m_Mouse.m_X) << "not due yet";
    platform.SetTimeUs(1016000);
    platform.Pump();
    EXPECT_EQ(64, platform.GetDevice(mouse).m_Mouse.m_X);
    EXPECT_EQ(0x80, platform.GetDevice(keyboard).m_Keys[0x1C]);
    SPadState pad;
    EXPECT_EQ(PAD_NOT_CONNECTED, platform.PadGetState(0, pad));

    platform.AdvanceMs(2000);
    EXPECT_FALSE(platform.IsForegroundWindow(nullptr)) << "reads pump the timeline first";
    ASSERT_EQ(PAD_SUCCESS, platform.PadGetState(0, pad));
    EXPECT_EQ(300, pad.m_LeftY);
    EXPECT_EQ(0, platform.GetDevice(keyboard).m_Keys[0x1C]);
    EXPECT_EQ(1u, platform.m_UnmatchedEvents) << "no joystick is listed";
}
} // namespace
