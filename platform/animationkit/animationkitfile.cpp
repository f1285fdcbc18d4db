// The animation kit's files: block-compressed clips and skeletons, their writers and checked readers.
#include <cmath>
#include <cstring>

#include "platform/animationkit/animationkit.h"

namespace
{
constexpr uint32_t kClipMagic = 0x4c434b56u; // "VKCL"
constexpr uint32_t kSkeletonMagic = 0x4b534b56u; // "VKSK"
constexpr uint16_t kVersion = 1;
constexpr size_t kClipHeaderBytes = 32;
constexpr size_t kSkeletonHeaderBytes = 8;
constexpr uint32_t kChannels = 10; // translation xyz, rotation xyzw, scale xyz
constexpr uint32_t kRangeBytesPerTrack = kChannels * 8;
constexpr uint32_t kFrameBytesPerTrack = kChannels * 2;
constexpr uint32_t kPoseFloats = 10;

template <typename T> T ReadAt(const uint8_t* data, size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}

template <typename T> void Append(std::vector<uint8_t>* out, T value)
{
    const size_t at = out->size();
    out->resize(at + sizeof(T));
    std::memcpy(out->data() + at, &value, sizeof(T));
}

template <typename T> void WriteAt(std::vector<uint8_t>* out, size_t offset, T value)
{
    std::memcpy(out->data() + offset, &value, sizeof(T));
}

// The ten stored channels of a transform.
void ToChannels(const SAnimKitQsTransform& transform, float* channels)
{
    std::memcpy(channels, transform.m_Translation, 3 * sizeof(float));
    std::memcpy(channels + 3, transform.m_Rotation, 4 * sizeof(float));
    std::memcpy(channels + 7, transform.m_Scale, 3 * sizeof(float));
}

void FromChannels(const float* channels, SAnimKitQsTransform* transform)
{
    std::memcpy(transform->m_Translation, channels, 3 * sizeof(float));
    transform->m_Translation[3] = 0.0f;
    std::memcpy(transform->m_Rotation, channels + 3, 4 * sizeof(float));
    AnimKitQuatNormalize(transform->m_Rotation);
    std::memcpy(transform->m_Scale, channels + 7, 3 * sizeof(float));
    transform->m_Scale[3] = 1.0f;
}

uint32_t TracksInGroup(uint32_t trackCount, uint32_t group)
{
    const uint32_t first = group * kAnimKitTracksPerGroup;
    const uint32_t left = trackCount - first;
    return left < kAnimKitTracksPerGroup ? left : kAnimKitTracksPerGroup;
}

// Frames per block so that a chunk of the largest group stays within the chunk limit (at least 2).
uint32_t FramesPerBlockFor(uint32_t trackCount)
{
    const uint32_t tracks = trackCount < kAnimKitTracksPerGroup ? trackCount : kAnimKitTracksPerGroup;
    return (kAnimKitMaxChunkBytes - kRangeBytesPerTrack * tracks) / (kFrameBytesPerTrack * tracks);
}

// Blocks overlap by one frame so that both frames of an interpolation lie in one block.
uint32_t BlockCountFor(uint32_t frameCount, uint32_t framesPerBlock)
{
    if (frameCount <= 1)
        return 1;
    return (frameCount - 1 + framesPerBlock - 2) / (framesPerBlock - 1);
}

uint32_t FramesInBlock(uint32_t frameCount, uint32_t framesPerBlock, uint32_t block)
{
    const uint32_t first = block * (framesPerBlock - 1);
    const uint32_t left = frameCount - first;
    return left < framesPerBlock ? left : framesPerBlock;
}

size_t ChunkBytes(uint32_t tracks, uint32_t frames)
{
    return size_t(tracks) * (kRangeBytesPerTrack + size_t(frames) * kFrameBytesPerTrack);
}

bool IsFiniteFloat(float value)
{
    return std::isfinite(value);
}

// Decodes frame `frame` of one chunk (the group's tracks) into out.
void DecodeChunkFrame(const uint8_t* chunk, uint32_t tracks, uint32_t frame, SAnimKitQsTransform* out)
{
    const uint8_t* quantised = chunk + size_t(tracks) * kRangeBytesPerTrack + size_t(frame) * tracks * kFrameBytesPerTrack;
    for (uint32_t track = 0; track < tracks; ++track)
    {
        float channels[kChannels];
        for (uint32_t channel = 0; channel < kChannels; ++channel)
        {
            const size_t range = (size_t(track) * kChannels + channel) * 8;
            const float minimum = ReadAt<float>(chunk, range);
            const float step = ReadAt<float>(chunk, range + 4);
            const uint16_t value = ReadAt<uint16_t>(quantised, (size_t(track) * kChannels + channel) * 2);
            channels[channel] = minimum + float(value) * step;
        }
        FromChannels(channels, &out[track]);
    }
}

// The file offset of the chunk of `group` in `block` (the table was checked when the clip was read).
uint32_t ChunkOffset(const SAnimKitClip* clip, uint32_t group, uint32_t block)
{
    return ReadAt<uint32_t>(clip->m_Data, kClipHeaderBytes + (size_t(block) * clip->m_GroupCount + group) * 8);
}

// The block holding both `frame` and the frame after it, and the frame's index inside it.
uint32_t BlockOfFrame(const SAnimKitClip* clip, uint32_t frame, uint32_t* local)
{
    uint32_t block = frame / (clip->m_FramesPerBlock - 1);
    if (block >= clip->m_BlockCount)
        block = clip->m_BlockCount - 1;
    *local = frame - block * (clip->m_FramesPerBlock - 1);
    return block;
}

// Interpolates between two frames of one block for every group, each read from its chunk.
template <typename ChunkOf>
bool SampleBlock(const SAnimKitClip* clip, uint32_t block, uint32_t local, float t, ChunkOf chunkOf,
                 SAnimKitQsTransform* out)
{
    const uint32_t blockFrames = FramesInBlock(clip->m_FrameCount, clip->m_FramesPerBlock, block);
    const uint32_t next = local + 1 < blockFrames ? local + 1 : local;
    bool complete = true;
    for (uint32_t group = 0; group < clip->m_GroupCount; ++group)
    {
        const uint8_t* chunk = chunkOf(group);
        if (!chunk)
        {
            complete = false;
            continue;
        }
        SAnimKitQsTransform a[kAnimKitTracksPerGroup];
        SAnimKitQsTransform b[kAnimKitTracksPerGroup];
        const uint32_t tracks = TracksInGroup(clip->m_TrackCount, group);
        DecodeChunkFrame(chunk, tracks, local, a);
        DecodeChunkFrame(chunk, tracks, next, b);
        SAnimKitQsTransform* target = out + size_t(group) * kAnimKitTracksPerGroup;
        for (uint32_t track = 0; track < tracks; ++track)
            target[track] = AnimKitQsInterpolate(a[track], b[track], t);
    }
    return complete;
}
} // namespace

