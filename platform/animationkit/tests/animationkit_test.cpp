// Tests of the animation kit: transform algebra, lazy pose sync, and clips and skeletons written by the
// kit's writers, sampled against direct evaluation of the source frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "platform/animationkit/animationkit.h"

namespace
{
SAnimKitQsTransform MakeTransform(float tx, float ty, float tz, float angle, float axisX, float axisY, float axisZ,
                                  float scale)
{
    SAnimKitQsTransform transform = AnimKitQsIdentity();
    transform.m_Translation[0] = tx;
    transform.m_Translation[1] = ty;
    transform.m_Translation[2] = tz;
    const float length = std::sqrt(axisX * axisX + axisY * axisY + axisZ * axisZ);
    const float s = std::sin(angle * 0.5f) / length;
    transform.m_Rotation[0] = axisX * s;
    transform.m_Rotation[1] = axisY * s;
    transform.m_Rotation[2] = axisZ * s;
    transform.m_Rotation[3] = std::cos(angle * 0.5f);
    for (int i = 0; i < 3; ++i)
        transform.m_Scale[i] = scale;
    return transform;
}

void ExpectNear(const SAnimKitQsTransform& a, const SAnimKitQsTransform& b, float tolerance)
{
    float dot = 0.0f;
    for (int i = 0; i < 4; ++i)
        dot += a.m_Rotation[i] * b.m_Rotation[i];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(a.m_Translation[i], b.m_Translation[i], tolerance) << "translation " << i;
        EXPECT_NEAR(a.m_Scale[i], b.m_Scale[i], tolerance) << "scale " << i;
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(a.m_Rotation[i], sign * b.m_Rotation[i], tolerance) << "rotation " << i;
}

// A three-bone chain 0 <- 1 <- 2 plus a second root 3.
struct CChainFixture : ::testing::Test
{
    int16_t m_Parents[4] = {-1, 0, 1, -1};
    uint32_t m_Names[4] = {11, 22, 33, 44};
    SAnimKitQsTransform m_Reference[4];
    SAnimKitSkeleton m_Skeleton;
    alignas(16) uint8_t m_Memory[512];
    SAnimKitPose m_Pose;

    void SetUp() override
    {
        m_Reference[0] = MakeTransform(1, 0, 0, 0.5f, 0, 0, 1, 2.0f);
        m_Reference[1] = MakeTransform(0, 1, 0, 0.3f, 1, 0, 0, 1.0f);
        m_Reference[2] = MakeTransform(0, 0, 1, -0.4f, 0, 1, 0, 0.5f);
        m_Reference[3] = MakeTransform(5, 5, 5, 1.0f, 1, 1, 0, 1.0f);
        m_Skeleton = SAnimKitSkeleton{4, m_Parents, m_Names, m_Reference};
        ASSERT_LE(AnimKitPoseMemorySize(4), sizeof(m_Memory));
        ASSERT_EQ(AnimKitPoseInit(&m_Pose, &m_Skeleton, m_Memory, sizeof(m_Memory)), E_ANIMATIONKIT_RESULT_OK);
    }
};
} // namespace

// Transforms -----------------------------------------------------------------------------------------
TEST(AnimationKitTransform, InverseUndoesAndParentScaleLeavesChildTranslation)
{
    const SAnimKitQsTransform a = MakeTransform(1, 2, 3, 0.7f, 1, 2, 3, 2.0f);
    ExpectNear(AnimKitQsMul(AnimKitQsInverse(a), a), AnimKitQsIdentity(), 1e-5f);
    ExpectNear(AnimKitQsMul(a, AnimKitQsInverse(a)), AnimKitQsIdentity(), 1e-5f);

    // A parent scaled by 3 scales its child's scale, not its child's translation.
    const SAnimKitQsTransform parent = MakeTransform(0, 0, 0, 0.0f, 0, 0, 1, 3.0f);
    const SAnimKitQsTransform child = MakeTransform(1, 0, 0, 0.0f, 0, 0, 1, 2.0f);
    const SAnimKitQsTransform model = AnimKitQsMul(parent, child);
    EXPECT_FLOAT_EQ(model.m_Translation[0], 1.0f);
    EXPECT_FLOAT_EQ(model.m_Scale[0], 6.0f);

    // A quarter turn about z takes x to y.
    const SAnimKitQsTransform turn = MakeTransform(0, 0, 0, float(M_PI) * 0.5f, 0, 0, 1, 1.0f);
    const SAnimKitQsTransform moved = AnimKitQsMul(turn, child);
    EXPECT_NEAR(moved.m_Translation[0], 0.0f, 1e-6f);
    EXPECT_NEAR(moved.m_Translation[1], 1.0f, 1e-6f);
}

