// Writes a seed corpus for the runtime-container fuzzer: a tree with every value type written by the
// project's converter, its copy in the hashed layout, and an empty root.
#include <string>
#include <vector>

#include "engine/property/tests/rtpcbuilder.h"
#include "fuzz/fuzzcontainer.h"
#include "fuzz/fuzzsupport.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    THashedPropertyContainer root;
    FuzzPut(root, "int", i32(-7));
    FuzzPut(root, "float", 2.5f);
    FuzzPut(root, "text", std::string("settings"));
    FuzzPut(root, "vec2", CVector2f(1.0f, 2.0f));
    FuzzPut(root, "vec3", CVector3f(1.0f, 2.0f, 3.0f));
    FuzzPut(root, "vec4", CVector4f(1.0f, 2.0f, 3.0f, 4.0f));
    FuzzPut(root, "matrix", CMatrix4f());
    FuzzPut(root, "ints", std::vector<i32>{1, 2, 3});
    FuzzPut(root, "floats", std::vector<f32>{0.5f, 1.5f});
    FuzzPut(root, "bytes", std::vector<u8>{1, 2, 3, 4, 5});
    FuzzPut(root, "events", std::vector<SVariantEventId>{{1, 2}, {3, 4}});
    THashedPropertyContainer& child = FuzzChild(root, "child");
    FuzzPut(child, "uid", i32(1));
    FuzzPut(FuzzChild(child, "grandchild"), "name", std::string("leaf"));
    FuzzPut(FuzzChild(root, "second"), "uid", i32(2));

    bool ok = true;
    const std::vector<u8> sorted = FuzzContainerBlock(root);
    ok &= !sorted.empty() && FuzzWriteSeed(dir + "/all_types.bin", sorted);
    ok &= FuzzWriteSeed(dir + "/empty.bin", FuzzContainerBlock(THashedPropertyContainer()));

    SRtpcNode hashed;
    hashed.m_Slots = {SRtpcSlot::Int(HashString("a"), 1), SRtpcSlot::Empty(),
                      SRtpcSlot::String(HashString("b"), "text"),
                      SRtpcSlot::Floats(HashString("c"), NVariant::T_VARIANT_VEC3, {1.0f, 2.0f, 3.0f})};
    SRtpcNode leaf;
    leaf.m_Name = HashString("leaf");
    leaf.m_Slots = {SRtpcSlot::Int(HashString("uid"), 1)};
    hashed.m_Children = {leaf};
    ok &= FuzzWriteSeed(dir + "/hashed.bin", CRtpcBuilder::Build(RUNTIME_CONTAINER_HASHED, hashed));
    return ok ? 0 : 1;
}
