// A bundle for the loader tests, built in variants: 1 a good table, 2 a null table, 3 no table export,
// 4 a record with a null name.
#include "libs/cpufragment/cpufragment.h"

namespace
{
struct SCountParams
{
    i32* m_Counter;
    i32 m_Add;
};

void CountFragment(void* data, SCpuFragmentContext* context)
{
    const SCountParams* params = static_cast<const SCountParams*>(data);
    __atomic_fetch_add(params->m_Counter, params->m_Add, __ATOMIC_ACQ_REL);
    (void)context;
}

void MarkFragment(void* data, SCpuFragmentContext* context)
{
    context->m_StoreInt(*static_cast<i32**>(data), 7);
}

#if TEST_BUNDLE_VARIANT == 4
const SCpuFragmentTableEntry s_Table[] = {{CountFragment, 0, "bundle_count"}, {MarkFragment, 0, nullptr}, {}};
#else
const SCpuFragmentTableEntry s_Table[] = {{CountFragment, 0, "bundle_count"}, {MarkFragment, 0, "bundle_mark"}, {}};
#endif
} // namespace

#if TEST_BUNDLE_VARIANT != 3
extern "C" __attribute__((visibility("default"))) void GetFragmentTable(const SCpuFragmentTableEntry** out_table)
{
#if TEST_BUNDLE_VARIANT == 2
    *out_table = nullptr;
    (void)s_Table;
#else
    *out_table = s_Table;
#endif
}
#else
extern "C" __attribute__((visibility("default"))) const void* UnrelatedExport()
{
    return s_Table;
}
#endif
