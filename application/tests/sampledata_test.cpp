// The sample data the build makes: "settings/build_version.bin" is a valid runtime container whose
// version-information child carries the build's values.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/property/runtimecontainer.h"

#ifndef VORDALE_DATA_DIR
#error "VORDALE_DATA_DIR must name the build's sample data folder"
#endif

namespace
{
TEST(SampleDataTest, BuildVersionFileCarriesTheVersionInformation)
{
    std::ifstream in(std::string(VORDALE_DATA_DIR) + "/settings/build_version.bin", std::ios::binary);
    ASSERT_TRUE(in.good());
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Copied into 4-byte aligned storage, as the loader keeps it.
    std::vector<u32> block((bytes.size() + 3) / 4);
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(block.data()));
    ASSERT_EQ(0, i32(RuntimeContainerValidate(block.data(), bytes.size())));

    const SRuntimeContainerInstance info = SRuntimeContainerInstance::Root(block.data()).FindChild(0x31326582);
    ASSERT_TRUE(info.IsValid());
    EXPECT_STREQ("main", info.FindProperty(0xD008FAAD).GetString());
    EXPECT_EQ(10u, std::string(info.FindProperty(0xC27F7955).GetString()).size()) << "YYYY-MM-DD";
    EXPECT_EQ(8u, std::string(info.FindProperty(0x420FF89E).GetString()).size()) << "HH:MM:SS";
    EXPECT_EQ(0, info.FindProperty(0x3171FC53).GetInt());
    EXPECT_EQ(0, info.FindProperty(0xF0743B91).GetInt());
    EXPECT_EQ(1, info.FindProperty(0x241011D4).GetInt());
    EXPECT_EQ(0, info.FindProperty(0x575A9CB4).GetInt());
}
} // namespace
