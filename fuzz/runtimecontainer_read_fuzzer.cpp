// libFuzzer target for the runtime-container loader that every settings file goes through: the block
// check (from a caller's block and from a stream), then every lookup and typed getter over what the check
// accepted, the event-list readers, the conversion into the editable form and a copy of the whole tree
// that must itself pass the check.
#include <cstring>
#include <vector>

#include "engine/property/stream.h"
#include "fuzz/fuzzcontainer.h"
#include "libs/corelibs/base/hash.h"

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

/// An array value read both ways: in place (every element touched) and copied, with the same count.
template <class T>
void ReadArray(const SRuntimeContainerProperty& property, u32 (SRuntimeContainerProperty::*get_first)(const T**) const,
               void (SRuntimeContainerProperty::*get_values)(std::vector<T>&) const)
{
    const T* first = nullptr;
    const u32 count = (property.*get_first)(&first);
    Touch(first, u64(count) * sizeof(T));
    std::vector<T> values;
    (property.*get_values)(values);
    FuzzCheck(values.size() == count);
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
        ReadArray<i32>(property, &SRuntimeContainerProperty::GetInts, &SRuntimeContainerProperty::GetInts);
        break;
    case NVariant::T_VARIANT_VEC_FLOATS:
        ReadArray<f32>(property, &SRuntimeContainerProperty::GetFloats, &SRuntimeContainerProperty::GetFloats);
        break;
    case NVariant::T_VARIANT_VEC_BYTES:
        ReadArray<u8>(property, &SRuntimeContainerProperty::GetBytes, &SRuntimeContainerProperty::GetBytes);
        break;
    case NVariant::T_VARIANT_OBJECTID: Touch(property.GetObjectID(), sizeof(SObjectID)); break;
    case NVariant::T_VARIANT_VEC_EVENTS:
    {
        ReadArray<SVariantEventId>(property, &SRuntimeContainerProperty::GetEvents,
                                   &SRuntimeContainerProperty::GetEvents);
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
    {
        // A stream delivers the same bytes into a block of the loader's own; the verdict must agree.
        CRamStream stream(static_cast<const void*>(data), size, "fuzz.bin");
        CRuntimeContainerLoader streamed(stream);
        SFuzzAlignedCopy check(data, size);
        FuzzCheck((streamed.GetRoot() != nullptr) ==
                  (RuntimeContainerValidate(check.Data(), size) == E_RUNTIME_CONTAINER_VALID));
    }
    SFuzzContainerInput input(data, size);
    const SRuntimeContainerInstance* root = input.Root();
    if (!root)
        return 0;
    Walk(*root, 0);
    // The editable form reads every value of an accepted block.
    THashedPropertyContainer editable;
    ConvertFromRuntimeContainer(editable, *root);
    // What was accepted copies into a block that is accepted again.
    std::vector<u8> written;
    if (WriteRuntimeContainer(written, *root))
    {
        SFuzzAlignedCopy again(written.data(), written.size());
        FuzzCheck(RuntimeContainerValidate(again.Data(), written.size()) == E_RUNTIME_CONTAINER_VALID);
    }
    return 0;
}
