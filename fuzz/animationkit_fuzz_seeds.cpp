// Writes a seed corpus for the animation kit fuzzer with the kit's own writers: a one-frame clip, a
// two-group clip over several blocks and a small skeleton.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "platform/animationkit/animationkit.h"

namespace
{
bool WriteClip(const std::string& path, uint32_t tracks, uint32_t frames)
{
    std::vector<SAnimKitQsTransform> transforms(size_t(tracks) * frames, AnimKitQsIdentity());
    for (size_t i = 0; i < transforms.size(); ++i)
        transforms[i].m_Translation[i % 3] = float(i) * 0.01f;
    std::vector<u8> bytes;
    return AnimKitClipWrite(transforms.data(), tracks, frames, 1.0f / 30.0f, &bytes) && FuzzWriteSeed(path, bytes);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    bool ok = WriteClip(dir + "/single.vkc", 2, 1);
    ok &= WriteClip(dir + "/groups.vkc", 70, 12);
    const int16_t parents[3] = {-1, 0, 1};
    const uint32_t names[3] = {1, 2, 3};
    const SAnimKitQsTransform reference[3] = {AnimKitQsIdentity(), AnimKitQsIdentity(), AnimKitQsIdentity()};
    const SAnimKitSkeleton skeleton{3, parents, names, reference};
    std::vector<u8> bytes;
    AnimKitSkeletonWrite(&skeleton, &bytes);
    ok &= FuzzWriteSeed(dir + "/chain.vks", bytes);
    return ok ? 0 : 1;
}
