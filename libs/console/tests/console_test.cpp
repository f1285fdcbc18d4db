// Console item tests: every variable type set from text, conversions that fail, ranges and steps,
// argument counts, functions with typed parameters, and the item table's limits.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "libs/console/console.h"

namespace
{
class CConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SConsoleCreateContext params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_MaxNumVariables = 32;
        params.m_MaxStringLength = 64;
        params.m_Port = 0;
        params.m_InternalBufferSize = 4096;
        ASSERT_EQ(ConsoleCreate(params, &m_Console), E_CONSOLE_RESULT_OK);
    }
    void TearDown() override { EXPECT_EQ(ConsoleDestroy(m_Console), E_CONSOLE_RESULT_OK); }

    EConsoleResult Eval(const char* command)
    {
        m_Output[0] = 0;
        return ConsoleEvaluate(m_Console, command, sizeof(m_Output), m_Output);
    }

    SConsoleContext* m_Console = nullptr;
    char m_Output[256];
};

struct SAllTypes
{
    i8 m_Int8 = 0;
    u8 m_Uint8 = 0;
    i16 m_Int16 = 0;
    u16 m_Uint16 = 0;
    i32 m_Int32 = 0;
    u32 m_Uint32 = 0;
    i64 m_Int64 = 0;
    u64 m_Uint64 = 0;
    f32 m_Float = 0;
    f64 m_Double = 0;
    bool m_Bool = false;
};
} // namespace

// ---- Variables ----

TEST_F(CConsoleTest, EveryVariableTypeIsSetFromText)
{
    SAllTypes v;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "i8", 1, &v.m_Int8, E_CONSOLE_VAR_INT8, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "u8", 1, &v.m_Uint8, E_CONSOLE_VAR_UINT8, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "i16", 1, &v.m_Int16, E_CONSOLE_VAR_INT16, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "u16", 1, &v.m_Uint16, E_CONSOLE_VAR_UINT16, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "i32", 1, &v.m_Int32, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "u32", 1, &v.m_Uint32, E_CONSOLE_VAR_UINT32, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "i64", 1, &v.m_Int64, E_CONSOLE_VAR_INT64, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "u64", 1, &v.m_Uint64, E_CONSOLE_VAR_UINT64, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "f", 1, &v.m_Float, E_CONSOLE_VAR_FLOAT, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "d", 1, &v.m_Double, E_CONSOLE_VAR_DOUBLE, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "b", 1, &v.m_Bool, E_CONSOLE_VAR_BOOL, "", nullptr), E_CONSOLE_RESULT_OK);

    struct SCase
    {
        const char* m_Command;
        EConsoleResult m_Result;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"i8 7", E_CONSOLE_RESULT_OK, "int8 is read as a number: 7 stores 7"},
        {"u8 200", E_CONSOLE_RESULT_OK, "uint8 as a number"},
        {"i16 -300", E_CONSOLE_RESULT_OK, "int16"},
        {"u16 65535", E_CONSOLE_RESULT_OK, "uint16"},
        {"i32 -123456", E_CONSOLE_RESULT_OK, "int32"},
        {"u32 4000000000", E_CONSOLE_RESULT_OK, "uint32 above the int32 range"},
        {"i64 -9000000000", E_CONSOLE_RESULT_OK, "int64"},
        {"u64 18446744073709551615", E_CONSOLE_RESULT_OK, "largest uint64"},
        {"f 1.5", E_CONSOLE_RESULT_OK, "float"},
        {"d 2.25", E_CONSOLE_RESULT_OK, "double"},
        {"b True", E_CONSOLE_RESULT_OK, "bool words"},
        {"  i32   77  ", E_CONSOLE_RESULT_OK, "extra spaces are no arguments"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Eval(c.m_Command), c.m_Result) << m_Output;
    }
    EXPECT_EQ(v.m_Int8, 7);
    EXPECT_EQ(v.m_Uint8, 200);
    EXPECT_EQ(v.m_Int16, -300);
    EXPECT_EQ(v.m_Uint16, 65535);
    EXPECT_EQ(v.m_Int32, 77);
    EXPECT_EQ(v.m_Uint32, 4000000000u);
    EXPECT_EQ(v.m_Int64, -9000000000ll);
    EXPECT_EQ(v.m_Uint64, 18446744073709551615ull);
    EXPECT_EQ(v.m_Float, 1.5f);
    EXPECT_EQ(v.m_Double, 2.25);
    EXPECT_TRUE(v.m_Bool);
}

