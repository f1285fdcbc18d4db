// The "SharedAnimation" fragment's routine: sampling from data chunks and skinning palettes.
#include "components/animation/sharedanimation.h"

#include <cstring>

#include "libs/corelibs/base/assert.h"

namespace NAnimationSystem
{
void SharedAnimationMain(void* data, SCpuFragmentContext* context)
{
    const SSharedAnimationParams* params = static_cast<const SSharedAnimationParams*>(data);
    SampleAnimationTasks(params);
    if (params->m_Done)
        context->m_StoreInt(params->m_Done, 1);
}

void SampleAnimationTasks(const SSharedAnimationParams* params)
{
    for (u32 index = 0; index < params->m_TaskCount; ++index)
    {
        SSampleAnimationTask task;
        std::memcpy(static_cast<void*>(&task), &params->m_Tasks[index], sizeof(task));
        (void)SampleAnimationTask(task);
        (void)BuildSkinningPalette(task);
    }
}

u32 SampleAnimationTask(const SSampleAnimationTask& task)
{
    if (!task.m_Animation || task.m_Animation->m_Type != E_ANIMKIT_ANIMATION_BLOCK_COMPRESSED)
    {
        VD_ASSERT(false && "Unknown animation format");
        return 1;
    }
    // Sampled rotations come back normalised.
    (void)AnimKitClipSampleChunks(task.m_Animation, task.m_FrameIndex, task.m_FrameFraction,
                                  task.m_AnimationDataChunks, task.m_ChunkCount, task.m_Pose);
    return 0;
}

u32 BuildSkinningPalette(const SSampleAnimationTask& task)
{
    const u32 bones = task.m_Animation ? task.m_Animation->m_TrackCount : 0;
    SAnimKitQsTransform* pose = task.m_Pose;
    // Local to model in bone order; a parent's scale scales its children's scales, not translations.
    for (u32 bone = 0; bone < bones; ++bone)
    {
        const i32 parent = task.m_ParentIndices[bone];
        if (parent >= 0)
            pose[bone] = AnimKitQsMul(pose[parent], pose[bone]);
    }
    for (u32 bone = 0; bone < bones; ++bone)
    {
        const float* q = pose[bone].m_Rotation;
        const float* t = pose[bone].m_Translation;
        // Rotation matrix of q by columns.
        const float xx = q[0] * q[0], yy = q[1] * q[1], zz = q[2] * q[2];
        const float xy = q[0] * q[1], xz = q[0] * q[2], yz = q[1] * q[2];
        const float wx = q[3] * q[0], wy = q[3] * q[1], wz = q[3] * q[2];
        const float r[3][3] = {{1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy)},
                               {2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx)},
                               {2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy)}};
        const float* b = task.m_InvBindPose + size_t(bone) * 16;
        float* out = task.m_SkinningPaletteOut + size_t(bone) * 12;
        for (u32 row = 0; row < 3; ++row)
        {
            for (u32 column = 0; column < 4; ++column)
            {
                const float* bColumn = b + column * 4;
                float value = r[0][row] * bColumn[0] + r[1][row] * bColumn[1] + r[2][row] * bColumn[2];
                if (column == 3)
                    value += t[row];
                out[row * 4 + column] = value;
            }
        }
    }
    return 0;
}
} // namespace NAnimationSystem