// Clips ----------------------------------------------------------------------------------------------
bool AnimKitClipWrite(const SAnimKitQsTransform* frames, uint32_t trackCount, uint32_t frameCount,
                      float frameDuration, std::vector<uint8_t>* out)
{
    if (!frames || !out || trackCount == 0 || trackCount > kAnimKitMaxTracks || frameCount == 0 ||
        !(frameDuration > 0.0f) || !IsFiniteFloat(frameDuration))
        return false;
    const uint32_t framesPerBlock = FramesPerBlockFor(trackCount);
    const uint32_t blockCount = BlockCountFor(frameCount, framesPerBlock);
    const uint32_t groupCount = (trackCount + kAnimKitTracksPerGroup - 1) / kAnimKitTracksPerGroup;
    out->clear();
    Append(out, kClipMagic);
    Append(out, kVersion);
    Append(out, uint16_t(trackCount - 1));
    Append(out, frameCount);
    Append(out, framesPerBlock);
    Append(out, blockCount);
    Append(out, groupCount);
    Append(out, frameDuration);
    Append(out, uint32_t(0));
    const size_t table = out->size();
    out->resize(table + size_t(blockCount) * groupCount * 8);
    for (uint32_t block = 0; block < blockCount; ++block)
    {
        const uint32_t firstFrame = block * (framesPerBlock - 1);
        const uint32_t blockFrames = FramesInBlock(frameCount, framesPerBlock, block);
        for (uint32_t group = 0; group < groupCount; ++group)
        {
            const uint32_t firstTrack = group * kAnimKitTracksPerGroup;
            const uint32_t tracks = TracksInGroup(trackCount, group);
            const size_t chunk = out->size();
            WriteAt(out, table + (size_t(block) * groupCount + group) * 8, uint32_t(chunk));
            WriteAt(out, table + (size_t(block) * groupCount + group) * 8 + 4, uint32_t(ChunkBytes(tracks, blockFrames)));
            std::vector<float> minimum(size_t(tracks) * kChannels), step(size_t(tracks) * kChannels);
            for (uint32_t track = 0; track < tracks; ++track)
            {
                float low[kChannels], high[kChannels];
                for (uint32_t frame = 0; frame < blockFrames; ++frame)
                {
                    float channels[kChannels];
                    ToChannels(frames[size_t(firstFrame + frame) * trackCount + firstTrack + track], channels);
                    for (uint32_t channel = 0; channel < kChannels; ++channel)
                    {
                        low[channel] = frame == 0 || channels[channel] < low[channel] ? channels[channel] : low[channel];
                        high[channel] = frame == 0 || channels[channel] > high[channel] ? channels[channel] : high[channel];
                    }
                }
                for (uint32_t channel = 0; channel < kChannels; ++channel)
                {
                    const size_t at = size_t(track) * kChannels + channel;
                    minimum[at] = IsFiniteFloat(low[channel]) ? low[channel] : 0.0f;
                    const float range = high[channel] - low[channel];
                    step[at] = IsFiniteFloat(range) && range > 0.0f ? range / 65535.0f : 0.0f;
                    Append(out, minimum[at]);
                    Append(out, step[at]);
                }
            }
            for (uint32_t frame = 0; frame < blockFrames; ++frame)
                for (uint32_t track = 0; track < tracks; ++track)
                {
                    float channels[kChannels];
                    ToChannels(frames[size_t(firstFrame + frame) * trackCount + firstTrack + track], channels);
                    for (uint32_t channel = 0; channel < kChannels; ++channel)
                    {
                        const size_t at = size_t(track) * kChannels + channel;
                        float units = step[at] > 0.0f ? (channels[channel] - minimum[at]) / step[at] : 0.0f;
                        units = units < 0.0f || !IsFiniteFloat(units) ? 0.0f : (units > 65535.0f ? 65535.0f : units);
                        Append(out, uint16_t(std::lround(units)));
                    }
                }
        }
    }
    return true;
}

