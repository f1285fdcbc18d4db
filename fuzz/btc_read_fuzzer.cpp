// libFuzzer target for compiled behaviour trees: the input is a ".btc" file. It is loaded as the
// resource creator loads it (version check, verification, one relocation); a file that passes is run
// three times through the executor and the action dispatch, the last run with the terminate word set.
// Every run must end (the instruction budget) without touching memory outside the instance and image.
#include "fuzz/fuzzsupport.h"
#include "game/ai/btcresource.h"
#include "libs/btvm/btvmverify.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    if (size > 0xFFFFFFFFu)
        return 0;
    SFuzzAlignedCopy copy(data, size);
    SBtTree tree;
    if (!BtTreeLoadFile(copy.Data(), u32(size), "fuzz.btc", &tree))
        return 0;
    // Relocation is idempotent and the loaded file verifies again.
    SBtTree again;
    FuzzCheck(BtTreeFromLoadedFile(copy.Data(), u32(size), &again));
    static SBtTreeInstance* s_Instance = new SBtTreeInstance();
    BtTreeInstanceInit(s_Instance, &tree, 2);
    SBtTickRecord tick;
    tick.m_TimeStep = 1.0f / 30.0f;
    for (u32 run = 0; run < 3; ++run)
    {
        tick.m_Terminate = run == 2 ? 1u : 0u;
        BtExecuteInstance(&tick, s_Instance);
    }
    return 0;
}
