// libFuzzer target for the runtime-container loader that every settings file goes through: the block
// check, then every lookup and typed getter over what the check accepted, the event-list readers and a
// copy of the whole tree that must itself pass the check.
#include <cstring>
#include <vector>

#include "components/base/runtimecontainerloader.h"
#include "fuzz/fuzzsupport.h"
#include "libs/corelibs/hash.h"

namespace
{
volatile u32 g_Sink = 0;

void Touch(const void* bytes, u64 size)
{
    const u8* p = static_cast<const u8*>(bytes);
    u32 sum = 0;
    for (u64 i = 0; i < size; ++i)
        sum += p[i];
    g_Sink = g_Sink + sum;
}

void ReadProperty(const SRuntimeContainerInstance& node, const SRuntimeContainerProperty& property)
{
    switch (property.GetType())
    {
    case NVariant::T_VARIANT_INTEGER: g_Sink = g_Sink + u32(property.GetInt()); break;
    case NVariant::T_VARIANT_FLOAT: g_Sink = g_Sink + u32(property.GetFloat() != 0.0f); break;
    case NVariant::T_VARIANT_STRING:
    {
        const char* text = property.GetString();
        Touch(text, std::strlen(text) + 1);
        break;
    }
    case NVariant::T_VARIANT_VEC2: Touch(property.GetVec2(), 8); break;
    case NVariant::T_VARIANT_VEC3: Touch(property.GetVec3(), 12); break;
    case NVariant::T_VARIANT_VEC4: Touch(property.GetVec4(), 16); break;
    case NVariant::T_VARIANT_MAT4x4:
    {
        Touch(property.GetMatrix(), 64);
        CMatrix4f matrix;
        FuzzCheck(property.GetMatrix(matrix));
        break;
    }
    case NVariant::T_VARIANT_VEC_INTS:
    {
        const i32* first = nullptr;
        const u32 count = property.GetInts(&first);
        Touch(first, u64(count) * 4);
        std::vector<i32> values;
        property.GetInts(values);
        FuzzCheck(values.size() == count);
        break;
    }
    case NVariant::T_VARIANT_VEC_FLOATS:
    {
        const f32* first = nullptr;
        const u32 count = property.GetFloats(&first);
        Touch(first, u64(count) * 4);
        std::vector<f32> values;
        property.GetFloats(values);
        FuzzCheck(values.size() == count);
        break;
    }
    case NVariant::T_VARIANT_VEC_BYTES:
    {
        const u8* first = nullptr;
        const u32 count = property.GetBytes(&first);
        Touch(first, count);
        std::vector<u8> values;
        property.GetBytes(values);
        FuzzCheck(values.size() == count);
        break;
    }
    case NVariant::T_VARIANT_OBJECTID: Touch(property.GetObjectID(), sizeof(SObjectID)); break;
    case NVariant::T_VARIANT_VEC_EVENTS:
    {
        const SVariantEventId* first = nullptr;
        const u32 count = property.GetEvents(&first);
        Touch(first, u64(count) * sizeof(SVariantEventId));
        u32 listed = 0;
        const SVariantEventId* listed_first = nullptr;
        GetEventList(node, property.GetNameHash(), &listed, &listed_first);
        SVariantEventId copies[4];
        u32 capacity = 4;
        CopyEventList(node, property.GetNameHash(), &capacity, copies);
        FuzzCheck(capacity <= 4);
        break;
    }
    default: break;
    }
    // A lookup by the entry's own name finds an entry of that name (not necessarily this one when names
    // repeat, and nothing when the table is not in the order its layout promises).
    const SRuntimeContainerProperty found = node.FindProperty(property.GetNameHash());
    FuzzCheck(!found.IsValid() || found.GetNameHash() == property.GetNameHash());
}

void Walk(const SRuntimeContainerInstance& node, u32 depth)
{
    FuzzCheck(depth <= RUNTIME_CONTAINER_MAX_DEPTH);
    g_Sink = g_Sink + node.GetPropertyCount();
    node.ForEachProperty([&](const SRuntimeContainerProperty& property) { ReadProperty(node, property); });
    g_Sink = g_Sink + u32(node.FindProperty(0x12345678).IsValid());
    SRuntimeContainerInstance by_int;
    node.FindChildByIntProperty(HashString("uid"), 1, &by_int);
    for (u32 i = 0, count = node.GetChildCount(); i < count; ++i)
    {
        const SRuntimeContainerInstance child = node.GetChild(i);
        FuzzCheck(child.IsValid());
        const SRuntimeContainerInstance found = node.FindChild(child.GetNameHash());
        FuzzCheck(!found.IsValid() || found.GetNameHash() == child.GetNameHash());
        Walk(child, depth + 1);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzAlignedCopy copy(data, size);
    CRuntimeContainerLoader loader(copy.Data(), size);
    if (!loader.GetRoot())
        return 0;
    Walk(*loader.GetRoot(), 0);
    // What was accepted copies into a block that is accepted again.
    std::vector<u8> written;
    if (WriteRuntimeContainer(written, *loader.GetRoot()))
    {
        SFuzzAlignedCopy again(written.data(), written.size());
        FuzzCheck(RuntimeContainerValidate(again.Data(), written.size()) == E_RUNTIME_CONTAINER_VALID);
    }
    return 0;
}
