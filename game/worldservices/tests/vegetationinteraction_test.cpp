// Tests of the vegetation interaction: recentring steps, timed volumes and the delayed-delete ring.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/worldservices/vegetationinteraction.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CFakeVegRenderer : public IVegetationInteractionRenderer
{
public:
    u32 GetAdapterVendorId() const override { return m_Vendor; }
    CVector3f GetCameraPosition() const override { return m_Camera; }
    void AddBaseVolume() override { ++m_BaseAdds; }
    void AddVolume(const SVegInteractionVolume& volume) override { m_Added.push_back(volume.m_Scale); }
    void PublishArea(const CVector3f& centre, f32) override { m_Published.push_back(centre); }
    void RecenterTextures(f32, f32) override { ++m_Recentres; }
    void ReleaseVolume(SVegInteractionVolume&) override { ++m_Released; }

    u32 m_Vendor = 0x10DE;
    CVector3f m_Camera;
    u32 m_BaseAdds = 0;
    std::vector<CVector3f> m_Added;
    std::vector<CVector3f> m_Published;
    u32 m_Recentres = 0;
    u32 m_Released = 0;
};

bool IsMultipleOf(f32 value, f32 step)
{
    const f32 ratio = value / step;
    return std::fabs(ratio - std::round(ratio)) < 1e-4f;
}
} // namespace

TEST(CVegetationInteraction, RecentresOnlyBeyondAnEighthOfTheArea)
{
    struct SCase
    {
        u32 m_Vendor;
        f32 m_Move;
        bool m_Recentres;
        f32 m_Step;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0x10DE, 21.0f, false, 3.0f, "21 m is inside S / 8 = 21.33 m"},
        {0x10DE, 22.0f, true, 3.0f, "22 m recentres in steps of 3 m"},
        {0x10DE, -40.0f, true, 3.0f, "moves backwards recentre as well"},
        {0x8086, 22.0f, true, 1.5f, "the low-resolution adapter moves in steps of 1.5 m"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CFakeVegRenderer renderer;
        renderer.m_Vendor = c.m_Vendor;
        renderer.m_Camera = CVector3f(100.0f, 5.0f, 200.0f);
        CVegetationInteraction veg(&renderer, nullptr);
        veg.Init(nullptr);
        veg.UpdateRender(0.0f);
        EXPECT_EQ(renderer.m_Recentres, 1u) << "the first render update always recentres";
        const CVector3f first = veg.GetCentre();
        renderer.m_Camera.x = first.x + c.m_Move;
        veg.UpdateRender(0.0f);
        EXPECT_EQ(renderer.m_Recentres, c.m_Recentres ? 2u : 1u);
        if (c.m_Recentres)
        {
            EXPECT_TRUE(IsMultipleOf(veg.GetCentre().x, c.m_Step)) << veg.GetCentre().x;
            EXPECT_LE(veg.GetCentre().x, renderer.m_Camera.x);
            EXPECT_GT(veg.GetCentre().x, renderer.m_Camera.x - c.m_Step);
        }
        else
            EXPECT_EQ(veg.GetCentre().x, first.x);
        EXPECT_EQ(veg.GetResolution(), c.m_Vendor == 0x8086 ? 256u : 512u);
    }
}

TEST(CVegetationInteraction, TimedVolumeFollowsItsPowerCurveAndEnds)
{
    CFakeVegRenderer renderer;
    CVegetationInteraction veg(&renderer, nullptr);
    veg.AddInteraction(CVector3f(1, 2, 3), 0.0f, 4.0f, 1.0f, 1.0f, 2.0f, 0.5f, 2.0f);
    ASSERT_EQ(veg.GetTimedVolumeCount(), 1u);
    veg.Update(1.0f);
    EXPECT_FLOAT_EQ(veg.GetTimedVolume(0).m_CurrentRadius, 1.0f) << "(1/2)^2 of the change after 1 s";
    veg.UpdateRender(0.5f);
    ASSERT_EQ(renderer.m_Added.size(), 1u);
    EXPECT_FLOAT_EQ(renderer.m_Added[0].x, 0.5f) << "interpolated half-way between the updates";
    veg.Update(1.0f);
    EXPECT_FLOAT_EQ(veg.GetTimedVolume(0).m_CurrentRadius, 4.0f);
    EXPECT_EQ(veg.GetTimedVolumeCount(), 1u) << "removed only by the next update";
    veg.Update(0.1f);
    EXPECT_EQ(veg.GetTimedVolumeCount(), 0u);
    for (u32 i = 0; i < 3; ++i)
        veg.UpdateRender(0.0f);
    EXPECT_EQ(renderer.m_Released, 0u) << "still in the ring";
    veg.UpdateRender(0.0f);
    EXPECT_EQ(renderer.m_Released, 1u) << "freed four render updates later";
}

TEST(CVegetationInteraction, TheThirtyThirdInteractionIsIgnored)
{
    CFakeVegRenderer renderer;
    CVegetationInteraction veg(&renderer, nullptr);
    for (u32 i = 0; i < 33; ++i)
        veg.AddInteraction(CVector3f(f32(i), 0, 0), 1, 2, 1, 2, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(veg.GetTimedVolumeCount(), 32u);
}

TEST(CVegetationInteraction, PendingDeleteVolumesAreNotSubmitted)
{
    CFakeVegRenderer renderer;
    CVegetationInteraction veg(&renderer, nullptr);
    SVegInteractionVolume* volume = veg.CreateVolume();
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->m_New, 1);
    veg.SubmitVolume(volume);
    EXPECT_EQ(volume->m_New, 0);
    veg.DelayDelete(volume);
    veg.SubmitVolume(volume);
    EXPECT_EQ(renderer.m_Added.size(), 1u);
    veg.DelayDelete(nullptr);
}

TEST(CVegetationInteraction, AFullDeleteSlotDestroysAtOnce)
{
    CFakeVegRenderer renderer;
    CVegetationInteraction veg(&renderer, nullptr);
    for (u32 i = 0; i < CVegetationInteraction::DELETE_BUFFER_SIZE; ++i)
        veg.DelayDelete(veg.CreateVolume());
    EXPECT_EQ(renderer.m_Released, 0u);
    {
#if VD_ASSERTS_ENABLED
        CAssertRecorder recorder;
#endif
        veg.DelayDelete(veg.CreateVolume());
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("Could not delay-delete this pointer due to full buffer!"));
#endif
    }
    EXPECT_EQ(renderer.m_Released, 1u);
    veg.Shutdown();
    EXPECT_EQ(renderer.m_Released, CVegetationInteraction::DELETE_BUFFER_SIZE + 1);
}
