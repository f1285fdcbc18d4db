// Run-time type ids: the signature-text hash, the kind-of chain and the first name kept.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/property/rtti.h"
#include "engine/property/stream.h"
#include "libs/corelibs/base/hash.h"

namespace
{
class CBaseThing : public CRtti
{
    VD_RTTI_DECLARE(CBaseThing, CRtti)
};

class CDerivedThing : public CBaseThing
{
    VD_RTTI_DECLARE(CDerivedThing, CBaseThing)
};

// Declares no id of its own: answers with its base's.
class CPlainDerived : public CDerivedThing
{
};

class CUnrelated : public CRtti
{
    VD_RTTI_DECLARE(CUnrelated, CRtti)
};

struct SKeyword
{
};
class CKeyword
{
};
struct SFirstNameKept
{
};
} // namespace

VD_RTTI_STRUCT_KEYWORD(SKeyword);

TEST(Rtti, IdIsTheHashOfTheSignatureText)
{
    const CRttiTypeId& id = CRamStream::StaticTypeId();
    EXPECT_EQ(id.m_Hash, HashString("const class CRttiTypeId &__cdecl Rtti_GetTypeId<class CRamStream>(const char *)"));
    EXPECT_STREQ(id.m_Name, "CRamStream");
    EXPECT_EQ(CRtti::StaticTypeId().m_Hash,
              HashString("const class CRttiTypeId &__cdecl Rtti_GetTypeId<class CRtti>(const char *)"));
}

TEST(Rtti, StructKeywordChangesTheHash)
{
    const CRttiTypeId& as_struct = Rtti_GetTypeId<SKeyword>("Same");
    const CRttiTypeId& as_class = Rtti_GetTypeId<CKeyword>("Same");
    EXPECT_NE(as_struct.m_Hash, as_class.m_Hash);
    EXPECT_EQ(as_struct.m_Hash, HashString("const class CRttiTypeId &__cdecl Rtti_GetTypeId<struct Same>(const char *)"));
}

TEST(Rtti, FirstNameIsKeptAndRecordIsShared)
{
    const CRttiTypeId& first = Rtti_GetTypeId<SFirstNameKept>("First");
    const CRttiTypeId& second = Rtti_GetTypeId<SFirstNameKept>("Second");
    EXPECT_EQ(&first, &second);
    EXPECT_STREQ(second.m_Name, "First");
}

TEST(Rtti, KindOfFollowsTheChain)
{
    CDerivedThing derived;
    CPlainDerived plain;
    CUnrelated unrelated;
    CRamStream stream(static_cast<const void*>("x"), 1);
    struct SCase
    {
        const CRtti* m_Object;
        const CRttiTypeId* m_Id;
        bool m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {&derived, &CDerivedThing::StaticTypeId(), true, "own id"},
        {&derived, &CBaseThing::StaticTypeId(), true, "base id"},
        {&derived, &CRtti::StaticTypeId(), true, "root id"},
        {&derived, &CUnrelated::StaticTypeId(), false, "unrelated class"},
        {&unrelated, &CBaseThing::StaticTypeId(), false, "sibling is no kind of the other"},
        {&plain, &CDerivedThing::StaticTypeId(), true, "a class without its own id answers as its base"},
        {&stream, &CStream::StaticTypeId(), true, "a memory stream is a stream"},
        {&stream, &CRamStream::StaticTypeId(), true, "and a memory stream"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(c.m_Object->IsKindOf(*c.m_Id), c.m_Expected);
    }
    EXPECT_STREQ(plain.GetTypeId().m_Name, "CDerivedThing");
    EXPECT_EQ(stream.GetTypeId(), CRamStream::StaticTypeId());
}

TEST(Rtti, ConcurrentFirstCallsSeeOneFilledRecord)
{
    struct SRaced
    {
    };
    std::vector<const CRttiTypeId*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &Rtti_GetTypeId<SRaced>("SRaced"); });
    for (std::thread& t : threads)
        t.join();
    for (const CRttiTypeId* id : seen)
    {
        EXPECT_EQ(id, seen[0]);
        EXPECT_STREQ(id->m_Name, "SRaced");
    }
}