EAnimationKitResult AnimKitClipRead(const uint8_t* data, size_t size, SAnimKitClip* clip)
{
    if (!clip || (!data && size))
        return E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT;
    *clip = SAnimKitClip{};
    if (size < kClipHeaderBytes)
        return E_ANIMATIONKIT_RESULT_TRUNCATED;
    if (ReadAt<uint32_t>(data, 0) != kClipMagic)
        return E_ANIMATIONKIT_RESULT_BAD_MAGIC;
    if (ReadAt<uint16_t>(data, 4) != kVersion)
        return E_ANIMATIONKIT_RESULT_BAD_VERSION;
    const uint32_t trackCount = uint32_t(ReadAt<uint16_t>(data, 6)) + 1;
    const uint32_t frameCount = ReadAt<uint32_t>(data, 8);
    const uint32_t framesPerBlock = ReadAt<uint32_t>(data, 12);
    const uint32_t blockCount = ReadAt<uint32_t>(data, 16);
    const uint32_t groupCount = ReadAt<uint32_t>(data, 20);
    const float frameDuration = ReadAt<float>(data, 24);
    if (trackCount > kAnimKitMaxTracks || frameCount == 0 || framesPerBlock != FramesPerBlockFor(trackCount) ||
        blockCount != BlockCountFor(frameCount, framesPerBlock) ||
        groupCount != (trackCount + kAnimKitTracksPerGroup - 1) / kAnimKitTracksPerGroup ||
        !(frameDuration > 0.0f) || !IsFiniteFloat(frameDuration))
        return E_ANIMATIONKIT_RESULT_BAD_HEADER;
    const uint64_t tableEnd = kClipHeaderBytes + uint64_t(blockCount) * groupCount * 8;
    if (tableEnd > size)
        return E_ANIMATIONKIT_RESULT_TRUNCATED;
    for (uint32_t block = 0; block < blockCount; ++block)
    {
        const uint32_t blockFrames = FramesInBlock(frameCount, framesPerBlock, block);
        for (uint32_t group = 0; group < groupCount; ++group)
        {
            const size_t entry = kClipHeaderBytes + (size_t(block) * groupCount + group) * 8;
            const uint32_t offset = ReadAt<uint32_t>(data, entry);
            const uint32_t bytes = ReadAt<uint32_t>(data, entry + 4);
            const uint32_t tracks = TracksInGroup(trackCount, group);
            if (bytes != ChunkBytes(tracks, blockFrames) || offset < tableEnd)
                return E_ANIMATIONKIT_RESULT_BAD_DATA;
            if (uint64_t(offset) + bytes > size)
                return E_ANIMATIONKIT_RESULT_TRUNCATED;
            for (uint32_t range = 0; range < tracks * kChannels; ++range)
            {
                const float minimum = ReadAt<float>(data, offset + size_t(range) * 8);
                const float step = ReadAt<float>(data, offset + size_t(range) * 8 + 4);
                if (!IsFiniteFloat(minimum) || !IsFiniteFloat(step) || step < 0.0f ||
                    !IsFiniteFloat(minimum + 65535.0f * step))
                    return E_ANIMATIONKIT_RESULT_BAD_DATA;
            }
        }
    }
    clip->m_Type = E_ANIMKIT_ANIMATION_BLOCK_COMPRESSED;
    clip->m_Data = data;
    clip->m_Size = size;
    clip->m_TrackCount = trackCount;
    clip->m_FrameCount = frameCount;
    clip->m_FramesPerBlock = framesPerBlock;
    clip->m_BlockCount = blockCount;
    clip->m_GroupCount = groupCount;
    clip->m_FrameDuration = frameDuration;
    return E_ANIMATIONKIT_RESULT_OK;
}

