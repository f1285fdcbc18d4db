// The console registry: variables and commands by name, ownership of commands, the helpers.
#include <gtest/gtest.h>

#include "components/base/consoleregistry.h"

namespace
{
/// A command that counts its instances, so a test sees the console delete it.
class CCountedCommand : public Base::IConsoleCommand
{
public:
    explicit CCountedCommand(const char* name) : m_Name(name) { ++s_Live; }
    ~CCountedCommand() override { --s_Live; }
    const char* GetName() const override { return m_Name; }
    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        result = "ran with " + std::to_string(arguments.size());
    }
    void GetHelp(std::string&) const override {}
    u32 GetCommandType() const override { return 6; }
    std::string GetDefaultValue() const override { return std::string(); }
    static i32 s_Live;

private:
    const char* m_Name;
};
i32 CCountedCommand::s_Live = 0;

/// Installs a fresh registry as the process-wide console for one test.
class ConsoleRegistry : public ::testing::Test
{
protected:
    void SetUp() override { Base::SetConsole(&m_Console); }
    void TearDown() override { Base::SetConsole(nullptr); }
    Base::CConsoleRegistry m_Console;
};
} // namespace

TEST_F(ConsoleRegistry, VariablesOfEveryKindAndTheirLimits)
{
    bool flag = true;
    f32 exponent = 1.0f;
    u8 small = 0;
    u16 medium = 0;
    u32 large = 0;
    i32 signed_value = 0;
    EXPECT_TRUE(RegisterConsoleBool(&flag, "LOD_UseMagFactor", "Enable magnification factor", "Dev|LOD"));
    EXPECT_TRUE(RegisterConsoleFloat(&exponent, "LOD_MagFactorExponent", "Adjust magnification factor exponent.",
                                     "Dev|LOD", 0.1f, 0.0f, 4.0f));
    EXPECT_TRUE(RegisterConsoleUInt8(&small, "u8", "", "", 1, 0, 10));
    EXPECT_TRUE(RegisterConsoleUInt16(&medium, "u16", "", "", 1, 0, 10));
    EXPECT_TRUE(RegisterConsoleUInt32(&large, "u32", "", "", 1, 0, 10));
    EXPECT_TRUE(RegisterConsoleInt(&signed_value, "i32", "", "", 2, -4, 4));
    EXPECT_EQ(m_Console.GetVariableCount(), 6u);

    const Base::SConsoleVariable* variable = m_Console.FindVariable("LOD_MagFactorExponent");
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->m_Address, &exponent);
    EXPECT_EQ(variable->m_Type, Base::E_CONSOLE_VARIABLE_FLOAT);
    EXPECT_EQ(variable->m_Help, "Adjust magnification factor exponent.");
    EXPECT_FLOAT_EQ(f32(variable->m_Maximum), 4.0f);
    EXPECT_EQ(m_Console.FindVariable("i32")->m_Minimum, -4.0);

    EXPECT_TRUE(UnregisterConsoleVariable(&exponent));
    EXPECT_EQ(m_Console.FindVariable("LOD_MagFactorExponent"), nullptr);
    EXPECT_FALSE(UnregisterConsoleVariable(&exponent)) << "already gone";
}

TEST_F(ConsoleRegistry, ANameIsRegisteredOnce)
{
    bool a = false;
    bool b = false;
    EXPECT_TRUE(RegisterConsoleBool(&a, "name", "", ""));
    EXPECT_FALSE(RegisterConsoleBool(&b, "name", "", "")) << "a variable name that exists";
    EXPECT_FALSE(RegisterConsoleBool(nullptr, "other", "", "")) << "no address";
    EXPECT_FALSE(RegisterConsoleBool(&b, "", "", "")) << "no name";

    const i32 before = CCountedCommand::s_Live;
    EXPECT_TRUE(m_Console.RegisterCommand(new CCountedCommand("cmd")));
    EXPECT_FALSE(m_Console.RegisterCommand(new CCountedCommand("cmd"))) << "a command name that exists";
    EXPECT_FALSE(m_Console.RegisterCommand(new CCountedCommand("name"))) << "a variable has that name";
    EXPECT_EQ(CCountedCommand::s_Live, before + 1) << "refused commands are deleted by the console";
    EXPECT_EQ(m_Console.GetCommandCount(), 1u);
}

TEST_F(ConsoleRegistry, TheConsoleOwnsItsCommands)
{
    const i32 before = CCountedCommand::s_Live;
    {
        Base::CConsoleRegistry console;
        console.RegisterCommand(new CCountedCommand("a"));
        console.RegisterCommand(new CCountedCommand("b"));
        EXPECT_EQ(CCountedCommand::s_Live, before + 2);
    }
    EXPECT_EQ(CCountedCommand::s_Live, before);
}

TEST_F(ConsoleRegistry, TheDefaultUpdateStepRunsTheCommandOnce)
{
    CCountedCommand command("step");
    Base::SConsoleExecution execution;
    execution.m_Arguments = {"x", "y"};
    execution.m_PendingWord = "partial";
    EXPECT_TRUE(command.ExecuteUpdate(execution));
    EXPECT_EQ(execution.m_Result, "ran with 2");
    EXPECT_TRUE(execution.m_PendingWord.empty());
    EXPECT_FALSE(command.ConsumeChanged());
}

TEST(ConsoleHelpers, WithoutAConsoleNothingIsRegistered)
{
    Base::SetConsole(nullptr);
    bool flag = false;
    EXPECT_FALSE(RegisterConsoleBool(&flag, "x", "", ""));
    EXPECT_FALSE(UnregisterConsoleVariable(&flag));
}
