// libFuzzer target for occluder files (".dyn_obcc"): the input read as the occluder collection through
// the occluder type library (a file with type records of its own is converted), and every box of an
// accepted collection touched.
#include "fuzz/fuzzsupport.h"
#include "game/resource/occluderresource.h"
#include "game/resource/tdfinstancefile.h"
#include "libs/tdf/tdf.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static STdfContext* context = TdfCreateContextWithLibrary(OccluderTypeLibrary());
    SFuzzAlignedCopy copy(data, size);
    SOccluderBoxCollection* collection = OccluderCollectionRead(context, copy.Data(), size, nullptr);
    if (!collection)
        return 0;
    const STdfArrayRecord& boxes = collection->m_Boxes;
    FuzzCheck(boxes.m_Count == 0 || boxes.m_Data != nullptr);
    volatile f32 sink = 0.0f;
    const SOccluderBox* box = static_cast<const SOccluderBox*>(boxes.m_Data);
    for (u32 i = 0; i < boxes.m_Count; ++i)
        sink = sink + box[i].m_Extents[0] + box[i].m_Transform[15];
    TdfContextFree(context, collection);
    return 0;
}
