// The "SharedAnimation" fragment's routine: samples one block-compressed animation per task from its
// data chunks, turns the pose into model space and writes a 3 x 4 skinning palette per bone.
#pragma once

#include "libs/corelibs/base/types.h"
#include "libs/cpufragment/cpufragment.h"
#include "platform/animationkit/animationkit.h"

namespace NAnimationSystem
{
inline constexpr u32 MAX_SAMPLE_ANIMATION_TASK_DATA_CHUNKS = 8;
inline constexpr u32 SAMPLE_ANIMATION_TASK_CHUNK_BUFFER_SIZE = 16384;

/// One animation to sample and skin. Track i of the animation drives bone i.
struct alignas(16) SSampleAnimationTask
{
    const SAnimKitClip* m_Animation;
    float m_Time;
    u32 m_FrameIndex;
    float m_FrameFraction;                ///< 0 to 1 between the frame and the next
    const i16* m_ParentIndices;           ///< -1 for a root; parents before children
    const float* m_InvBindPose;           ///< 4 x 4 per bone, by columns
    float* m_SkinningPaletteOut;          ///< 12 floats per bone, by rows
    SAnimKitQsTransform* m_Pose;          ///< working buffer, one transform per bone
    u32 m_ChunkCount;                     ///< at most MAX_SAMPLE_ANIMATION_TASK_DATA_CHUNKS
    SAnimKitDataChunk m_AnimationDataChunks[MAX_SAMPLE_ANIMATION_TASK_DATA_CHUNKS];
    u64 m_Reserved;
};

struct SSharedAnimationParams;
/// The routine the fragment calls: (parameter block, fragment context).
typedef void (*SharedAnimationRoutine)(void* data, SCpuFragmentContext* context);

/// The fragment's 32-byte parameter block.
struct SSharedAnimationParams
{
    u32 m_TaskCount;
    SSampleAnimationTask* m_Tasks;
    i32* m_Done;
    SharedAnimationRoutine m_Routine;
};
static_assert(sizeof(SSharedAnimationParams) == 32, "the fragment's parameter block is 32 bytes");

/// Runs every task in order, then stores 1 into the done flag through the context.
void SharedAnimationMain(void* data, SCpuFragmentContext* context);
/// Samples and skins every task of the block in order.
void SampleAnimationTasks(const SSharedAnimationParams* params);
/// Samples the task's animation into its pose buffer: 0, or 1 (nothing sampled) for another kind.
u32 SampleAnimationTask(const SSampleAnimationTask& task);
/// Turns the pose buffer into model space in place and writes the palette; 0.
u32 BuildSkinningPalette(const SSampleAnimationTask& task);
} // namespace NAnimationSystem
