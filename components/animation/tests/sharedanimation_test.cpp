// Tests of the shared animation routine: sampling from data chunks and the skinning palette's model
// space, scale and inverse bind pose rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "components/animation/sharedanimation.h"
#include "libs/testsupport/assertrecorder.h"

using namespace NAnimationSystem;

namespace
{
i32* g_StoredAt = nullptr;
void StoreInt(i32* pointer, i32 value)
{
    g_StoredAt = pointer;
    *pointer = value;
}

SAnimKitQsTransform Transform(float tx, float ty, float tz, float angleZ, float scale)
{
    SAnimKitQsTransform t = AnimKitQsIdentity();
    t.m_Translation[0] = tx;
    t.m_Translation[1] = ty;
    t.m_Translation[2] = tz;
    t.m_Rotation[2] = std::sin(angleZ * 0.5f);
    t.m_Rotation[3] = std::cos(angleZ * 0.5f);
    for (int i = 0; i < 3; ++i)
        t.m_Scale[i] = scale;
    return t;
}

// A two-frame, three-bone clip (root 0, child 1 of 0, child 2 of 1) and one task over it.
struct CSharedAnimationFixture : ::testing::Test
{
    std::vector<u8> m_Bytes;
    SAnimKitClip m_Clip;
    i16 m_Parents[3] = {-1, 0, 1};
    alignas(16) float m_InvBind[3 * 16] = {};
    alignas(16) float m_Palette[3 * 12] = {};
    alignas(16) SAnimKitQsTransform m_Pose[3];
    SSampleAnimationTask m_Task = {};
    SCpuFragmentContext m_Context = {};

    void SetUp() override
    {
        // Root turned a quarter about z at (1, 2, 3); bone 1 scaled by 2 at (1, 0, 0); bone 2 at (0, 1, 0).
        const SAnimKitQsTransform frame[3] = {Transform(1, 2, 3, float(M_PI) * 0.5f, 1.0f), Transform(1, 0, 0, 0, 2.0f),
                                              Transform(0, 1, 0, 0, 1.0f)};
        const SAnimKitQsTransform frames[6] = {frame[0], frame[1], frame[2], frame[0], frame[1], frame[2]};
        ASSERT_TRUE(AnimKitClipWrite(frames, 3, 2, 1.0f / 30.0f, &m_Bytes));
        ASSERT_EQ(AnimKitClipRead(m_Bytes.data(), m_Bytes.size(), &m_Clip), E_ANIMATIONKIT_RESULT_OK);
        for (u32 bone = 0; bone < 3; ++bone)
            for (u32 i = 0; i < 4; ++i)
                m_InvBind[bone * 16 + i * 5] = 1.0f; // identity
        m_Task.m_Animation = &m_Clip;
        m_Task.m_ParentIndices = m_Parents;
        m_Task.m_InvBindPose = m_InvBind;
        m_Task.m_SkinningPaletteOut = m_Palette;
        m_Task.m_Pose = m_Pose;
        SAnimKitDataChunk chunks[kAnimKitMaxTrackGroups];
        m_Task.m_ChunkCount = AnimKitClipGetFrameChunks(&m_Clip, 0, chunks);
        for (u32 i = 0; i < m_Task.m_ChunkCount; ++i)
            m_Task.m_AnimationDataChunks[i] = chunks[i];
        m_Context.m_StoreInt = &StoreInt;
    }

    void Run(u32 taskCount, i32* done)
    {
        SSharedAnimationParams params{taskCount, &m_Task, done, &SharedAnimationMain};
        params.m_Routine(&params, &m_Context);
    }
};
} // namespace

TEST_F(CSharedAnimationFixture, NoTasksOnlySetsTheDoneFlag)
{
    for (float& value : m_Palette)
        value = 7.0f;
    i32 done = 0;
    Run(0, &done);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(g_StoredAt, &done);
    for (float value : m_Palette)
        EXPECT_EQ(value, 7.0f);
}

TEST_F(CSharedAnimationFixture, PaletteRowsAreModelSpaceWithParentScaleOnScalesOnly)
{
    i32 done = 0;
    Run(1, &done);
    EXPECT_EQ(done, 1);
    const float tolerance = 2e-3f;
    // Root: its own rotation (a quarter turn about z) and translation, identity inverse bind pose.
    const float root[12] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_NEAR(m_Palette[i], root[i], tolerance) << i;
    // Bone 1 at (1, 0, 0) under the turned root: (1, 3, 3); its scale 2 is not in its palette.
    const float one[12] = {0, -1, 0, 1, 1, 0, 0, 3, 0, 0, 1, 3};
    for (u32 i = 0; i < 12; ++i)
        EXPECT_NEAR(m_Palette[12 + i], one[i], tolerance) << i;
    // Bone 2 at (0, 1, 0) under bone 1: its translation is not scaled by bone 1's 2, its scale is.
    EXPECT_NEAR(m_Palette[24 + 3], 0.0f, tolerance);
    EXPECT_NEAR(m_Palette[24 + 7], 3.0f, tolerance);
    EXPECT_NEAR(m_Pose[2].m_Scale[0], 2.0f, tolerance);
    EXPECT_NEAR(m_Pose[1].m_Scale[0], 2.0f, tolerance);
}

TEST_F(CSharedAnimationFixture, InverseBindPoseMultipliesTheModelTransform)
{
    // The root's inverse bind pose moves by (-1, -2, -3); the palette's translation is R * (-1, -2, -3) + t.
    m_InvBind[12] = -1.0f;
    m_InvBind[13] = -2.0f;
    m_InvBind[14] = -3.0f;
    i32 done = 0;
    Run(1, &done);
    // R turns (x, y) to (-y, x): (-1, -2, -3) -> (2, -1, -3); plus (1, 2, 3) gives (3, 1, 0).
    EXPECT_NEAR(m_Palette[3], 3.0f, 2e-3f);
    EXPECT_NEAR(m_Palette[7], 1.0f, 2e-3f);
    EXPECT_NEAR(m_Palette[11], 0.0f, 2e-3f);
}

TEST_F(CSharedAnimationFixture, AnotherAnimationKindIsNotSampledButStillSkinned)
{
    SAnimKitClip other = m_Clip;
    other.m_Type = E_ANIMKIT_ANIMATION_INVALID;
    m_Task.m_Animation = &other;
    for (SAnimKitQsTransform& transform : m_Pose)
        transform = AnimKitQsIdentity();
    CAssertRecorder asserts;
    EXPECT_EQ(SampleAnimationTask(m_Task), 1u);
    EXPECT_TRUE(!VD_ASSERTS_ENABLED || asserts.Saw("Unknown animation format"));
    EXPECT_EQ(BuildSkinningPalette(m_Task), 0u);
    EXPECT_FLOAT_EQ(m_Palette[0], 1.0f); // the pose buffer's identity
    EXPECT_FLOAT_EQ(m_Palette[3], 0.0f);
}
