// libFuzzer target for the budget file ("settings/budgetscopes.txt"): the input written as the file in a
// scratch folder served by a VFS, read by the profiler utilities, and every entry it keeps formatted for
// the violations file.
#include <string>

#include "components/filesystem/file.h"
#include "fuzz/fuzzsupport.h"
#include "game/debugtools/profilerutil.h"
#include "libs/io/vfs.h"

namespace
{
struct SBudgetFuzzSetup
{
    SBudgetFuzzSetup()
    {
        FuzzQuietLog();
        std::filesystem::create_directories(m_Folder.Join("settings"));
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        VfsMount(m_Vfs, "data", 1, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, m_Folder.Path().c_str(),
                 E_VFS_MOUNT_KEY_END);
        SetFileHackVfs(m_Vfs);
        SProfilerUtilParams util_params;
        util_params.m_ViolationsPath = m_Folder.Join("budget_violations.json");
        m_Util = new CProfilerUtil(util_params);
    }
    CFuzzScratchFolder m_Folder;
    SVfs* m_Vfs = nullptr;
    CProfilerUtil* m_Util = nullptr;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static SBudgetFuzzSetup setup;
    if (!FuzzWriteSeed(setup.m_Folder.Join("settings/budgetscopes.txt"), data, size))
        return 0;
    setup.m_Util->LoadBudgets();
    FuzzCheck(setup.m_Util->GetBudgetCount() <= CProfilerUtil::MAX_BUDGET_ENTRIES);
    volatile size_t sink = 0;
    for (u32 i = 0; i < setup.m_Util->GetBudgetCount(); ++i)
    {
        const SBudgetEntry& entry = setup.m_Util->GetBudget(i);
        FuzzCheck(entry.m_Context && entry.m_Scope);
        FuzzCheck(std::strlen(entry.m_Context) <= CProfilerUtil::MAX_NAME_LENGTH &&
                  std::strlen(entry.m_Scope) <= CProfilerUtil::MAX_NAME_LENGTH);
        sink = sink + CProfilerUtil::FormatViolation(i == 0, entry).size();
    }
    return 0;
}