float AnimKitClipDuration(const SAnimKitClip* clip)
{
    return clip->m_FrameCount > 1 ? float(clip->m_FrameCount - 1) * clip->m_FrameDuration : 0.0f;
}

void AnimKitClipSampleFrame(const SAnimKitClip* clip, uint32_t frame, SAnimKitQsTransform* out)
{
    if (frame >= clip->m_FrameCount)
        frame = clip->m_FrameCount - 1;
    uint32_t local = 0;
    const uint32_t block = BlockOfFrame(clip, frame, &local);
    SampleBlock(clip, block, local, 0.0f,
                [clip, block](uint32_t group) { return clip->m_Data + ChunkOffset(clip, group, block); }, out);
}

void AnimKitClipSample(const SAnimKitClip* clip, float time, SAnimKitQsTransform* out)
{
    const float last = float(clip->m_FrameCount - 1);
    float position = time / clip->m_FrameDuration;
    position = !(position > 0.0f) ? 0.0f : (position > last ? last : position);
    const uint32_t first = uint32_t(position);
    uint32_t local = 0;
    const uint32_t block = BlockOfFrame(clip, first, &local);
    SampleBlock(clip, block, local, position - float(first),
                [clip, block](uint32_t group) { return clip->m_Data + ChunkOffset(clip, group, block); }, out);
}

uint32_t AnimKitClipGetFrameChunks(const SAnimKitClip* clip, uint32_t frame,
                                   SAnimKitDataChunk (&chunks)[kAnimKitMaxTrackGroups])
{
    if (frame >= clip->m_FrameCount)
        frame = clip->m_FrameCount - 1;
    uint32_t local = 0;
    const uint32_t block = BlockOfFrame(clip, frame, &local);
    const uint32_t blockFrames = FramesInBlock(clip->m_FrameCount, clip->m_FramesPerBlock, block);
    for (uint32_t group = 0; group < clip->m_GroupCount; ++group)
    {
        const uint32_t offset = ChunkOffset(clip, group, block);
        chunks[group] = SAnimKitDataChunk{clip->m_Data + offset,
                                          uint32_t(ChunkBytes(TracksInGroup(clip->m_TrackCount, group), blockFrames)),
                                          int32_t(offset)};
    }
    return clip->m_GroupCount;
}

bool AnimKitClipSampleChunks(const SAnimKitClip* clip, uint32_t frame, float fraction,
                             const SAnimKitDataChunk* chunks, uint32_t chunkCount, SAnimKitQsTransform* out)
{
    if (frame >= clip->m_FrameCount)
        frame = clip->m_FrameCount - 1;
    fraction = !(fraction > 0.0f) ? 0.0f : (fraction > 1.0f ? 1.0f : fraction);
    uint32_t local = 0;
    const uint32_t block = BlockOfFrame(clip, frame, &local);
    const uint32_t blockFrames = FramesInBlock(clip->m_FrameCount, clip->m_FramesPerBlock, block);
    if (chunkCount > kAnimKitMaxTrackGroups)
        chunkCount = kAnimKitMaxTrackGroups;
    auto chunkOf = [&](uint32_t group) -> const uint8_t* {
        const uint32_t offset = ChunkOffset(clip, group, block);
        const size_t bytes = ChunkBytes(TracksInGroup(clip->m_TrackCount, group), blockFrames);
        for (uint32_t i = 0; i < chunkCount; ++i)
            if (chunks[i].m_Data && uint32_t(chunks[i].m_Offset) == offset && chunks[i].m_Size == bytes)
                return static_cast<const uint8_t*>(chunks[i].m_Data);
        return nullptr;
    };
    return SampleBlock(clip, block, local, fraction, chunkOf, out);
}