TEST_F(CConsoleTest, ArgumentsThatDoNotConvertLeaveTheVariable)
{
    i32 number = 5;
    bool flag = true;
    ASSERT_EQ(ConsoleVarAdd(m_Console, "n", 1, &number, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAdd(m_Console, "flag", 1, &flag, E_CONSOLE_VAR_BOOL, "", nullptr), E_CONSOLE_RESULT_OK);
    struct SCase
    {
        const char* m_Command;
        const char* m_Output;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"n abc", "Could not convert 'abc' to type E_CONSOLE_VAR_INT32", "no number"},
        {"flag yes", "Could not convert 'yes' to type E_CONSOLE_VAR_BOOL", "only the listed bool words"},
        {"flag tRUE", "Could not convert 'tRUE' to type E_CONSOLE_VAR_BOOL", "mixed case is not listed"},
        {"n 2147483648", "Could not convert '2147483648' to type E_CONSOLE_VAR_INT32", "one above the int32 range"},
        {"n -2147483649", "Could not convert '-2147483649' to type E_CONSOLE_VAR_INT32", "one below it"},
        {"n 4294967296", "Could not convert '4294967296' to type E_CONSOLE_VAR_INT32", "would wrap to 0"},
        {"n 12abc", "Could not convert '12abc' to type E_CONSOLE_VAR_INT32", "the whole text must parse"},
        {"n 1e3", "Could not convert '1e3' to type E_CONSOLE_VAR_INT32", "no exponent for integers"},
        {"n 0x10", "Could not convert '0x10' to type E_CONSOLE_VAR_INT32", "decimal only"},
        {"n 1%202", "Could not convert '1 2' to type E_CONSOLE_VAR_INT32", "a decoded space stays in the argument"},
        {"n %2B", "Could not convert '+' to type E_CONSOLE_VAR_INT32", "a sign without digits"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Eval(c.m_Command), E_CONSOLE_RESULT_CONVERSION_ERROR);
        EXPECT_STREQ(m_Output, c.m_Output);
    }
    EXPECT_EQ(number, 5);
    EXPECT_TRUE(flag);
    EXPECT_EQ(Eval("n -2147483648"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(number, -2147483648);
}

TEST_F(CConsoleTest, ValuesParseWholeAndInsideTheirTypesRange)
{
    struct SCase
    {
        const char* m_Text;
        i32 m_Type;
        bool m_Ok;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"-128", E_CONSOLE_VAR_INT8, true, "smallest int8"},
        {"128", E_CONSOLE_VAR_INT8, false, "above int8"},
        {"255", E_CONSOLE_VAR_UINT8, true, "largest uint8"},
        {"-0", E_CONSOLE_VAR_UINT8, false, "no minus for unsigned types"},
        {"+7", E_CONSOLE_VAR_UINT16, true, "a plus sign"},
        {"65536", E_CONSOLE_VAR_UINT16, false, "above uint16"},
        {"-32769", E_CONSOLE_VAR_INT16, false, "below int16"},
        {"9223372036854775807", E_CONSOLE_VAR_INT64, true, "largest int64"},
        {"9223372036854775808", E_CONSOLE_VAR_INT64, false, "above int64"},
        {"18446744073709551616", E_CONSOLE_VAR_UINT64, false, "above uint64"},
        {"", E_CONSOLE_VAR_INT32, false, "empty"},
        {" 5", E_CONSOLE_VAR_INT32, false, "leading blank"},
        {"1e3", E_CONSOLE_VAR_FLOAT, true, "exponents are fine for reals"},
        {".5", E_CONSOLE_VAR_DOUBLE, true, "no leading digit"},
        {"3.4e38", E_CONSOLE_VAR_FLOAT, true, "near the float maximum"},
        {"3.5e38", E_CONSOLE_VAR_FLOAT, false, "above the float maximum"},
        {"1e308", E_CONSOLE_VAR_DOUBLE, true, "within double"},
        {"1e309", E_CONSOLE_VAR_DOUBLE, false, "above double"},
        {"inf", E_CONSOLE_VAR_DOUBLE, false, "no infinities"},
        {"0x1p3", E_CONSOLE_VAR_DOUBLE, false, "no hexadecimal reals"},
        {"1.5.", E_CONSOLE_VAR_FLOAT, false, "trailing text"},
        {"e", E_CONSOLE_VAR_FLOAT, false, "no digits"},
        {"anything", E_CONSOLE_VAR_STRING, true, "strings take any text"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        SConsoleValue value = {};
        value.m_Int64 = 0x1234;
        EXPECT_EQ(ConsoleParseValue(c.m_Text, c.m_Type, &value), c.m_Ok) << c.m_Text;
        if (!c.m_Ok)
            EXPECT_EQ(value.m_Int64, 0x1234) << "a refused text leaves the value";
        else
            EXPECT_EQ(value.m_Type, c.m_Type);
    }
    SConsoleValue value = {};
    ASSERT_TRUE(ConsoleParseValue("-2147483648", E_CONSOLE_VAR_INT32, &value));
    EXPECT_EQ(value.m_Int32, INT32_MIN);
    ASSERT_TRUE(ConsoleParseValue("4294967295", E_CONSOLE_VAR_UINT32, &value));
    EXPECT_EQ(value.m_Uint32, 4294967295u);
}

TEST_F(CConsoleTest, ARefusedArgumentLeavesEveryValueOfTheItem)
{
    i32 pair[2] = {1, 2};
    ASSERT_EQ(ConsoleVarAdd(m_Console, "pair", 2, pair, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(Eval("pair 7 2147483648"), E_CONSOLE_RESULT_CONVERSION_ERROR);
    EXPECT_EQ(pair[0], 1);
    EXPECT_EQ(pair[1], 2);
    SConsoleItemInfo info;
    ASSERT_EQ(ConsoleGetItemInfoByName(m_Console, "pair", &info), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(info.m_Values[0].m_Int32, 0) << "the item's values were not half-updated either";
}

TEST_F(CConsoleTest, RangesClampAndStepsRound)
{
    f32 speed = 0;
    i32 level = 0;
    u64 big = 0;
    ASSERT_EQ(ConsoleVarAddWithRange(m_Console, "speed", 1, &speed, E_CONSOLE_VAR_FLOAT, "", "slider", 0, 10, 0.5),
              E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAddWithRange(m_Console, "level", 1, &level, E_CONSOLE_VAR_INT32, "", nullptr, 0, 0, 4),
              E_CONSOLE_RESULT_OK);
    ASSERT_EQ(ConsoleVarAddWithRange(m_Console, "big", 1, &big, E_CONSOLE_VAR_UINT64, "", nullptr, 0, 0, 1),
              E_CONSOLE_RESULT_OK);
    struct SCase
    {
        const char* m_Command;
        f32 m_Speed;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {"speed 3.3", 3.5f, "rounded to the step"},
        {"speed -1", 0.0f, "clamped to the minimum"},
        {"speed 11", 10.0f, "clamped to the maximum"},
        {"speed 0.25", 0.5f, "halves round away from zero"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_EQ(Eval(c.m_Command), E_CONSOLE_RESULT_OK);
        EXPECT_EQ(speed, c.m_Speed);
    }
    EXPECT_EQ(Eval("level -6"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(level, -8) << "a step without a range; -1.5 steps round away from zero";
    EXPECT_EQ(Eval("big 18446744073709551615"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(big, 18446744073709551615ull) << "large unsigned values survive the double";
    f64 minimum = -1, maximum = -1, step = -1;
    EXPECT_EQ(ConsoleGetVarRange(m_Console, "speed", &minimum, &maximum, &step), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(maximum, 10.0);
    EXPECT_EQ(step, 0.5);
}

TEST_F(CConsoleTest, ArgumentCounts)
{
    i32 pair[2] = {0, 0};
    ASSERT_EQ(ConsoleVarAdd(m_Console, "pair", 2, pair, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(Eval("pair 1 2 3"), E_CONSOLE_RESULT_ARGS_TOO_MANY);
    EXPECT_EQ(Eval("pair 1"), E_CONSOLE_RESULT_ARGS_TOO_FEW);
    EXPECT_EQ(Eval("pair 4 5"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(pair[0], 4);
    EXPECT_EQ(pair[1], 5);
    EXPECT_EQ(Eval("nothing 1"), E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST);
    EXPECT_STREQ(m_Output, "E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST: 'nothing'");
    EXPECT_EQ(Eval(""), E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST);
}

// ---- Table ----

TEST_F(CConsoleTest, AddingChecksTypesNamesAndCapacity)
{
    i32 storage[20] = {};
    EXPECT_EQ(ConsoleVarAdd(m_Console, "s", 1, storage, E_CONSOLE_VAR_STRING, "", nullptr), E_CONSOLE_RESULT_INVALID_TYPE);
    EXPECT_EQ(ConsoleVarAdd(m_Console, "f", 1, storage, E_CONSOLE_VAR_FUNCTION, "", nullptr),
              E_CONSOLE_RESULT_INVALID_TYPE);
    EXPECT_EQ(ConsoleVarAdd(m_Console, "many", 17, storage, E_CONSOLE_VAR_INT32, "", nullptr),
              E_CONSOLE_RESULT_VALIDATION_ERROR)
        << "the item information holds 16 values";
    EXPECT_EQ(ConsoleVarAdd(m_Console, "sixteen", 16, storage, E_CONSOLE_VAR_INT32, "", nullptr), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(ConsoleVarAdd(m_Console, "sixteen", 1, storage, E_CONSOLE_VAR_INT8, "", nullptr),
              E_CONSOLE_RESULT_NAME_ALREADY_EXISTS);
    // Item names must outlive the items.
    std::vector<std::string> names;
    names.reserve(32);
    for (u32 i = ConsoleGetNumItems(m_Console); i < 32; ++i)
    {
        names.push_back("v" + std::to_string(i));
        ASSERT_EQ(ConsoleVarAdd(m_Console, names.back().c_str(), 1, storage, E_CONSOLE_VAR_INT32, "", nullptr),
                  E_CONSOLE_RESULT_OK);
    }
    EXPECT_EQ(ConsoleVarAdd(m_Console, "one_more", 1, storage, E_CONSOLE_VAR_INT32, "", nullptr),
              E_CONSOLE_RESULT_TABLE_FULL);

    // The table stays sorted by hash through removal.
    EXPECT_EQ(ConsoleRemove(m_Console, "v5"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(ConsoleRemove(m_Console, "v5"), E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST);
    SConsoleItemInfo previous = {}, info = {};
    for (u32 i = 0; i < ConsoleGetNumItems(m_Console); ++i)
    {
        ASSERT_EQ(ConsoleGetItemInfo(m_Console, i, &info), E_CONSOLE_RESULT_OK);
        if (i)
        {
            EXPECT_LT(previous.m_NameHash, info.m_NameHash);
        }
        previous = info;
    }
    EXPECT_EQ(ConsoleGetItemInfo(m_Console, 999, &info), E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST);
    EXPECT_EQ(ConsoleGetItemInfoByName(m_Console, "v6", &info), E_CONSOLE_RESULT_OK);
    EXPECT_STREQ(info.m_Name, "v6");
}

// ---- Functions ----

namespace
{
struct SCallLog
{
    std::string m_Text;
    u32 m_Calls = 0;
};

EConsoleResult Spawn(SConsoleFunctionContext& ctx)
{
    SCallLog* log = static_cast<SCallLog*>(ctx.m_UserData);
    ++log->m_Calls;
    char text[256];
    snprintf(text, sizeof(text), "%s|%d|%u|%s|%.2f|%s", ctx.m_Command, ctx.m_Arguments[0].m_Int32,
             ctx.m_Arguments[1].m_Uint8, ctx.m_Arguments[2].m_String, ctx.m_Arguments[3].m_Double,
             ctx.m_Arguments[4].m_Bool ? "on" : "off");
    log->m_Text = text;
    snprintf(ctx.m_Output, ctx.m_OutputSize, "spawned %s", ctx.m_Arguments[2].m_String);
    EXPECT_EQ(ConsoleWriteResponse(ctx, false, "x", 1), E_CONSOLE_RESULT_OK) << "only a warning outside HTTP";
    return E_CONSOLE_RESULT_OK;
}
} // namespace

TEST_F(CConsoleTest, FunctionsReceiveTypedArguments)
{
    SCallLog log;
    ASSERT_EQ(ConsoleFuncAdd(m_Console, "spawn", Spawn, &log, "Spawns an animal", 5, E_CONSOLE_VAR_INT32,
                             E_CONSOLE_VAR_UINT8, E_CONSOLE_VAR_STRING, E_CONSOLE_VAR_DOUBLE, E_CONSOLE_VAR_BOOL),
              E_CONSOLE_RESULT_OK);
    EXPECT_EQ(Eval("spawn -3 9 red%20deer 0.5 1"), E_CONSOLE_RESULT_OK);
    EXPECT_EQ(log.m_Text, "spawn|-3|9|red deer|0.50|on");
    EXPECT_STREQ(m_Output, "spawned red deer");
    EXPECT_EQ(Eval("spawn 1 2 3"), E_CONSOLE_RESULT_ARGS_TOO_FEW);
    EXPECT_EQ(log.m_Calls, 1u);
    EXPECT_EQ(ConsoleFuncAdd(m_Console, "bad", Spawn, &log, "", 1, 42), E_CONSOLE_RESULT_INVALID_TYPE);
}

TEST(ConsoleNames, ResultAndTypeNames)
{
    EXPECT_STREQ(ConsoleGetResultName(E_CONSOLE_RESULT_FAILED_WRITE_PAYLOAD), "E_CONSOLE_RESULT_FAILED_WRITE_PAYLOAD");
    EXPECT_STREQ(ConsoleGetResultName(16), "Unknown result!");
    char buffer[64];
    EXPECT_STREQ(ConsoleGetVarTypeName(E_CONSOLE_VAR_UINT64, sizeof(buffer), buffer), "E_CONSOLE_VAR_UINT64");
    EXPECT_STREQ(ConsoleGetVarTypeName(13, sizeof(buffer), buffer), "Unknown type");
}

TEST(ConsoleCreateFailures, ABusyPortOrABadInterfaceFails)
{
    SConsoleCreateContext params;
    params.m_Allocator = AllocatorGetDefault();
    params.m_MaxNumVariables = 4;
    params.m_MaxStringLength = 64;
    params.m_Port = 0;
    params.m_InternalBufferSize = 1024;
    SConsoleContext* first = nullptr;
    ASSERT_EQ(ConsoleCreate(params, &first), E_CONSOLE_RESULT_OK);
    params.m_Port = ConsoleGetPort(first);
    SConsoleContext* second = nullptr;
    EXPECT_EQ(ConsoleCreate(params, &second), E_CONSOLE_RESULT_HTTP_INIT_FAIL);
    EXPECT_EQ(second, nullptr);
    params.m_Port = 0;
    params.m_Interface = "not-an-address";
    EXPECT_EQ(ConsoleCreate(params, &second), E_CONSOLE_RESULT_HTTP_INIT_FAIL);
    ConsoleDestroy(first);
}
