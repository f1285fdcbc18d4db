// Our animation kit: scale-rotation-translation transforms, skeletons, poses over caller memory with lazy
// local/model sync, and block-compressed clips with their writer and a bounds-checked reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Results --------------------------------------------------------------------------------------------
#define VD_ANIMATIONKIT_RESULT_LIST(X)                                                                       \
    X(E_ANIMATIONKIT_RESULT_OK, 0, "OK")                                                                     \
    X(E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT, -1, "Invalid argument")                                        \
    X(E_ANIMATIONKIT_RESULT_UNALIGNED_MEMORY, -2, "Pose memory must be 16-byte aligned")                     \
    X(E_ANIMATIONKIT_RESULT_TOO_SMALL, -3, "The memory is too small")                                        \
    X(E_ANIMATIONKIT_RESULT_BAD_MAGIC, -4, "Not an animation kit file")                                      \
    X(E_ANIMATIONKIT_RESULT_BAD_VERSION, -5, "Unsupported animation kit file version")                       \
    X(E_ANIMATIONKIT_RESULT_BAD_HEADER, -6, "The file header holds impossible counts")                       \
    X(E_ANIMATIONKIT_RESULT_TRUNCATED, -7, "The file ends before its data")                                  \
    X(E_ANIMATIONKIT_RESULT_BAD_DATA, -8, "The file holds a bad value")

enum EAnimationKitResult : int32_t
{
#define VD_ANIMATIONKIT_RESULT_ENUM(name, value, text) name = value,
    VD_ANIMATIONKIT_RESULT_LIST(VD_ANIMATIONKIT_RESULT_ENUM)
#undef VD_ANIMATIONKIT_RESULT_ENUM
};

/// Names a result; "Unknown result" for a value outside the list.
const char* AnimationKitResultName(EAnimationKitResult result);

// Transforms -----------------------------------------------------------------------------------------
/// Translation, rotation quaternion (x, y, z, w) and scale, four floats each, 48 bytes, 16-byte aligned.
/// Composition does not scale the child's translation by the parent's scale.
struct alignas(16) SAnimKitQsTransform
{
    float m_Translation[4];
    float m_Rotation[4];
    float m_Scale[4];
};
static_assert(sizeof(SAnimKitQsTransform) == 48, "QS transform is 48 bytes");

/// The identity: no translation, unit rotation, scale 1.
SAnimKitQsTransform AnimKitQsIdentity();
/// a * b: b expressed in a's frame (t = a.t + a.r(b.t), r = a.r b.r, s = a.s b.s).
SAnimKitQsTransform AnimKitQsMul(const SAnimKitQsTransform& a, const SAnimKitQsTransform& b);
/// The inverse under AnimKitQsMul; a zero scale component inverts to zero.
SAnimKitQsTransform AnimKitQsInverse(const SAnimKitQsTransform& a);
/// Linear blend of translation and scale, normalised shortest-way blend of rotation; t in [0, 1].
SAnimKitQsTransform AnimKitQsInterpolate(const SAnimKitQsTransform& a, const SAnimKitQsTransform& b, float t);
/// Hamilton product of two quaternions (x, y, z, w).
void AnimKitQuatMul(const float* a, const float* b, float* out);
/// Rotates v (3 floats) by the unit quaternion q.
void AnimKitQuatRotate(const float* q, const float* v, float* out);
/// Normalises a quaternion; a zero one becomes the unit quaternion.
void AnimKitQuatNormalize(float* q);

// Skeletons ------------------------------------------------------------------------------------------
/// Bones in parent-first order: every parent index is -1 or lower than the bone's own index. The arrays
/// belong to the caller (or to a loaded skeleton file).
struct SAnimKitSkeleton
{
    uint32_t m_BoneCount = 0;
    const int16_t* m_Parents = nullptr;
    const uint32_t* m_NameHashes = nullptr;
    const SAnimKitQsTransform* m_ReferencePose = nullptr;
};

/// Checks the parent-first order; false for a null skeleton or a bone whose parent is not before it.
bool AnimKitSkeletonIsValid(const SAnimKitSkeleton* skeleton);
/// Index of the bone with this name hash, -1 when there is none.
int32_t AnimKitSkeletonFindBone(const SAnimKitSkeleton* skeleton, uint32_t nameHash);

/// Skeleton file: written by AnimKitSkeletonWrite, read in place (the bytes must stay alive and 4-byte
/// aligned; the reference pose is copied into the caller's 16-byte aligned array of boneCount entries).
void AnimKitSkeletonWrite(const SAnimKitSkeleton* skeleton, std::vector<uint8_t>* out);
/// Reads the bone count of a skeleton file after checking the whole file; 0 on failure.
EAnimationKitResult AnimKitSkeletonReadBoneCount(const uint8_t* data, size_t size, uint32_t* boneCount);
/// Fills skeleton from a checked file; parents and names point into data, the pose into referencePose.
EAnimationKitResult AnimKitSkeletonRead(const uint8_t* data, size_t size, SAnimKitQsTransform* referencePose,
                                        uint32_t poseCapacity, SAnimKitSkeleton* skeleton);

// Poses ----------------------------------------------------------------------------------------------
/// A pose over caller memory: local and model transforms and one flag byte per bone. Reading a model
/// transform computes it from its parents' when it is stale; reading a local one computes it from the
/// model transforms when it is stale.
struct SAnimKitPose
{
    const SAnimKitSkeleton* m_Skeleton = nullptr;
    SAnimKitQsTransform* m_Local = nullptr;
    SAnimKitQsTransform* m_Model = nullptr;
    uint8_t* m_Flags = nullptr;
};