TEST(AnimationKitTransform, InterpolationTakesTheShorterWay)
{
    const SAnimKitQsTransform a = MakeTransform(0, 0, 0, 0.2f, 0, 0, 1, 1.0f);
    SAnimKitQsTransform b = MakeTransform(2, 0, 0, 0.4f, 0, 0, 1, 3.0f);
    for (float& component : b.m_Rotation)
        component = -component; // the same rotation, the other sign
    const SAnimKitQsTransform half = AnimKitQsInterpolate(a, b, 0.5f);
    ExpectNear(half, MakeTransform(1, 0, 0, 0.3f, 0, 0, 1, 2.0f), 1e-5f);
    float zero[4] = {0, 0, 0, 0};
    AnimKitQuatNormalize(zero);
    EXPECT_EQ(zero[3], 1.0f);
}

// Poses ----------------------------------------------------------------------------------------------
TEST_F(CChainFixture, ModelTransformsFollowTheChainAndStayLazy)
{
    const SAnimKitQsTransform expected2 = AnimKitQsMul(AnimKitQsMul(m_Reference[0], m_Reference[1]), m_Reference[2]);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 2), expected2, 1e-5f);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 3), m_Reference[3], 1e-6f);

    // Changing the root's local transform moves the chain, not the other root.
    const SAnimKitQsTransform root = MakeTransform(0, 0, 7, 0.0f, 0, 0, 1, 1.0f);
    AnimKitPoseSetLocal(&m_Pose, 0, root);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 2), AnimKitQsMul(AnimKitQsMul(root, m_Reference[1]), m_Reference[2]), 1e-5f);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 3), m_Reference[3], 1e-6f);
}

TEST_F(CChainFixture, SettingAModelTransformKeepsChildrenLocalAndRecomputesLocal)
{
    const SAnimKitQsTransform target = MakeTransform(3, 2, 1, 1.2f, 0, 1, 1, 1.5f);
    AnimKitPoseSetModel(&m_Pose, 1, target);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 1), target, 1e-6f);
    // The bone's local transform is now the one that gives the target under its parent.
    ExpectNear(AnimKitQsMul(AnimKitPoseGetModel(&m_Pose, 0), AnimKitPoseGetLocal(&m_Pose, 1)), target, 1e-5f);
    // Its child keeps its local transform and follows.
    ExpectNear(AnimKitPoseGetLocal(&m_Pose, 2), m_Reference[2], 1e-6f);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 2), AnimKitQsMul(target, m_Reference[2]), 1e-5f);
    // Setting the parent's model again leaves bone 1's recomputed local in place.
    const SAnimKitQsTransform local1 = AnimKitPoseGetLocal(&m_Pose, 1);
    AnimKitPoseSetModel(&m_Pose, 0, AnimKitQsIdentity());
    ExpectNear(AnimKitPoseSyncLocal(&m_Pose)[1], local1, 1e-5f);
    ExpectNear(AnimKitPoseGetModel(&m_Pose, 1), local1, 1e-5f);
}

