// Tests of the fragment table and of bundles: full buckets, replacement in place, loading from the
// program's folder, refusing malformed bundles, one slot per stem and withdrawing released routines.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/file/process.h"
#include "libs/cpufragment/cpufragment.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
void FragmentA(void*, SCpuFragmentContext*) {}
void FragmentB(void*, SCpuFragmentContext*) {}

class CCpuFragmentTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SCpuFragmentCreateParams params;
        CpuFragmentInitCreateParams(&params);
        params.m_NumThreads = 1;
        ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &m_System));
    }
    void TearDown() override { CpuFragmentDestroySystem(m_System); }
    SCpuFragmentSystem* m_System = nullptr;
};

/// Names whose hashes fall into one bucket.
std::vector<std::string> NamesInOneBucket(u32 count, u32 bucket)
{
    std::vector<std::string> names;
    for (u32 i = 0; names.size() < count; ++i)
    {
        std::string name = "fragment_" + std::to_string(i);
        if ((HashString(name.c_str()) & 63) == bucket)
            names.push_back(name);
    }
    return names;
}

TEST_F(CCpuFragmentTableTest, ASeventeenthNameInAFullBucketIsRefusedAndTheSixteenStay)
{
    const std::vector<std::string> names = NamesInOneBucket(17, 5);
    std::vector<SCpuFragmentTableEntry> table;
    for (const std::string& name : names)
        table.push_back({FragmentA, 0, name.c_str()});
    table.push_back({});
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_NO_SPACE, CpuFragmentRegisterFragments(table.data()));
    SCpuFragmentHandle handle;
    for (u32 i = 0; i < 16; ++i)
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentFindProgram(HashString(names[i].c_str()), &handle)) << i;
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_PROGRAM_DOES_NOT_EXIST, CpuFragmentFindProgram(HashString(names[16].c_str()), &handle));

    // The same name again still finds its slot in the full bucket and replaces the routine there.
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragment(FragmentB, names[3].c_str()));
    EXPECT_EQ(FragmentB, CpuFragmentFindFunction(HashString(names[3].c_str())));
    EXPECT_EQ(FragmentA, CpuFragmentFindFunction(HashString(names[4].c_str())));
}

TEST_F(CCpuFragmentTableTest, ATableThatBeginsWithItsEndRegistersNothing)
{
    const SCpuFragmentTableEntry table[] = {{nullptr, 0, "never_read"}, {FragmentA, 0, "after_the_end"}};
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragments(table));
    EXPECT_EQ(nullptr, CpuFragmentFindFunction(HashString("after_the_end")));
}

TEST_F(CCpuFragmentTableTest, TheRegisterHookSeesEveryName)
{
    static std::vector<std::string> s_Names;
    s_Names.clear();
    CpuFragmentSetRegisterCallback([](u32, const char* name, void*) { s_Names.push_back(name); }, nullptr);
    const SCpuFragmentTableEntry table[] = {{FragmentA, 0, "one"}, {FragmentB, 0, "two"}, {}};
    CpuFragmentRegisterFragments(table);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), s_Names);
}

TEST(CpuFragmentRegisterTest, RegisteringWithoutASystemIsRefused)
{
    CAssertRecorder recorder;
    EXPECT_NE(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentRegisterFragment(FragmentA, "lonely"));
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("Can't register cpu-fragments"));
#endif
}

// ---- Bundles --------------------------------------------------------------------------------------

struct SCountParams
{
    i32* m_Counter;
    i32 m_Add;
};

TEST_F(CCpuFragmentTableTest, ABundleFromTheProgramFolderRunsItsRoutines)
{
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle("cpufragment_test_good"));
    EXPECT_EQ(1u, CpuFragmentGetBundleCount(m_System));
    i32 counter = 0;
    SCountParams params = {&counter, 5};
    CpuFragmentRunProgram(HashString("bundle_count"), &params, sizeof(params));
    i32 marked = 0;
    i32* marked_pointer = &marked;
    CpuFragmentRunProgram(HashString("bundle_mark"), &marked_pointer, sizeof(marked_pointer));
    CpuFragmentWaitForFlag(&marked);
    EXPECT_EQ(7, marked);
    while (__atomic_load_n(&counter, __ATOMIC_ACQUIRE) == 0)
        CpuFragmentHelpOnce();
    EXPECT_EQ(5, counter);
}

