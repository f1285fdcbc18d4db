// Writes a seed corpus for the compiled behaviour-tree fuzzer: small trees from the project's writer
// with constants, functions, calls, action calls, jumps and traces, and one of another version.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "game/ai/btactionids.h"
#include "tools/btasm/btcwriter.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string dir = argv[1];
    CBtcWriter sleeper;
    sleeper.SetName("sleeper");
    sleeper.SetTerminateOffset(8);
    sleeper.AddConstant("text constant", 14);
    sleeper.Emit(BTOP_ADD_IMM16, 1, 11, 256);
    sleeper.Emit(BTOP_ADD_IMM16, 2, 11, 512);
    sleeper.Emit(BTOP_ADD_IMM16, 3, 11, 1024);
    sleeper.Emit(BTOP_STORE64, 2, 3, 0);
    sleeper.LoadImm32(0, BT_ACTION_ID_Sleep);
    sleeper.Emit(BTOP_TRACE, 1, 0, 5);
    sleeper.Emit(BTOP_ACTION_ENTER, 0, 1, 2);
    sleeper.Emit(BTOP_ACTION_UPDATE, 0, 1, 2);
    sleeper.Emit(BTOP_JUMP_IF_RESULT_EQ, 10, 2, 0);
    sleeper.Emit(BTOP_ACTION_EXIT, 0, 1, 2);
    sleeper.Emit(BTOP_END);
    bool ok = FuzzWriteSeed(dir + "/sleeper.btc", sleeper.Build());

    CBtcWriter calls;
    calls.SetTerminateOffset(16);
    calls.AddMainArgument(0x1234, {0, 0, 0}, 2000, 2008);
    const u32 f = calls.AddFunction();
    calls.EmitTo(f, BTOP_STORE_IMM32_RO, 0xA000 | 1, 0, 7);
    calls.EmitTo(f, BTOP_COPY_WORDS, 11, 10, 2);
    calls.EmitTo(f, BTOP_RETURN);
    calls.LoadImm32(1, f);
    calls.Emit(BTOP_CALL, 9, 1, 0);
    calls.Emit(BTOP_JUMP_TO_WORD_IF_WORDS_NE, 20, 24, 28);
    calls.Emit(BTOP_ADD_IMM32_RO, 0xB000 | 4, 0, 1);
    calls.Emit(BTOP_MOV, 15, 4, 0);
    calls.Emit(BTOP_END);
    ok &= FuzzWriteSeed(dir + "/calls.btc", calls.Build());

    calls.SetVersion(13);
    ok &= FuzzWriteSeed(dir + "/version13.btc", calls.Build());
    return ok ? 0 : 1;
}
