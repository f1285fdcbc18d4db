// Console library: a table of named variables (over the program's own storage) and functions,
// command lines evaluated against it, and the table served over HTTP as JSON documents.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

#define CONSOLE_RESULT_LIST(X)                                                                               \
    X(E_CONSOLE_RESULT_OK, 0)                                                                                \
    X(E_CONSOLE_RESULT_NAME_ALREADY_EXISTS, 1)                                                               \
    X(E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST, 2)                                                               \
    X(E_CONSOLE_RESULT_VALIDATION_ERROR, 3)                                                                  \
    X(E_CONSOLE_RESULT_ARGS_TOO_MANY, 4)                                                                     \
    X(E_CONSOLE_RESULT_ARGS_TOO_FEW, 5)                                                                      \
    X(E_CONSOLE_RESULT_VAR_HAS_NO_RANGE, 6)                                                                  \
    X(E_CONSOLE_RESULT_FUNCTION_ERROR, 7)                                                                    \
    X(E_CONSOLE_RESULT_TABLE_FULL, 8)                                                                        \
    X(E_CONSOLE_RESULT_NOT_INITIALIZED, 9)                                                                   \
    X(E_CONSOLE_RESULT_CONVERSION_ERROR, 10)                                                                 \
    X(E_CONSOLE_RESULT_INVALID_TYPE, 11)                                                                     \
    X(E_CONSOLE_RESULT_HTTP_INIT_FAIL, 12)                                                                   \
    X(E_CONSOLE_RESULT_HTTP_UPDATE_FAIL, 13)                                                                 \
    X(E_CONSOLE_RESULT_FAILED_CREATE_MUTEX, 14)                                                              \
    X(E_CONSOLE_RESULT_FAILED_WRITE_PAYLOAD, 15)

enum EConsoleResult : i32
{
#define VD_CONSOLE_RESULT_ENUM(name, value) name = value,
    CONSOLE_RESULT_LIST(VD_CONSOLE_RESULT_ENUM)
#undef VD_CONSOLE_RESULT_ENUM
};

// Variable types: enumerator, value, width in storage, JSON name.
#define CONSOLE_VAR_LIST(X)                                                                                  \
    X(E_CONSOLE_VAR_INT8, 0, 1, "int8")                                                                      \
    X(E_CONSOLE_VAR_UINT8, 1, 1, "uint8")                                                                    \
    X(E_CONSOLE_VAR_INT16, 2, 2, "int16")                                                                    \
    X(E_CONSOLE_VAR_UINT16, 3, 2, "uint16")                                                                  \
    X(E_CONSOLE_VAR_INT32, 4, 4, "int32")                                                                    \
    X(E_CONSOLE_VAR_UINT32, 5, 4, "uint32")                                                                  \
    X(E_CONSOLE_VAR_INT64, 6, 8, "int64")                                                                    \
    X(E_CONSOLE_VAR_UINT64, 7, 8, "uint64")                                                                  \
    X(E_CONSOLE_VAR_FLOAT, 8, 4, "float")                                                                    \
    X(E_CONSOLE_VAR_DOUBLE, 9, 8, "double")                                                                  \
    X(E_CONSOLE_VAR_BOOL, 10, 1, "bool")                                                                     \
    X(E_CONSOLE_VAR_STRING, 11, 8, "string")                                                                 \
    X(E_CONSOLE_VAR_FUNCTION, 12, 0, "null")

enum EConsoleVarType : i32
{
#define VD_CONSOLE_VAR_ENUM(name, value, width, json) name = value,
    CONSOLE_VAR_LIST(VD_CONSOLE_VAR_ENUM)
#undef VD_CONSOLE_VAR_ENUM
};

/// Most values of one item.
constexpr u32 CONSOLE_MAX_VALUES = 16;
/// Longest request path after its leading "/".
constexpr u64 CONSOLE_MAX_URI_LENGTH = 512;
constexpr u32 CONSOLE_MAX_ATTRIBUTES = 128;
/// Request header that carries the per-run token for requests that set or invoke.
#define CONSOLE_TOKEN_HEADER "X-Console-Token"

struct SConsoleCreateContext
{
    SAllocator* m_Allocator = nullptr;
    u32 m_MaxNumVariables = 0;
    u32 m_MaxStringLength = 0;
    i32 m_Port = 8000; ///< 0 picks a free port (see ConsoleGetPort)
    u64 m_InternalBufferSize = 0;
    /// IPv4 address to serve on; null serves only this machine (127.0.0.1).
    const char* m_Interface = nullptr;
};

struct SConsoleValue
{
    i32 m_Type;
    u32 m_Reserved;
    union
    {
        i8 m_Int8;
        u8 m_Uint8;
        i16 m_Int16;
        u16 m_Uint16;
        i32 m_Int32;
        u32 m_Uint32;
        i64 m_Int64;
        u64 m_Uint64;
        f32 m_Float;
        f64 m_Double;
        bool m_Bool;
        const char* m_String;
    };
};
static_assert(sizeof(SConsoleValue) == 16, "console values are 16 bytes");

struct SConsoleInternal;
struct SConsoleContext;

/// The single argument of every console function.
struct SConsoleFunctionContext
{
    SConsoleInternal* m_Internal;
    const char* m_Command;
    u32 m_NumArguments;
    const SConsoleValue* m_Arguments;
    void* m_UserData;
    u64 m_OutputSize;
    char* m_Output;
    u64 m_PayloadSize;
    const char* m_Payload;
    u32 m_NumAttributes;
    const char* const* m_AttributeKeys;
    const char* const* m_AttributeValues;
};

typedef EConsoleResult (*ConsoleFunction)(SConsoleFunctionContext& context);

