// Transforms, skeletons and poses of the animation kit.
#include <cmath>
#include <cstring>

#include "platform/animationkit/animationkit.h"

const char* AnimationKitResultName(EAnimationKitResult result)
{
    switch (result)
    {
#define VD_ANIMATIONKIT_RESULT_NAME(name, value, text)                                                       \
    case name:                                                                                               \
        return text;
        VD_ANIMATIONKIT_RESULT_LIST(VD_ANIMATIONKIT_RESULT_NAME)
#undef VD_ANIMATIONKIT_RESULT_NAME
    }
    return "Unknown result";
}

// Transforms -----------------------------------------------------------------------------------------
SAnimKitQsTransform AnimKitQsIdentity()
{
    return SAnimKitQsTransform{{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
}

void AnimKitQuatMul(const float* a, const float* b, float* out)
{
    const float x = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    const float y = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    const float z = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    const float w = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
    out[0] = x;
    out[1] = y;
    out[2] = z;
    out[3] = w;
}

void AnimKitQuatRotate(const float* q, const float* v, float* out)
{
    // v' = v + 2w (q x v) + 2 q x (q x v)
    const float cx = q[1] * v[2] - q[2] * v[1];
    const float cy = q[2] * v[0] - q[0] * v[2];
    const float cz = q[0] * v[1] - q[1] * v[0];
    const float ccx = q[1] * cz - q[2] * cy;
    const float ccy = q[2] * cx - q[0] * cz;
    const float ccz = q[0] * cy - q[1] * cx;
    out[0] = v[0] + 2.0f * (q[3] * cx + ccx);
    out[1] = v[1] + 2.0f * (q[3] * cy + ccy);
    out[2] = v[2] + 2.0f * (q[3] * cz + ccz);
}

void AnimKitQuatNormalize(float* q)
{
    const float lengthSquared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
    {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    for (int i = 0; i < 4; ++i)
        q[i] *= inverse;
}

SAnimKitQsTransform AnimKitQsMul(const SAnimKitQsTransform& a, const SAnimKitQsTransform& b)
{
    SAnimKitQsTransform result;
    float rotated[3];
    AnimKitQuatRotate(a.m_Rotation, b.m_Translation, rotated);
    for (int i = 0; i < 3; ++i)
        result.m_Translation[i] = a.m_Translation[i] + rotated[i];
    result.m_Translation[3] = 0.0f;
    AnimKitQuatMul(a.m_Rotation, b.m_Rotation, result.m_Rotation);
    for (int i = 0; i < 4; ++i)
        result.m_Scale[i] = a.m_Scale[i] * b.m_Scale[i];
    return result;
}

SAnimKitQsTransform AnimKitQsInverse(const SAnimKitQsTransform& a)
{
    SAnimKitQsTransform result;
    const float conjugate[4] = {-a.m_Rotation[0], -a.m_Rotation[1], -a.m_Rotation[2], a.m_Rotation[3]};
    std::memcpy(result.m_Rotation, conjugate, sizeof(conjugate));
    float rotated[3];
    AnimKitQuatRotate(conjugate, a.m_Translation, rotated);
    for (int i = 0; i < 3; ++i)
        result.m_Translation[i] = -rotated[i];
    result.m_Translation[3] = 0.0f;
    for (int i = 0; i < 4; ++i)
        result.m_Scale[i] = a.m_Scale[i] != 0.0f ? 1.0f / a.m_Scale[i] : 0.0f;
    return result;
}

SAnimKitQsTransform AnimKitQsInterpolate(const SAnimKitQsTransform& a, const SAnimKitQsTransform& b, float t)
{
    SAnimKitQsTransform result;
    const float dot = a.m_Rotation[0] * b.m_Rotation[0] + a.m_Rotation[1] * b.m_Rotation[1] +
                      a.m_Rotation[2] * b.m_Rotation[2] + a.m_Rotation[3] * b.m_Rotation[3];
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
    {
        result.m_Translation[i] = a.m_Translation[i] + (b.m_Translation[i] - a.m_Translation[i]) * t;
        result.m_Scale[i] = a.m_Scale[i] + (b.m_Scale[i] - a.m_Scale[i]) * t;
        result.m_Rotation[i] = a.m_Rotation[i] * (1.0f - t) + sign * b.m_Rotation[i] * t;
    }
    AnimKitQuatNormalize(result.m_Rotation);
    return result;
}

// Skeletons ------------------------------------------------------------------------------------------
bool AnimKitSkeletonIsValid(const SAnimKitSkeleton* skeleton)
{
    if (!skeleton || (skeleton->m_BoneCount && !skeleton->m_Parents))
        return false;
    for (uint32_t bone = 0; bone < skeleton->m_BoneCount; ++bone)
    {
        const int32_t parent = skeleton->m_Parents[bone];
        if (parent < -1 || parent >= int32_t(bone))
            return false;
    }
    return true;
}

int32_t AnimKitSkeletonFindBone(const SAnimKitSkeleton* skeleton, uint32_t nameHash)
{
    if (!skeleton || !skeleton->m_NameHashes)
        return -1;
    for (uint32_t bone = 0; bone < skeleton->m_BoneCount; ++bone)
        if (skeleton->m_NameHashes[bone] == nameHash)
            return int32_t(bone);
    return -1;
}

// Poses ----------------------------------------------------------------------------------------------
namespace
{
constexpr uint8_t kLocalValid = 1;
constexpr uint8_t kModelValid = 2;

size_t AlignUp(size_t value)
{
    return (value + 15u) & ~size_t(15u);
}

// Marks the model transforms of bone and every descendant stale (parents come before children).
void InvalidateModelBelow(SAnimKitPose* pose, uint32_t bone)
{
    const SAnimKitSkeleton* skeleton = pose->m_Skeleton;
    pose->m_Flags[bone] = uint8_t(pose->m_Flags[bone] & ~kModelValid);
    // A bone is below when its parent is below; bit 4 marks membership during the scan.
    pose->m_Flags[bone] |= 4u;
    for (uint32_t other = bone + 1; other < skeleton->m_BoneCount; ++other)
    {
        const int32_t parent = skeleton->m_Parents[other];
        if (parent >= 0 && (pose->m_Flags[parent] & 4u))
            pose->m_Flags[other] = uint8_t((pose->m_Flags[other] & ~kModelValid) | 4u);
    }
    for (uint32_t other = bone; other < skeleton->m_BoneCount; ++other)
        pose->m_Flags[other] = uint8_t(pose->m_Flags[other] & ~4u);
}
} // namespace

size_t AnimKitPoseMemorySize(uint32_t boneCount)
{
    return 2 * sizeof(SAnimKitQsTransform) * size_t(boneCount) + AlignUp(boneCount);
}

EAnimationKitResult AnimKitPoseInit(SAnimKitPose* pose, const SAnimKitSkeleton* skeleton, void* memory,
                                    size_t size)
{
    if (!pose || !AnimKitSkeletonIsValid(skeleton) || !skeleton->m_ReferencePose || !memory)
        return E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT;
    if (reinterpret_cast<uintptr_t>(memory) & 15u)
        return E_ANIMATIONKIT_RESULT_UNALIGNED_MEMORY;
    if (size < AnimKitPoseMemorySize(skeleton->m_BoneCount))
        return E_ANIMATIONKIT_RESULT_TOO_SMALL;
    uint8_t* bytes = static_cast<uint8_t*>(memory);
    pose->m_Skeleton = skeleton;
    pose->m_Local = reinterpret_cast<SAnimKitQsTransform*>(bytes);
    pose->m_Model = pose->m_Local + skeleton->m_BoneCount;
    pose->m_Flags = reinterpret_cast<uint8_t*>(pose->m_Model + skeleton->m_BoneCount);
    AnimKitPoseSetToReference(pose);
    return E_ANIMATIONKIT_RESULT_OK;
}

void AnimKitPoseSetToReference(SAnimKitPose* pose)
{
    AnimKitPoseSetLocalAll(pose, pose->m_Skeleton->m_ReferencePose);
}

void AnimKitPoseSetLocalAll(SAnimKitPose* pose, const SAnimKitQsTransform* locals)
{
    const uint32_t count = pose->m_Skeleton->m_BoneCount;
    if (locals != pose->m_Local)
        std::memcpy(static_cast<void*>(pose->m_Local), locals, sizeof(SAnimKitQsTransform) * count);
    std::memset(pose->m_Flags, kLocalValid, count);
}

const SAnimKitQsTransform& AnimKitPoseGetModel(SAnimKitPose* pose, uint32_t bone)
{
    if (!(pose->m_Flags[bone] & kModelValid))
    {
        const int32_t parent = pose->m_Skeleton->m_Parents[bone];
        const SAnimKitQsTransform& local = pose->m_Local[bone];
        pose->m_Model[bone] = parent < 0 ? local : AnimKitQsMul(AnimKitPoseGetModel(pose, uint32_t(parent)), local);
        pose->m_Flags[bone] |= kModelValid;
    }
    return pose->m_Model[bone];
}

const SAnimKitQsTransform& AnimKitPoseGetLocal(SAnimKitPose* pose, uint32_t bone)
{
    if (!(pose->m_Flags[bone] & kLocalValid))
    {
        const int32_t parent = pose->m_Skeleton->m_Parents[bone];
        const SAnimKitQsTransform& model = pose->m_Model[bone];
        pose->m_Local[bone] =
            parent < 0 ? model : AnimKitQsMul(AnimKitQsInverse(AnimKitPoseGetModel(pose, uint32_t(parent))), model);
        pose->m_Flags[bone] |= kLocalValid;
    }
    return pose->m_Local[bone];
}

void AnimKitPoseSetLocal(SAnimKitPose* pose, uint32_t bone, const SAnimKitQsTransform& local)
{
    // Descendants whose local transform is stale need it before their parent's model changes.
    for (uint32_t other = bone + 1; other < pose->m_Skeleton->m_BoneCount; ++other)
        (void)AnimKitPoseGetLocal(pose, other);
    pose->m_Local[bone] = local;
    InvalidateModelBelow(pose, bone);
    pose->m_Flags[bone] |= kLocalValid;
}

void AnimKitPoseSetModel(SAnimKitPose* pose, uint32_t bone, const SAnimKitQsTransform& model)
{
    for (uint32_t other = bone + 1; other < pose->m_Skeleton->m_BoneCount; ++other)
        (void)AnimKitPoseGetLocal(pose, other);
    const int32_t parent = pose->m_Skeleton->m_Parents[bone];
    if (parent >= 0)
        (void)AnimKitPoseGetModel(pose, uint32_t(parent));
    InvalidateModelBelow(pose, bone);
    pose->m_Model[bone] = model;
    pose->m_Flags[bone] = kModelValid;
}

const SAnimKitQsTransform* AnimKitPoseSyncLocal(SAnimKitPose* pose)
{
    for (uint32_t bone = 0; bone < pose->m_Skeleton->m_BoneCount; ++bone)
        (void)AnimKitPoseGetLocal(pose, bone);
    return pose->m_Local;
}