/// Bytes a pose of boneCount bones needs (16-byte aligned memory).
size_t AnimKitPoseMemorySize(uint32_t boneCount);
/// Places the pose in memory and sets it to the reference pose.
EAnimationKitResult AnimKitPoseInit(SAnimKitPose* pose, const SAnimKitSkeleton* skeleton, void* memory,
                                    size_t size);
/// Sets every local transform to the reference pose (all model transforms stale).
void AnimKitPoseSetToReference(SAnimKitPose* pose);
/// The bone's local transform (synced from model space when stale).
const SAnimKitQsTransform& AnimKitPoseGetLocal(SAnimKitPose* pose, uint32_t bone);
/// The bone's model transform (synced from its parents when stale).
const SAnimKitQsTransform& AnimKitPoseGetModel(SAnimKitPose* pose, uint32_t bone);
/// Sets a local transform; the bone's and its descendants' model transforms become stale.
void AnimKitPoseSetLocal(SAnimKitPose* pose, uint32_t bone, const SAnimKitQsTransform& local);
/// Sets a model transform; descendants keep their local transforms and follow it.
void AnimKitPoseSetModel(SAnimKitPose* pose, uint32_t bone, const SAnimKitQsTransform& model);
/// The whole local pose, synced; an array of the skeleton's bone count.
const SAnimKitQsTransform* AnimKitPoseSyncLocal(SAnimKitPose* pose);
/// Writes all local transforms at once from an array (all model transforms stale).
void AnimKitPoseSetLocalAll(SAnimKitPose* pose, const SAnimKitQsTransform* locals);

// Clips ----------------------------------------------------------------------------------------------
/// Tracks are cut into groups of at most this many, frames into blocks; one chunk holds one group's
/// frames of one block, quantised to 16 bits per channel against the chunk's own ranges.
inline constexpr uint32_t kAnimKitTracksPerGroup = 64;
inline constexpr uint32_t kAnimKitMaxTrackGroups = 8;
inline constexpr uint32_t kAnimKitMaxTracks = kAnimKitTracksPerGroup * kAnimKitMaxTrackGroups;
inline constexpr uint32_t kAnimKitMaxChunkBytes = 16384;

/// Kinds of animation the kit samples; a clip read from a file is block-compressed.
enum EAnimKitAnimationType : uint32_t
{
    E_ANIMKIT_ANIMATION_INVALID = 0,
    E_ANIMKIT_ANIMATION_BLOCK_COMPRESSED = 3,
};

/// A clip read in place over its file bytes (which must outlive it).
struct SAnimKitClip
{
    EAnimKitAnimationType m_Type = E_ANIMKIT_ANIMATION_INVALID;
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    uint32_t m_TrackCount = 0;
    uint32_t m_FrameCount = 0;
    uint32_t m_FramesPerBlock = 0;
    uint32_t m_BlockCount = 0;
    uint32_t m_GroupCount = 0;
    float m_FrameDuration = 0.0f;
};

/// Writes frames (frameCount rows of trackCount transforms) as a clip file; false for counts out of
/// range or a frame duration that is not positive and finite.
bool AnimKitClipWrite(const SAnimKitQsTransform* frames, uint32_t trackCount, uint32_t frameCount,
                      float frameDuration, std::vector<uint8_t>* out);
/// Checks a whole clip file (header, chunk table, every chunk's size and ranges) and fills clip.
EAnimationKitResult AnimKitClipRead(const uint8_t* data, size_t size, SAnimKitClip* clip);
/// Length of the clip in seconds.
float AnimKitClipDuration(const SAnimKitClip* clip);
/// Samples every track at time (clamped to the clip) into out (trackCount entries); reads one chunk per
/// track group and allocates nothing.
void AnimKitClipSample(const SAnimKitClip* clip, float time, SAnimKitQsTransform* out);
/// Samples the tracks of one frame, no interpolation (frame clamped to the clip).
void AnimKitClipSampleFrame(const SAnimKitClip* clip, uint32_t frame, SAnimKitQsTransform* out);

/// One part of a clip's data handed to a sampler: its bytes, their size and their offset in the file.
struct SAnimKitDataChunk
{
    const void* m_Data;
    uint32_t m_Size;
    int32_t m_Offset;
};
static_assert(sizeof(SAnimKitDataChunk) == 16, "a data chunk is 16 bytes");

/// The chunks (at most kAnimKitMaxTrackGroups, each at most kAnimKitMaxChunkBytes) that sampling
/// between frame and frame + 1 reads; returns their count (frame clamped to the clip).
uint32_t AnimKitClipGetFrameChunks(const SAnimKitClip* clip, uint32_t frame,
                                   SAnimKitDataChunk (&chunks)[kAnimKitMaxTrackGroups]);
/// Samples every track between frame and frame + 1 at fraction (0 to 1), reading only the given chunks;
/// false, with the tracks of a missing or mismatched chunk left untouched, when a chunk is not given.
bool AnimKitClipSampleChunks(const SAnimKitClip* clip, uint32_t frame, float fraction,
                             const SAnimKitDataChunk* chunks, uint32_t chunkCount, SAnimKitQsTransform* out);
