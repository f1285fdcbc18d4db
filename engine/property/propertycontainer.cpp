// Dump texts of property values.
#include "engine/property/propertycontainer.h"

#include <cstdarg>

namespace
{
// Texts of dump lines are limited to 1024 characters.
constexpr size_t DUMP_TEXT_LIMIT = 1024;

void AppendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));

void AppendFormat(std::string& text, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    if (length > 0 && text.size() < DUMP_TEXT_LIMIT)
        text.append(buffer, std::min<size_t>(size_t(length), sizeof(buffer) - 1));
    if (text.size() > DUMP_TEXT_LIMIT)
        text.resize(DUMP_TEXT_LIMIT);
}

// Elements joined with "," inside square brackets.
template <class T, class F>
std::string JoinElements(const std::vector<T>& values, F&& format)
{
    std::string text = "[";
    for (size_t i = 0; i < values.size() && text.size() < DUMP_TEXT_LIMIT; ++i)
    {
        if (i > 0)
            text += ",";
        format(text, values[i]);
    }
    if (text.size() < DUMP_TEXT_LIMIT)
        text += "]";
    return text;
}
} // namespace

void PropertyDumpValue(const NVariant& value, std::string& type_name, std::string& value_text)
{
    value_text.clear();
    switch (value.GetType())
    {
    case NVariant::T_VARIANT_INTEGER:
        type_name = "int";
        AppendFormat(value_text, "%d", value.Get<i32>());
        return;
    case NVariant::T_VARIANT_FLOAT:
        type_name = "float";
        AppendFormat(value_text, "%.4f", double(value.Get<f32>()));
        return;
    case NVariant::T_VARIANT_STRING:
        type_name = "string";
        value_text = "\"" + value.Get<std::string>().substr(0, DUMP_TEXT_LIMIT) + "\"";
        return;
    case NVariant::T_VARIANT_VEC2:
    {
        type_name = "vec2";
        CVector2f v = value.Get<CVector2f>();
        AppendFormat(value_text, "<%.4f,%.4f>", double(v.x), double(v.y));
        return;
    }
    case NVariant::T_VARIANT_VEC3:
    {
        type_name = "vec3";
        const CVector3f& v = value.Get<CVector3f>();
        AppendFormat(value_text, "<%.4f,%.4f,%.4f>", double(v.x), double(v.y), double(v.z));
        return;
    }
    case NVariant::T_VARIANT_VEC4:
    {
        type_name = "vec4";
        const CVector4f& v = value.Get<CVector4f>();
        AppendFormat(value_text, "<%.4f,%.4f,%.4f,%.4f>", double(v.x), double(v.y), double(v.z), double(v.w));
        return;
    }
    case NVariant::T_VARIANT_MAT4x4:
    {
        type_name = "mat4x4";
        const CMatrix4f& m = value.Get<CMatrix4f>();
        std::string rows[4];
        const char* const formats[4] = {"x: <%.4f,%.4f,%.4f,%.4f> ", "y: <%.4f,%.4f,%.4f,%.4f> ",
                                        "z: <%.4f,%.4f,%.4f,%.4f> ", "p: <%.4f,%.4f,%.4f,%.4f> "};
        for (int r = 0; r < 4; ++r)
            AppendFormat(rows[r], formats[r], double(m.m[r][0]), double(m.m[r][1]), double(m.m[r][2]),
                         double(m.m[r][3]));
        AppendFormat(value_text, "%s%s%s%s", rows[0].c_str(), rows[1].c_str(), rows[2].c_str(), rows[3].c_str());
        return;
    }
    case NVariant::T_VARIANT_VEC_INTS:
        type_name = "vec_ints";
        value_text = JoinElements(value.Get<std::vector<i32>>(), [](std::string& t, i32 e) { AppendFormat(t, "%d", e); });
        return;
    case NVariant::T_VARIANT_VEC_FLOATS:
        type_name = "vec_floats";
        value_text = JoinElements(value.Get<std::vector<f32>>(),
                                  [](std::string& t, f32 e) { AppendFormat(t, "%.4f", double(e)); });
        return;
    case NVariant::T_VARIANT_VEC_BYTES:
        type_name = "vec_bytes";
        value_text = JoinElements(value.Get<std::vector<u8>>(), [](std::string& t, u8 e) { AppendFormat(t, "%u", e); });
        return;
    case NVariant::T_VARIANT_OBJECTID:
    {
        type_name = "objectid";
        u64 id = value.Get<SObjectID>().GetValue();
        AppendFormat(value_text, "%u, %u", u32(id >> 32), u32(id));
        return;
    }
    default:
        type_name = "?" "??";
        value_text = "???";
        return;
    }
}
