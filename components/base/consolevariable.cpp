// Console variables of the seven value types: text conversion through the console library's parser, steps
// and clamping.
#include "components/base/consolevariable.h"

#include <cfloat>
#include <cstdio>
#include <limits>

#include "libs/console/console.h"

namespace Base
{
namespace
{
template <class T>
struct SVariableTraits;

template <>
struct SVariableTraits<bool>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_BOOL;
    static constexpr u32 KIND = IConsoleCommand::CT_Bool;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_BOOL;
    static bool FromValue(const SConsoleValue& value) { return value.m_Bool; }
    static std::string ToText(bool value) { return value ? "true" : "false"; }
    static void Step(bool& value, bool /*step*/, f32 /*factor*/, bool up, bool& changed)
    {
        value = up;
        changed = true;
    }
};

template <>
struct SVariableTraits<u8>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_UINT8;
    static constexpr u32 KIND = IConsoleCommand::CT_UChar;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_UINT8;
    static u8 FromValue(const SConsoleValue& value) { return value.m_Uint8; }
    static std::string ToText(u8 value) { return std::to_string(i32(value)); }
    static void Step(u8& value, u8 step, f32 /*factor*/, bool up, bool& changed)
    {
        if (step == 0)
            return;
        if (up)
            value = (u32(value) + step > 255u) ? u8(255) : u8(value + step);
        else
            value = (value < step) ? u8(0) : u8(value - step);
        changed = true;
    }
};

template <>
struct SVariableTraits<u16>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_UINT16;
    static constexpr u32 KIND = IConsoleCommand::CT_UShort;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_UINT16;
    static u16 FromValue(const SConsoleValue& value) { return value.m_Uint16; }
    static std::string ToText(u16 value) { return std::to_string(i32(value)); }
    static void Step(u16& value, u16 step, f32 factor, bool up, bool& changed)
    {
        const i64 amount = i64(f32(step) * factor);
        value = u16(up ? i64(value) + amount : i64(value) - amount);
        changed = true;
    }
};

template <>
struct SVariableTraits<i32>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_INT32;
    static constexpr u32 KIND = IConsoleCommand::CT_Int;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_INT32;
    static i32 FromValue(const SConsoleValue& value) { return value.m_Int32; }
    static std::string ToText(i32 value) { return std::to_string(value); }
    static void Step(i32& value, i32 step, f32 /*factor*/, bool up, bool& changed)
    {
        if (step == 0)
            return;
        // Wrapping arithmetic in unsigned, as the 32-bit value would.
        value = i32(up ? u32(value) + u32(step) : u32(value) - u32(step));
        changed = true;
    }
};

template <>
struct SVariableTraits<u32>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_UINT32;
    static constexpr u32 KIND = IConsoleCommand::CT_Int;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_UINT32;
    static u32 FromValue(const SConsoleValue& value) { return value.m_Uint32; }
    static std::string ToText(u32 value) { return std::to_string(value); }
    static void Step(u32& value, u32 step, f32 factor, bool up, bool& changed)
    {
        const u32 amount = u32(i64(f64(step) * f64(factor)));
        value = up ? value + amount : value - amount;
        changed = true;
    }
};

template <>
struct SVariableTraits<f32>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_FLOAT;
    static constexpr u32 KIND = IConsoleCommand::CT_Float;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_FLOAT;
    static f32 FromValue(const SConsoleValue& value) { return value.m_Float; }
    static std::string ToText(f32 value)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%g", f64(value));
        return buffer;
    }
    static void Step(f32& value, f32 step, f32 factor, bool up, bool& changed)
    {
        if (step != 0.0f)
            value = up ? value + step * factor : value - step * factor;
        else if (value >= 0.0f)
            value = up ? value + (0.01f * value + 0.000001f) : value - (0.01f * value + 0.000001f);
        else
            value = up ? value - (0.007f * value + 0.000001f) : value + (0.007f * value + 0.000001f);
        changed = true;
    }
};

template <>
struct SVariableTraits<std::string>
{
    static constexpr EConsoleVariableType TYPE = E_CONSOLE_VARIABLE_STRING;
    static constexpr u32 KIND = IConsoleCommand::CT_String;
    static constexpr i32 PARSE_TYPE = E_CONSOLE_VAR_STRING;
    static std::string FromValue(const SConsoleValue& value) { return value.m_String; }
    static std::string ToText(const std::string& value) { return value; }
    static void Step(std::string&, const std::string&, f32, bool, bool&) {}
};

template <class T>
f64 AsDouble(const T& value)
{
    if constexpr (std::is_same_v<T, std::string>)
        return 0.0;
    else
        return f64(value);
}