TEST_F(CChainFixture, InitRefusesBadMemoryAndSkeletons)
{
    SAnimKitPose pose;
    EXPECT_EQ(AnimKitPoseInit(&pose, &m_Skeleton, m_Memory + 4, sizeof(m_Memory) - 4),
              E_ANIMATIONKIT_RESULT_UNALIGNED_MEMORY);
    EXPECT_EQ(AnimKitPoseInit(&pose, &m_Skeleton, m_Memory, AnimKitPoseMemorySize(4) - 1),
              E_ANIMATIONKIT_RESULT_TOO_SMALL);
    int16_t badParents[4] = {-1, 0, 2, -1}; // bone 2 is its own parent
    SAnimKitSkeleton bad{4, badParents, m_Names, m_Reference};
    EXPECT_EQ(AnimKitPoseInit(&pose, &bad, m_Memory, sizeof(m_Memory)), E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(AnimKitSkeletonFindBone(&m_Skeleton, 33), 2);
    EXPECT_EQ(AnimKitSkeletonFindBone(&m_Skeleton, 99), -1);
    EXPECT_STREQ(AnimationKitResultName(E_ANIMATIONKIT_RESULT_TRUNCATED), "The file ends before its data");
}

// Clips ----------------------------------------------------------------------------------------------
namespace
{
std::vector<SAnimKitQsTransform> RandomFrames(uint32_t tracks, uint32_t frames, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<SAnimKitQsTransform> result(size_t(tracks) * frames);
    for (uint32_t track = 0; track < tracks; ++track)
    {
        // Smooth motion per track so that neighbouring frames are close, as in real clips.
        const float speed = unit(random), offset = unit(random) * 3.0f;
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            const float t = float(frame) * 0.1f;
            result[size_t(frame) * tracks + track] =
                MakeTransform(offset + std::sin(t * speed), t * speed, offset, t * speed + offset, 1.0f, offset,
                              0.5f, 1.0f + 0.25f * std::sin(t + offset));
        }
    }
    return result;
}

SAnimKitQsTransform DirectSample(const std::vector<SAnimKitQsTransform>& frames, uint32_t tracks, uint32_t frameCount,
                                 float frameDuration, uint32_t track, float time)
{
    if (frameCount == 1)
        return frames[track];
    float position = time / frameDuration;
    position = position < 0.0f ? 0.0f : std::min(position, float(frameCount - 1));
    const uint32_t first = std::min(uint32_t(position), frameCount - 2);
    return AnimKitQsInterpolate(frames[size_t(first) * tracks + track], frames[size_t(first + 1) * tracks + track],
                                position - float(first));
}
} // namespace

