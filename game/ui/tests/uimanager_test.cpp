// Tests of the UI manager's tags, scenes and points of interest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ui/uimanager.h"
#include "libs/testsupport/logcapturebase.h"

namespace
{
/// The lines logged while it is alive, with their severity.
class CSeverityCapture : public CLogCaptureBase
{
public:
    CSeverityCapture() { Start(); }
    ~CSeverityCapture() override { Stop(); }
    std::vector<std::pair<i32, std::string>> m_Lines;

private:
    void OnLine(i32 severity, const char*, const char* message) override { m_Lines.push_back({severity, message}); }
};

TEST(UIManager, PublishesItselfBetweenInitAndShutdown)
{
    CUIManager ui;
    EXPECT_EQ(nullptr, GetUIManager());
    ASSERT_TRUE(ui.Init(nullptr));
    EXPECT_EQ(static_cast<IUIManager*>(&ui), GetUIManager());
    ui.Shutdown();
    EXPECT_EQ(nullptr, GetUIManager());
}

TEST(UIManager, OnlyHeldTagsChangeAndGroupsAreSeparate)
{
    CUIManager ui;
    ASSERT_TRUE(ui.AddVisibilityTag(0x10, false));
    ASSERT_TRUE(ui.AddVisibilityTag(0x10, true));
    EXPECT_FALSE(ui.AddVisibilityTag(0x10, true));
    ui.SetVisibilityTag(0x10, true, __FILE__, __LINE__);
    EXPECT_TRUE(ui.IsVisibilityTagSet(0x10));
    EXPECT_FALSE(ui.IsGroupVisibilityTagSet(0x10));
    ui.SetGroupVisibilityTag(0x10, true, __FILE__, __LINE__);
    EXPECT_TRUE(ui.IsGroupVisibilityTagSet(0x10));
    ui.SetVisibilityTag(0x10, false, __FILE__, __LINE__);
    EXPECT_FALSE(ui.IsVisibilityTagSet(0x10));

    ui.SetVisibilityTag(0x20, true, __FILE__, __LINE__);
    ui.SetGroupVisibilityTag(0x20, true, nullptr, -1);
    EXPECT_FALSE(ui.IsVisibilityTagSet(0x20)) << "a tag the manager does not hold stays unset";
    EXPECT_FALSE(ui.IsGroupVisibilityTagSet(0x20));
}

TEST(UIManager, AMissingGroupTagIsNotedAtInfoLevelAndAMissingPlainTagSilently)
{
    CUIManager ui;
    CSeverityCapture log;
    ui.SetGroupVisibilityTag(0x97B511F1, false, "here.cpp", 12);
    ui.SetVisibilityTag(0x97B511F1, true, "here.cpp", 13);
#if VD_LOG_ENABLED
    ASSERT_EQ(1u, log.m_Lines.size()) << "only the group tag is noted";
    EXPECT_EQ(E_LOG_INFO, log.m_Lines[0].first) << "a missing tag is no fault of the run";
    EXPECT_EQ("Group Tag 97b511f1 cannot be set to Active by here.cpp(12) because it doesn't exist.",
              log.m_Lines[0].second);
#else
    EXPECT_TRUE(log.m_Lines.empty());
#endif
}

TEST(UIManager, ScenesAndPointsOfInterest)
{
    CUIManager ui;
    EXPECT_FALSE(ui.IsSceneActive(0xABC));
    ui.ActivateScene(0xABC);
    ui.ActivateScene(0xABC);
    EXPECT_TRUE(ui.IsSceneActive(0xABC));
    ui.DeactivateScene(0xABC);
    EXPECT_FALSE(ui.IsSceneActive(0xABC)) << "activating twice is still one activation";

    ui.SetPointOfInterest(7, CVector3f(1, 2, 3));
    ui.SetPointOfInterest(8, CVector3f(4, 5, 6));
    ui.SetPointOfInterest(7, CVector3f(9, 9, 9));
    EXPECT_EQ(2u, ui.GetPointOfInterestCount());
    ASSERT_NE(nullptr, ui.FindPointOfInterest(7));
    EXPECT_EQ(CVector3f(9, 9, 9), *ui.FindPointOfInterest(7));
    ui.RemovePointOfInterest(7);
    ui.RemovePointOfInterest(42);
    EXPECT_EQ(nullptr, ui.FindPointOfInterest(7));
    EXPECT_EQ(1u, ui.GetPointOfInterestCount());
}
} // namespace