/// A variable over one value type.
template <class T>
class CConsoleVariable final : public CConsoleVariableBase
{
public:
    CConsoleVariable(T* value, const std::string& name, const std::string& help, const std::string& menu_path, T step,
                     T minimum, T maximum)
        : m_Value(value), m_Step(step), m_Minimum(minimum), m_Maximum(maximum)
    {
        m_Record = {value, SVariableTraits<T>::TYPE, name, help, menu_path, AsDouble(step), AsDouble(minimum),
                    AsDouble(maximum), std::string()};
    }

    void Execute(const std::vector<std::string>& arguments, std::string& result) override
    {
        if (!arguments.empty())
        {
            // The console library's parser, so that a value means the same typed here, in a script or
            // over HTTP; a refused text changes nothing.
            SConsoleValue parsed = {};
            if (!ConsoleParseValue(arguments[0].c_str(), SVariableTraits<T>::PARSE_TYPE, &parsed))
            {
                char type_name[64];
                ConsoleGetVarTypeName(SVariableTraits<T>::PARSE_TYPE, sizeof(type_name), type_name);
                result = "Could not convert '" + arguments[0] + "' to type " + type_name;
                return;
            }
            *m_Value = SVariableTraits<T>::FromValue(parsed);
        }
        Clamp();
        result = ValueText();
    }
    u32 GetCommandType() const override { return SVariableTraits<T>::KIND; }
    void Increase(f32 factor) override
    {
        SVariableTraits<T>::Step(*m_Value, m_Step, factor, true, m_Changed);
        Clamp();
    }
    void Decrease(f32 factor) override
    {
        SVariableTraits<T>::Step(*m_Value, m_Step, factor, false, m_Changed);
        Clamp();
    }
    void AutoCompleteArgument(const std::string& partial, std::vector<std::string>& candidates) override
    {
        if constexpr (std::is_same_v<T, bool>)
        {
            for (const char* word : {"true", "false"})
                if (std::string(word).compare(0, partial.size(), partial) == 0)
                    candidates.push_back(word);
        }
        else
        {
            (void)partial;
            (void)candidates;
        }
    }
    void Clamp() override
    {
        if constexpr (!std::is_same_v<T, bool> && !std::is_same_v<T, std::string>)
        {
            if (m_Minimum > *m_Value)
                *m_Value = m_Minimum;
            if (!(m_Maximum >= *m_Value))
                *m_Value = m_Maximum;
        }
    }
    std::string ValueText() const override { return SVariableTraits<T>::ToText(*m_Value); }

private:
    T* m_Value;
    T m_Step;
    T m_Minimum;
    T m_Maximum;
};
} // namespace

std::string CConsoleVariableBase::GetDefaultValue() const
{
    return ValueText();
}

template <class T>
CConsoleVariableBase* ConsoleVariableCreate(T* value, const std::string& name, const std::string& help,
                                            const std::string& menu_path, T step, T minimum, T maximum)
{
    return new CConsoleVariable<T>(value, name, help, menu_path, step, minimum, maximum);
}

template <class T>
T ConsoleVariableTypeMinimum()
{
    if constexpr (std::is_same_v<T, f32>)
        return -FLT_MAX;
    else if constexpr (std::is_same_v<T, std::string>)
        return std::string();
    else
        return std::numeric_limits<T>::min();
}

template <class T>
T ConsoleVariableTypeMaximum()
{
    if constexpr (std::is_same_v<T, f32>)
        return FLT_MAX;
    else if constexpr (std::is_same_v<T, std::string>)
        return std::string();
    else
        return std::numeric_limits<T>::max();
}

#define VD_CONSOLE_VARIABLE_INSTANCE(T)                                                                      \
    template CConsoleVariableBase* ConsoleVariableCreate<T>(T*, const std::string&, const std::string&,      \
                                                            const std::string&, T, T, T);                    \
    template T ConsoleVariableTypeMinimum<T>();                                                              \
    template T ConsoleVariableTypeMaximum<T>();
VD_CONSOLE_VARIABLE_INSTANCE(bool)
VD_CONSOLE_VARIABLE_INSTANCE(u8)
VD_CONSOLE_VARIABLE_INSTANCE(u16)
VD_CONSOLE_VARIABLE_INSTANCE(u32)
VD_CONSOLE_VARIABLE_INSTANCE(i32)
VD_CONSOLE_VARIABLE_INSTANCE(f32)
VD_CONSOLE_VARIABLE_INSTANCE(std::string)
#undef VD_CONSOLE_VARIABLE_INSTANCE
} // namespace Base