TEST(AnimationKitClip, SamplesMatchDirectEvaluation)
{
    struct SCase
    {
        uint32_t m_Tracks;
        uint32_t m_Frames;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {1, 1, "a one-frame clip is constant"},
        {3, 2, "two frames make one block"},
        {100, 61, "two track groups over many blocks"},
        {512, 9, "the largest clip: eight groups"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const float frameDuration = 1.0f / 30.0f;
        const std::vector<SAnimKitQsTransform> frames = RandomFrames(c.m_Tracks, c.m_Frames, c.m_Tracks);
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(AnimKitClipWrite(frames.data(), c.m_Tracks, c.m_Frames, frameDuration, &bytes));
        SAnimKitClip clip;
        ASSERT_EQ(AnimKitClipRead(bytes.data(), bytes.size(), &clip), E_ANIMATIONKIT_RESULT_OK);
        EXPECT_LE(clip.m_GroupCount, kAnimKitMaxTrackGroups);
        for (uint32_t chunk = 0; chunk < clip.m_BlockCount * clip.m_GroupCount; ++chunk)
        {
            uint32_t size;
            std::memcpy(&size, bytes.data() + 32 + chunk * 8 + 4, 4);
            EXPECT_LE(size, kAnimKitMaxChunkBytes);
        }
        std::vector<SAnimKitQsTransform> sampled(c.m_Tracks);
        const float duration = AnimKitClipDuration(&clip);
        for (float time : {-1.0f, 0.0f, 0.013f, duration * 0.37f, duration * 0.5f, duration, duration + 5.0f})
        {
            AnimKitClipSample(&clip, time, sampled.data());
            for (uint32_t track = 0; track < c.m_Tracks; track += 7)
                ExpectNear(sampled[track], DirectSample(frames, c.m_Tracks, c.m_Frames, frameDuration, track, time),
                           2e-3f);
        }
        AnimKitClipSampleFrame(&clip, c.m_Frames - 1, sampled.data());
        ExpectNear(sampled[0], frames[size_t(c.m_Frames - 1) * c.m_Tracks], 2e-3f);
    }
}

TEST(AnimationKitClip, WriterRefusesImpossibleCounts)
{
    const std::vector<SAnimKitQsTransform> frames = RandomFrames(1, 2, 1);
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(AnimKitClipWrite(frames.data(), 0, 2, 0.1f, &bytes));
    EXPECT_FALSE(AnimKitClipWrite(frames.data(), kAnimKitMaxTracks + 1, 2, 0.1f, &bytes));
    EXPECT_FALSE(AnimKitClipWrite(frames.data(), 1, 0, 0.1f, &bytes));
    EXPECT_FALSE(AnimKitClipWrite(frames.data(), 1, 2, 0.0f, &bytes));
    EXPECT_FALSE(AnimKitClipWrite(frames.data(), 1, 2, NAN, &bytes));
}

TEST(AnimationKitClip, ReaderRefusesDamagedFiles)
{
    const std::vector<SAnimKitQsTransform> frames = RandomFrames(70, 20, 3);
    std::vector<uint8_t> good;
    ASSERT_TRUE(AnimKitClipWrite(frames.data(), 70, 20, 0.1f, &good));
    const float nan = NAN;
    const uint32_t huge = 0xffffffffu;
    struct SCase
    {
        size_t m_Offset; // where to write m_Bytes, or the new size when m_Truncate
        const void* m_Bytes;
        size_t m_Count;
        bool m_Truncate;
        EAnimationKitResult m_Expected;
        const char* m_pWhy;
    };
    const uint32_t zero = 0;
    const SCase cases[] = {
        {31, nullptr, 0, true, E_ANIMATIONKIT_RESULT_TRUNCATED, "shorter than the header"},
        {0, &zero, 4, false, E_ANIMATIONKIT_RESULT_BAD_MAGIC, "wrong magic"},
        {4, &huge, 2, false, E_ANIMATIONKIT_RESULT_BAD_VERSION, "wrong version"},
        {8, &zero, 4, false, E_ANIMATIONKIT_RESULT_BAD_HEADER, "no frames"},
        {16, &huge, 4, false, E_ANIMATIONKIT_RESULT_BAD_HEADER, "block count does not match the frames"},
        {20, &zero, 4, false, E_ANIMATIONKIT_RESULT_BAD_HEADER, "group count does not match the tracks"},
        {24, &nan, 4, false, E_ANIMATIONKIT_RESULT_BAD_HEADER, "frame duration not finite"},
        {32, &huge, 4, false, E_ANIMATIONKIT_RESULT_TRUNCATED, "chunk offset past the end"},
        {32, &zero, 4, false, E_ANIMATIONKIT_RESULT_BAD_DATA, "chunk inside the header"},
        {36, &zero, 4, false, E_ANIMATIONKIT_RESULT_BAD_DATA, "chunk size does not match"},
        {good.size() - 1, nullptr, 0, true, E_ANIMATIONKIT_RESULT_TRUNCATED, "last chunk cut short"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::vector<uint8_t> bytes = good;
        if (c.m_Truncate)
            bytes.resize(c.m_Offset);
        else
            std::memcpy(bytes.data() + c.m_Offset, c.m_Bytes, c.m_Count);
        SAnimKitClip clip;
        EXPECT_EQ(AnimKitClipRead(bytes.data(), bytes.size(), &clip), c.m_Expected);
        EXPECT_EQ(clip.m_Data, nullptr);
    }
    // A range that is not finite, inside the first chunk.
    std::vector<uint8_t> bytes = good;
    uint32_t firstChunk;
    std::memcpy(&firstChunk, bytes.data() + 32, 4);
    std::memcpy(bytes.data() + firstChunk + 4, &nan, 4);
    SAnimKitClip clip;
    EXPECT_EQ(AnimKitClipRead(bytes.data(), bytes.size(), &clip), E_ANIMATIONKIT_RESULT_BAD_DATA);
}

// Skeleton files -------------------------------------------------------------------------------------
TEST_F(CChainFixture, SkeletonFileRoundTripsAndRefusesBadParents)
{
    std::vector<uint8_t> bytes;
    AnimKitSkeletonWrite(&m_Skeleton, &bytes);
    alignas(16) SAnimKitQsTransform pose[4];
    SAnimKitSkeleton read;
    ASSERT_EQ(AnimKitSkeletonRead(bytes.data(), bytes.size(), pose, 4, &read), E_ANIMATIONKIT_RESULT_OK);
    ASSERT_EQ(read.m_BoneCount, 4u);
    for (uint32_t bone = 0; bone < 4; ++bone)
    {
        EXPECT_EQ(read.m_Parents[bone], m_Parents[bone]);
        EXPECT_EQ(read.m_NameHashes[bone], m_Names[bone]);
        ExpectNear(read.m_ReferencePose[bone], m_Reference[bone], 1e-6f);
    }
    EXPECT_EQ(AnimKitSkeletonRead(bytes.data(), bytes.size(), pose, 3, &read), E_ANIMATIONKIT_RESULT_TOO_SMALL);
    EXPECT_EQ(AnimKitSkeletonRead(bytes.data(), bytes.size() - 1, pose, 4, &read), E_ANIMATIONKIT_RESULT_TRUNCATED);
    std::vector<uint8_t> bad = bytes;
    const int16_t forward = 3; // bone 1 names a later bone as its parent
    std::memcpy(bad.data() + 8 + 2, &forward, 2);
    EXPECT_EQ(AnimKitSkeletonRead(bad.data(), bad.size(), pose, 4, &read), E_ANIMATIONKIT_RESULT_BAD_DATA);
    bad = bytes;
    const float nan = NAN;
    std::memcpy(bad.data() + bad.size() - 4, &nan, 4);
    EXPECT_EQ(AnimKitSkeletonRead(bad.data(), bad.size(), pose, 4, &read), E_ANIMATIONKIT_RESULT_BAD_DATA);
}

TEST(AnimationKitClip, SamplingFromChunksMatchesSamplingTheFile)
{
    const uint32_t tracks = 130, frameCount = 25; // three groups, several blocks
    const float frameDuration = 0.05f;
    const std::vector<SAnimKitQsTransform> frames = RandomFrames(tracks, frameCount, 9);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(AnimKitClipWrite(frames.data(), tracks, frameCount, frameDuration, &bytes));
    SAnimKitClip clip;
    ASSERT_EQ(AnimKitClipRead(bytes.data(), bytes.size(), &clip), E_ANIMATIONKIT_RESULT_OK);
    EXPECT_EQ(clip.m_Type, E_ANIMKIT_ANIMATION_BLOCK_COMPRESSED);
    std::vector<SAnimKitQsTransform> viaChunks(tracks), viaFile(tracks);
    for (uint32_t frame : {0u, 6u, 7u, 23u, 24u})
    {
        SCOPED_TRACE(frame);
        SAnimKitDataChunk chunks[kAnimKitMaxTrackGroups];
        const uint32_t count = AnimKitClipGetFrameChunks(&clip, frame, chunks);
        ASSERT_EQ(count, 3u);
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_LE(chunks[i].m_Size, kAnimKitMaxChunkBytes);
        // Copies of the chunks, as a worker would hold them, away from the file.
        std::vector<std::vector<uint8_t>> copies;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint8_t* at = static_cast<const uint8_t*>(chunks[i].m_Data);
            copies.emplace_back(at, at + chunks[i].m_Size);
            chunks[i].m_Data = copies.back().data();
        }
        ASSERT_TRUE(AnimKitClipSampleChunks(&clip, frame, 0.5f, chunks, count, viaChunks.data()));
        AnimKitClipSample(&clip, (float(frame) + (frame + 1 < frameCount ? 0.5f : 0.0f)) * frameDuration, viaFile.data());
        for (uint32_t track = 0; track < tracks; track += 13)
            ExpectNear(viaChunks[track], viaFile[track], 1e-5f);
        // A missing chunk leaves its group untouched and reports it.
        viaChunks.assign(tracks, AnimKitQsIdentity());
        EXPECT_FALSE(AnimKitClipSampleChunks(&clip, frame, 0.5f, chunks, count - 1, viaChunks.data()));
        ExpectNear(viaChunks[tracks - 1], AnimKitQsIdentity(), 0.0f);
    }
}