struct SConsoleItemInfo
{
    i32 m_Type;
    u32 m_NameHash;
    const char* m_Name;
    const char* m_Help;
    const char* m_EditType;
    void* m_Storage; ///< variable storage, or the function
    u16 m_NumValues;
    SConsoleValue m_Values[CONSOLE_MAX_VALUES];
    f64 m_RangeMin;
    f64 m_RangeMax;
    f64 m_Step;
};

/// Creates the context and its HTTP server; the per-run token is written to the log. 0, 12 or 14.
EConsoleResult ConsoleCreate(const SConsoleCreateContext& params, SConsoleContext** out_context);
EConsoleResult ConsoleDestroy(SConsoleContext* context);
/// Serves waiting HTTP requests: 0, or 13 when the server's update fails.
EConsoleResult ConsoleUpdate(SConsoleContext* context);
/// The port the HTTP server listens on.
u16 ConsoleGetPort(const SConsoleContext* context);
/// The token that requests which set or invoke must send in the CONSOLE_TOKEN_HEADER header.
const char* ConsoleGetToken(const SConsoleContext* context);

/// Adds a variable over `num_values` elements at `storage`: 0, 1 name taken, 3 for 0 or more than
/// 16 values, 8 table full, 11 string or function type.
EConsoleResult ConsoleVarAdd(SConsoleContext* context, const char* name, u32 num_values, void* storage, i32 type,
                             const char* help, const char* edit_type);
/// As ConsoleVarAdd with a range (min == max: none) and a step (0: none).
EConsoleResult ConsoleVarAddWithRange(SConsoleContext* context, const char* name, u32 num_values, void* storage,
                                      i32 type, const char* help, const char* edit_type, f64 range_min,
                                      f64 range_max, f64 step);
inline EConsoleResult ConsoleVarAddRange(SConsoleContext* context, const char* name, u32 num_values, void* storage,
                                         i32 type, const char* help, const char* edit_type, f64 range_min,
                                         f64 range_max, f64 step)
{
    return ConsoleVarAddWithRange(context, name, num_values, storage, type, help, edit_type, range_min, range_max,
                                  step);
}
/// Adds a function taking `num_params` parameters whose types follow as further i32 arguments.
EConsoleResult ConsoleFuncAdd(SConsoleContext* context, const char* name, ConsoleFunction function, void* user_data,
                              const char* help, u32 num_params, ...);
/// Removes the item: 0, or 2.
EConsoleResult ConsoleRemove(SConsoleContext* context, const char* name);
inline EConsoleResult ConsoleVarRemove(SConsoleContext* context, const char* name)
{
    return ConsoleRemove(context, name);
}
/// Parses the whole text as one value of `type` and sets `value` (its type included). Integers are
/// decimal with an optional sign (no minus for unsigned types) inside the type's range; float and
/// double are finite decimal numbers within the type's range (an exponent is allowed); bool takes 0, 1,
/// false, true, False, True, FALSE, TRUE; a string points at the text. False, with `value` unchanged,
/// for anything that does not parse completely or lies outside the range ("12abc", "1e3" for an int,
/// 2147483648 for an int32).
bool ConsoleParseValue(const char* text, i32 type, SConsoleValue* value);
/// Evaluates "name arg arg ..." (arguments percent-decoded): checks every argument, then sets the
/// variable or calls the function; a refused argument changes nothing.
EConsoleResult ConsoleEvaluate(SConsoleContext* context, const char* command, u64 output_size, char* output);
u32 ConsoleGetNumItems(SConsoleContext* context);
EConsoleResult ConsoleGetItemInfo(SConsoleContext* context, u32 index, SConsoleItemInfo* info);
EConsoleResult ConsoleGetItemInfoByName(SConsoleContext* context, const char* name, SConsoleItemInfo* info);
inline EConsoleResult ConsoleVarFind(SConsoleContext* context, const char* name, SConsoleItemInfo* info)
{
    return ConsoleGetItemInfoByName(context, name, info);
}
EConsoleResult ConsoleGetVarRange(SConsoleContext* context, const char* name, f64* out_min, f64* out_max,
                                  f64* out_step);

/// Inside a console function during an HTTP request: sends `data` as the whole answer (status 500
/// with the error flag). 0, 7 when called twice, 15 when sending fails; 0 with a warning outside HTTP.
EConsoleResult ConsoleWriteResponse(SConsoleFunctionContext& context, bool error, const void* data, u64 size);
/// Sets the answer's content type; the function must then write its answer itself.
EConsoleResult ConsoleSetMimeType(SConsoleFunctionContext& context, const char* mime_type);
/// The value of a request header (exact, case-sensitive key), or null.
const char* ConsoleGetAttribute(SConsoleFunctionContext& context, const char* key);
inline const char* ConsoleFindHeaderAttribute(SConsoleFunctionContext& context, const char* key)
{
    return ConsoleGetAttribute(context, key);
}

/// The enumerator's name; "Unknown result!" for other values.
const char* ConsoleGetResultName(i32 result);
/// The type's enumerator name into the buffer; "Unknown type" for other values.
const char* ConsoleGetVarTypeName(i32 type, u64 buffer_size, char* buffer);

// Names the rest of the program uses.
inline EConsoleResult ConsoleShutdown(SConsoleContext* context) { return ConsoleDestroy(context); }
inline EConsoleResult ConsoleSetContentType(SConsoleFunctionContext& context, const char* mime_type)
{
    return ConsoleSetMimeType(context, mime_type);
}
inline EConsoleResult ConsoleSetResponseBody(SConsoleFunctionContext& context, const void* data, u64 size)
{
    return ConsoleWriteResponse(context, false, data, size);
}
