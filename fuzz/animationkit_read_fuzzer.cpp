// libFuzzer target for the animation kit's clip and skeleton readers: an accepted clip is sampled at its
// start, middle and end, an accepted skeleton builds a pose and computes every model transform.
#include <cmath>

#include "fuzz/fuzzsupport.h"
#include "platform/animationkit/animationkit.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzAlignedCopy copy(data, size);
    SAnimKitClip clip;
    if (AnimKitClipRead(copy.Data(), size, &clip) == E_ANIMATIONKIT_RESULT_OK)
    {
        FuzzCheck(clip.m_TrackCount >= 1 && clip.m_TrackCount <= kAnimKitMaxTracks);
        std::vector<SAnimKitQsTransform> out(clip.m_TrackCount);
        const float duration = AnimKitClipDuration(&clip);
        for (float time : {0.0f, duration * 0.5f, duration})
            AnimKitClipSample(&clip, time, out.data());
        AnimKitClipSampleFrame(&clip, clip.m_FrameCount, out.data());
        SAnimKitDataChunk chunks[kAnimKitMaxTrackGroups];
        const uint32_t count = AnimKitClipGetFrameChunks(&clip, clip.m_FrameCount / 2, chunks);
        for (uint32_t i = 0; i < count; ++i)
            FuzzCheck(chunks[i].m_Size <= kAnimKitMaxChunkBytes &&
                      static_cast<const u8*>(chunks[i].m_Data) + chunks[i].m_Size <= copy.Data() + size);
        FuzzCheck(AnimKitClipSampleChunks(&clip, clip.m_FrameCount / 2, 0.5f, chunks, count, out.data()));
    }
    uint32_t bones = 0;
    if (AnimKitSkeletonReadBoneCount(copy.Data(), size, &bones) == E_ANIMATIONKIT_RESULT_OK)
    {
        std::vector<SAnimKitQsTransform> reference(bones);
        SAnimKitSkeleton skeleton;
        FuzzCheck(AnimKitSkeletonRead(copy.Data(), size, reference.data(), bones, &skeleton) == E_ANIMATIONKIT_RESULT_OK);
        std::vector<u64> memory(AnimKitPoseMemorySize(bones) / 8 + 2);
        u8* aligned = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(memory.data()) + 15u) & ~uintptr_t(15u));
        SAnimKitPose pose;
        FuzzCheck(AnimKitPoseInit(&pose, &skeleton, aligned, AnimKitPoseMemorySize(bones)) == E_ANIMATIONKIT_RESULT_OK);
        for (uint32_t bone = 0; bone < bones; ++bone)
            (void)AnimKitPoseGetModel(&pose, bone);
    }
    return 0;
}
