// The shared-animation routine (decode, model space and palette of 30 tasks x 100 bones) beside a plain
// decode of the same chunks in the same iterations; the "ratio" counter is routine time over decode time.
#include <cmath>
#include <vector>

#include "bench/benchreport.h"
#include "components/animation/sharedanimation.h"

using namespace NAnimationSystem;

namespace
{
constexpr u32 kTasks = 30;
constexpr u32 kBones = 100;
constexpr u32 kFrames = 60;

void SharedAnimationAgainstDecode(benchmark::State& state)
{
    std::vector<SAnimKitQsTransform> frames(size_t(kBones) * kFrames, AnimKitQsIdentity());
    for (size_t i = 0; i < frames.size(); ++i)
    {
        frames[i].m_Translation[i % 3] = std::sin(float(i) * 0.01f);
        frames[i].m_Rotation[2] = std::sin(float(i) * 0.002f);
        AnimKitQuatNormalize(frames[i].m_Rotation);
    }
    std::vector<u8> bytes;
    AnimKitClipWrite(frames.data(), kBones, kFrames, 1.0f / 30.0f, &bytes);
    SAnimKitClip clip;
    AnimKitClipRead(bytes.data(), bytes.size(), &clip);
    std::vector<i16> parents(kBones);
    for (u32 bone = 0; bone < kBones; ++bone)
        parents[bone] = i16(bone == 0 ? -1 : (bone - 1) / 2);
    std::vector<float> invBind(size_t(kBones) * 16, 0.0f);
    for (u32 bone = 0; bone < kBones; ++bone)
        for (u32 i = 0; i < 4; ++i)
            invBind[bone * 16 + i * 5] = 1.0f;
    std::vector<SAnimKitQsTransform> pose(kBones);
    std::vector<float> palette(size_t(kTasks) * kBones * 12);
    std::vector<SSampleAnimationTask> tasks(kTasks);
    for (u32 t = 0; t < kTasks; ++t)
    {
        SSampleAnimationTask& task = tasks[t];
        task = {};
        task.m_Animation = &clip;
        task.m_FrameIndex = (t * 7) % (kFrames - 1);
        task.m_FrameFraction = 0.3f;
        task.m_ParentIndices = parents.data();
        task.m_InvBindPose = invBind.data();
        task.m_SkinningPaletteOut = palette.data() + size_t(t) * kBones * 12;
        task.m_Pose = pose.data();
        SAnimKitDataChunk chunks[kAnimKitMaxTrackGroups];
        task.m_ChunkCount = AnimKitClipGetFrameChunks(&clip, task.m_FrameIndex, chunks);
        for (u32 i = 0; i < task.m_ChunkCount; ++i)
            task.m_AnimationDataChunks[i] = chunks[i];
    }
    const SSharedAnimationParams params{kTasks, tasks.data(), nullptr, &SharedAnimationMain};
    RunPaired(
        state, [&] { SampleAnimationTasks(&params); benchmark::DoNotOptimize(palette.data()); },
        [&] {
            for (const SSampleAnimationTask& task : tasks)
                AnimKitClipSampleChunks(&clip, task.m_FrameIndex, task.m_FrameFraction, task.m_AnimationDataChunks,
                                        task.m_ChunkCount, pose.data());
            benchmark::DoNotOptimize(pose.data());
        });
}
BENCHMARK(SharedAnimationAgainstDecode)->UseManualTime();
} // namespace

BENCHMARK_MAIN();