TEST_F(CCpuFragmentTableTest, LoadingTheSameStemTwiceKeepsOneSlot)
{
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle("cpufragment_test_good"));
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle("cpufragment_test_good"));
    EXPECT_EQ(1u, CpuFragmentGetBundleCount(m_System));
    EXPECT_NE(nullptr, CpuFragmentFindFunction(HashString("bundle_count")));
    // Stems are case-sensitive: another case is another (here missing) bundle, and the first stays.
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE, CpuFragmentLoadBundle("CPUFRAGMENT_TEST_GOOD"));
    EXPECT_EQ(1u, CpuFragmentGetBundleCount(m_System));
}

TEST_F(CCpuFragmentTableTest, MalformedOrMisplacedBundlesAreRefused)
{
    struct SCase
    {
        const char* m_Stem;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"cpufragment_test_nulltable", "the export yields no table"},
        {"cpufragment_test_noexport", "the library has no GetFragmentTable export"},
        {"cpufragment_test_badname", "a record has a routine but no name"},
        {"no_such_bundle", "no file of that name in the program's folder"},
        {"../cpufragment/cpufragment_test_good", "a folder part could leave the program's folder"},
        {"/tmp/cpufragment_test_good", "an absolute path is not a stem"},
        {"..", "a stem that names the parent folder"},
        {"", "an empty stem"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE, CpuFragmentLoadBundle(c.m_Stem));
        EXPECT_EQ(0u, CpuFragmentGetBundleCount(m_System));
        EXPECT_EQ(nullptr, CpuFragmentFindFunction(HashString("bundle_count")));
    }
}

std::string ProgramFolder()
{
    char folder[1024];
    const i32 length = ProcessGetExecutableDirectory(folder, sizeof(folder));
    return length > 0 && u32(length) < sizeof(folder) ? std::string(folder) : std::string();
}

TEST_F(CCpuFragmentTableTest, AReleasedBundleTakesItsRoutinesWithItAndStaticOnesStay)
{
    // A reload under the same stem releases the old library before loading; when the new file then
    // fails, nothing of the old library may stay callable.
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    const std::string swap = folder + "/cpufragment_test_swap.so";
    ASSERT_EQ(E_FILE_OK, FileCopy((folder + "/cpufragment_test_good.so").c_str(), swap.c_str(), E_FILE_COPY_REPLACE_EXISTING));
    CpuFragmentRegisterFragment(FragmentA, "static_one");
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle("cpufragment_test_swap"));
    EXPECT_NE(nullptr, CpuFragmentFindFunction(HashString("bundle_count")));

    ASSERT_EQ(E_FILE_OK, FileCopy((folder + "/cpufragment_test_nulltable.so").c_str(), swap.c_str(), E_FILE_COPY_REPLACE_EXISTING));
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_INVALID_BUNDLE, CpuFragmentLoadBundle("cpufragment_test_swap"));
    EXPECT_EQ(0u, CpuFragmentGetBundleCount(m_System));
    EXPECT_EQ(nullptr, CpuFragmentFindFunction(HashString("bundle_count")));
    EXPECT_EQ(nullptr, CpuFragmentFindFunction(HashString("bundle_mark")));
    EXPECT_EQ(FragmentA, CpuFragmentFindFunction(HashString("static_one")));
    FileDelete(swap.c_str());
}

TEST_F(CCpuFragmentTableTest, SixteenBundlesFitAndTheSeventeenthIsRefused)
{
    const std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    const std::string source = folder + "/cpufragment_test_good.so";
    std::vector<std::string> copies;
    for (int i = 0; i < 17; ++i)
    {
        copies.push_back(folder + "/cpufragment_test_copy" + std::to_string(i) + ".so");
        ASSERT_EQ(E_FILE_OK, FileCopy(source.c_str(), copies.back().c_str(), E_FILE_COPY_REPLACE_EXISTING));
    }
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentLoadBundle(("cpufragment_test_copy" + std::to_string(i)).c_str()));
    EXPECT_EQ(E_CPU_FRAGMENT_RESULT_TOO_MANY_BUNDLES, CpuFragmentLoadBundle("cpufragment_test_copy16"));
    EXPECT_EQ(16u, CpuFragmentGetBundleCount(m_System));
    for (const std::string& copy : copies)
        FileDelete(copy.c_str());
}
} // namespace