// Skeletons ------------------------------------------------------------------------------------------
void AnimKitSkeletonWrite(const SAnimKitSkeleton* skeleton, std::vector<uint8_t>* out)
{
    out->clear();
    const uint32_t count = skeleton->m_BoneCount;
    Append(out, kSkeletonMagic);
    Append(out, kVersion);
    Append(out, uint16_t(count));
    for (uint32_t bone = 0; bone < count; ++bone)
        Append(out, skeleton->m_Parents[bone]);
    if (count & 1u)
        Append(out, uint16_t(0));
    for (uint32_t bone = 0; bone < count; ++bone)
        Append(out, skeleton->m_NameHashes ? skeleton->m_NameHashes[bone] : 0u);
    for (uint32_t bone = 0; bone < count; ++bone)
    {
        float channels[kPoseFloats];
        ToChannels(skeleton->m_ReferencePose[bone], channels);
        for (float value : channels)
            Append(out, value);
    }
}

EAnimationKitResult AnimKitSkeletonReadBoneCount(const uint8_t* data, size_t size, uint32_t* boneCount)
{
    if (!boneCount || (!data && size))
        return E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT;
    *boneCount = 0;
    if (size < kSkeletonHeaderBytes)
        return E_ANIMATIONKIT_RESULT_TRUNCATED;
    if (ReadAt<uint32_t>(data, 0) != kSkeletonMagic)
        return E_ANIMATIONKIT_RESULT_BAD_MAGIC;
    if (ReadAt<uint16_t>(data, 4) != kVersion)
        return E_ANIMATIONKIT_RESULT_BAD_VERSION;
    const uint32_t count = ReadAt<uint16_t>(data, 6);
    if (count == 0)
        return E_ANIMATIONKIT_RESULT_BAD_HEADER;
    const size_t parentsBytes = (size_t(count) * 2 + 3) & ~size_t(3);
    if (size != kSkeletonHeaderBytes + parentsBytes + size_t(count) * 4 + size_t(count) * kPoseFloats * 4)
        return E_ANIMATIONKIT_RESULT_TRUNCATED;
    for (uint32_t bone = 0; bone < count; ++bone)
    {
        const int32_t parent = ReadAt<int16_t>(data, kSkeletonHeaderBytes + size_t(bone) * 2);
        if (parent < -1 || parent >= int32_t(bone))
            return E_ANIMATIONKIT_RESULT_BAD_DATA;
    }
    const size_t pose = kSkeletonHeaderBytes + parentsBytes + size_t(count) * 4;
    for (size_t value = 0; value < size_t(count) * kPoseFloats; ++value)
        if (!IsFiniteFloat(ReadAt<float>(data, pose + value * 4)))
            return E_ANIMATIONKIT_RESULT_BAD_DATA;
    *boneCount = count;
    return E_ANIMATIONKIT_RESULT_OK;
}

EAnimationKitResult AnimKitSkeletonRead(const uint8_t* data, size_t size, SAnimKitQsTransform* referencePose,
                                        uint32_t poseCapacity, SAnimKitSkeleton* skeleton)
{
    uint32_t count = 0;
    const EAnimationKitResult result = AnimKitSkeletonReadBoneCount(data, size, &count);
    if (result != E_ANIMATIONKIT_RESULT_OK)
        return result;
    if (!skeleton || !referencePose)
        return E_ANIMATIONKIT_RESULT_INVALID_ARGUMENT;
    if (reinterpret_cast<uintptr_t>(data) & 3u)
        return E_ANIMATIONKIT_RESULT_UNALIGNED_MEMORY;
    if (poseCapacity < count)
        return E_ANIMATIONKIT_RESULT_TOO_SMALL;
    const size_t parentsBytes = (size_t(count) * 2 + 3) & ~size_t(3);
    const size_t pose = kSkeletonHeaderBytes + parentsBytes + size_t(count) * 4;
    for (uint32_t bone = 0; bone < count; ++bone)
    {
        float channels[kPoseFloats];
        std::memcpy(channels, data + pose + size_t(bone) * kPoseFloats * 4, sizeof(channels));
        FromChannels(channels, &referencePose[bone]);
    }
    skeleton->m_BoneCount = count;
    skeleton->m_Parents = reinterpret_cast<const int16_t*>(data + kSkeletonHeaderBytes);
    skeleton->m_NameHashes = reinterpret_cast<const uint32_t*>(data + kSkeletonHeaderBytes + parentsBytes);
    skeleton->m_ReferencePose = referencePose;
    return E_ANIMATIONKIT_RESULT_OK;
}
