// Writes a seed corpus for the occluder-file fuzzer with the occluder writer: two boxes, and none.
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "game/resource/occluderresource.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    std::vector<SOccluderBox> boxes(2);
    for (u32 b = 0; b < 2; ++b)
    {
        for (u32 i = 0; i < 3; ++i)
            boxes[b].m_Extents[i] = f32(b + i + 1);
        for (u32 i = 0; i < 16; ++i)
            boxes[b].m_Transform[i] = i % 5 == 0 ? 1.0f : f32(b);
    }
    const std::vector<u8> two = OccluderCollectionWrite(boxes);
    const std::vector<u8> none = OccluderCollectionWrite({});
    bool ok = !two.empty() && !none.empty();
    ok &= FuzzWriteSeed(dir + "/two.dyn_obcc", two);
    ok &= FuzzWriteSeed(dir + "/none.dyn_obcc", none);
    return ok ? 0 : 1;
}
