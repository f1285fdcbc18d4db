// The program's allocation operators: 16-byte alignment, the Default heap under the calling thread's
// current tag, and blocks given back to whoever made them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "libs/corelibs/memory/memory.h"

namespace
{
#if !defined(VD_SANITIZE)
struct SFound
{
    const void* m_Block;
    u32 m_Tag;
    bool m_Found;
};

bool FindBlock(void* user, void* address, u64, u32 tag, u32, u32)
{
    SFound* found = static_cast<SFound*>(user);
    if (address == found->m_Block)
    {
        found->m_Tag = tag;
        found->m_Found = true;
        return false;
    }
    return true;
}
#endif

TEST(GlobalNewTest, BlocksAreAlignedAndTaggedFromTheCurrentScope)
{
    SMemoryInitParams params;
    std::memset(&params, 0, sizeof(params));
    params.m_Flags = E_MEMORY_FLAG_TAG; // the heaps keep each block's tag ("-mem_tag")
    ASSERT_EQ(0, MemoryInit(&params));
    void* before = nullptr;
    {
        struct SCase
        {
            u8 m_Tag;
            std::size_t m_Size;
            bool m_Array;
            const char* m_Why;
        };
        const SCase cases[] = {
            {0, 1, false, "untagged single byte"},
            {23, 24, false, "console tag"},
            {31, 4096, true, "IO tag, array form"},
            {36, 3, true, "odd size keeps the alignment"},
            {25, 0, false, "zero bytes still give a distinct block"},
        };
        for (const SCase& c : cases)
        {
            SCOPED_TRACE(c.m_Why);
            MemoryScopePush(c.m_Tag);
            void* block = c.m_Array ? ::operator new[](c.m_Size) : ::operator new(c.m_Size);
            MemoryScopePop();
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
#if !defined(VD_SANITIZE)
            // The sanitizer build serves every block from the C runtime so that it sees each one.
            EXPECT_TRUE(MemoryOwnsBlock(block));
            SFound found = {block, 0, false};
            MemoryHeapWalk(E_MEMORY_HEAP_ID_DEFAULT, &FindBlock, -1, &found);
            EXPECT_TRUE(found.m_Found);
            EXPECT_EQ(u32(c.m_Tag), found.m_Tag);
#endif
            if (c.m_Array)
                ::operator delete[](block);
            else
                ::operator delete(block, c.m_Size);
        }
        before = ::operator new(48);
    }
    MemoryShutdown();
    // A block made while the memory system ran is left alone after its shutdown; one made now comes
    // from the C runtime and goes back there.
    ::operator delete(before);
    void* after = ::operator new(48);
    ASSERT_NE(nullptr, after);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(after) % 16);
    EXPECT_FALSE(MemoryOwnsBlock(after));
    ::operator delete(after);
    ::operator delete(nullptr);
    ::operator delete[](nullptr);
}
} // namespace
