// Console item table: creation, variables and functions sorted by name hash, command evaluation with
// argument parsing, ranges and steps, and the calls a console function makes on its context.
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include "libs/console/console.h"
#include "libs/console/console_local.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/corelibs/text/uuid.h"
#include "libs/network/encoding.h"
#include "libs/network/httpserver.h"
#include "libs/network/socket.h"

#define CONSOLE_CHECK_CONTEXT(context, failure)                                                              \
    do                                                                                                       \
    {                                                                                                        \
        VD_ASSERT(consolecontext != 0 && "Console system not initialized!");                                 \
        if (!(context))                                                                                      \
            return failure;                                                                                  \
    } while (0)

namespace
{
constexpr u32 ARGUMENT_BUFFER_SIZE = 512;

// A whole decimal integer: an optional sign (a minus only where `allow_minus`) and digits, nothing
// else. ERANGE and a text with no digits both fail.
bool ParseWholeInteger(const char* text, bool allow_minus, i64* as_signed, u64* as_unsigned)
{
    const char* digits = text;
    if (*digits == '+' || (allow_minus && *digits == '-'))
        ++digits;
    if (*digits < '0' || *digits > '9')
        return false;
    for (const char* c = digits; *c; ++c)
        if (*c < '0' || *c > '9')
            return false;
    errno = 0;
    char* end = nullptr;
    if (as_signed)
        *as_signed = strtoll(text, &end, 10);
    else
        *as_unsigned = strtoull(text, &end, 10);
    return errno != ERANGE && end && *end == '\0';
}

// A whole decimal real number: sign, digits, one point, an exponent; no hexadecimal forms, no
// infinities or NaN. Values that underflow to zero or a denormal are kept.
bool ParseWholeReal(const char* text, f64 largest, f64* out)
{
    bool any_digit = false;
    for (const char* c = text; *c; ++c)
    {
        if (*c >= '0' && *c <= '9')
            any_digit = true;
        else if (!std::strchr("+-.eE", *c))
            return false;
    }
    if (!any_digit)
        return false;
    errno = 0;
    char* end = nullptr;
    const f64 number = strtod(text, &end);
    if (!end || end == text || *end != '\0' || !std::isfinite(number) || std::fabs(number) > largest)
        return false;
    *out = number;
    return true;
}
} // namespace

bool ConsoleParseValue(const char* text, i32 type, SConsoleValue* value)
{
    if (!text || !value)
        return false;
    SConsoleValue parsed = {};
    parsed.m_Type = type;
    i64 whole = 0;
    u64 positive = 0;
    f64 real = 0.0;
    bool ok = false;
    switch (type)
    {
    case E_CONSOLE_VAR_INT8:
        ok = ParseWholeInteger(text, true, &whole, nullptr) && whole >= INT8_MIN && whole <= INT8_MAX;
        parsed.m_Int8 = i8(whole);
        break;
    case E_CONSOLE_VAR_UINT8:
        ok = ParseWholeInteger(text, false, nullptr, &positive) && positive <= UINT8_MAX;
        parsed.m_Uint8 = u8(positive);
        break;
    case E_CONSOLE_VAR_INT16:
        ok = ParseWholeInteger(text, true, &whole, nullptr) && whole >= INT16_MIN && whole <= INT16_MAX;
        parsed.m_Int16 = i16(whole);
        break;
    case E_CONSOLE_VAR_UINT16:
        ok = ParseWholeInteger(text, false, nullptr, &positive) && positive <= UINT16_MAX;
        parsed.m_Uint16 = u16(positive);
        break;
    case E_CONSOLE_VAR_INT32:
        ok = ParseWholeInteger(text, true, &whole, nullptr) && whole >= INT32_MIN && whole <= INT32_MAX;
        parsed.m_Int32 = i32(whole);
        break;
    case E_CONSOLE_VAR_UINT32:
        ok = ParseWholeInteger(text, false, nullptr, &positive) && positive <= UINT32_MAX;
        parsed.m_Uint32 = u32(positive);
        break;
    case E_CONSOLE_VAR_INT64:
        ok = ParseWholeInteger(text, true, &whole, nullptr);
        parsed.m_Int64 = whole;
        break;
    case E_CONSOLE_VAR_UINT64:
        ok = ParseWholeInteger(text, false, nullptr, &positive);
        parsed.m_Uint64 = positive;
        break;
    case E_CONSOLE_VAR_FLOAT:
        ok = ParseWholeReal(text, f64(FLT_MAX), &real);
        parsed.m_Float = f32(real);
        break;
    case E_CONSOLE_VAR_DOUBLE:
        ok = ParseWholeReal(text, DBL_MAX, &real);
        parsed.m_Double = real;
        break;
    case E_CONSOLE_VAR_BOOL:
    {
        static const char* const FALSE_TEXTS[] = {"0", "false", "False", "FALSE"};
        static const char* const TRUE_TEXTS[] = {"1", "true", "True", "TRUE"};
        if (StrIndexInList(text, FALSE_TEXTS, 4) >= 0)
        {
            parsed.m_Bool = false;
            ok = true;
        }
        else if (StrIndexInList(text, TRUE_TEXTS, 4) >= 0)
        {
            parsed.m_Bool = true;
            ok = true;
        }
        break;
    }
    case E_CONSOLE_VAR_STRING:
        parsed.m_String = text;
        ok = true;
        break;
    default:
        VD_ASSERT(false);
        return false;
    }
    if (ok)
        *value = parsed;
    return ok;
}

namespace
{
f64 ValueToDouble(const SConsoleValue& value)
{
    switch (value.m_Type)
    {
    case E_CONSOLE_VAR_INT8: return value.m_Int8;
    case E_CONSOLE_VAR_UINT8: return value.m_Uint8;
    case E_CONSOLE_VAR_INT16: return value.m_Int16;
    case E_CONSOLE_VAR_UINT16: return value.m_Uint16;
    case E_CONSOLE_VAR_INT32: return value.m_Int32;
    case E_CONSOLE_VAR_UINT32: return value.m_Uint32;
    case E_CONSOLE_VAR_INT64: return f64(value.m_Int64);
    case E_CONSOLE_VAR_UINT64: return f64(value.m_Uint64);
    case E_CONSOLE_VAR_FLOAT: return value.m_Float;
    case E_CONSOLE_VAR_DOUBLE: return value.m_Double;
    case E_CONSOLE_VAR_BOOL: return value.m_Bool ? 1.0 : 0.0;
    default: return 0.0;
    }
}

// Truncation toward zero, kept inside the type's range so the conversion is defined.
template <typename T>
T Truncate(f64 number, f64 lowest, f64 highest)
{
    if (std::isnan(number))
        return T(0);
    number = std::trunc(number);
    if (number <= lowest)
        return T(lowest);
    if (number >= highest)
        return T(highest);
    return T(number);
}

void DoubleToValue(f64 number, SConsoleValue* value)
{
    switch (value->m_Type)
    {
    case E_CONSOLE_VAR_INT8: value->m_Int8 = Truncate<i8>(number, -128.0, 127.0); break;
    case E_CONSOLE_VAR_UINT8: value->m_Uint8 = Truncate<u8>(number, 0.0, 255.0); break;
    case E_CONSOLE_VAR_INT16: value->m_Int16 = Truncate<i16>(number, -32768.0, 32767.0); break;
    case E_CONSOLE_VAR_UINT16: value->m_Uint16 = Truncate<u16>(number, 0.0, 65535.0); break;
    case E_CONSOLE_VAR_INT32: value->m_Int32 = Truncate<i32>(number, -2147483648.0, 2147483647.0); break;
    case E_CONSOLE_VAR_UINT32: value->m_Uint32 = Truncate<u32>(number, 0.0, 4294967295.0); break;
    case E_CONSOLE_VAR_INT64:
        value->m_Int64 = number >= 9223372036854775807.0 ? INT64_MAX : Truncate<i64>(number, -9223372036854775808.0, 0x1p63);
        break;
    case E_CONSOLE_VAR_UINT64:
        value->m_Uint64 = number >= 18446744073709551615.0 ? UINT64_MAX : Truncate<u64>(number, 0.0, 0x1p64);
        break;
    case E_CONSOLE_VAR_FLOAT: value->m_Float = f32(number); break;
    case E_CONSOLE_VAR_DOUBLE: value->m_Double = number; break;
    case E_CONSOLE_VAR_BOOL: value->m_Bool = number != 0.0; break;
    default: break;
    }
}

// Clamps to the range when it has one, then snaps to the step (halves away from zero).
void ApplyRange(const SConsoleItem* item, SConsoleValue* value)
{
    VD_ASSERT(item != 0);
    VD_ASSERT(value != 0);
    f64 number = ValueToDouble(*value);
    if (item->m_RangeMax != item->m_RangeMin)
    {
        if (number < item->m_RangeMin)
            number = item->m_RangeMin;
        if (number > item->m_RangeMax)
            number = item->m_RangeMax;
    }
    if (item->m_Step > 0.0)
        number = item->m_Step * std::round(number / item->m_Step);
    DoubleToValue(number, value);
}

void StoreValues(const SConsoleItem* item)
{
    u8* storage = static_cast<u8*>(item->m_Storage);
    const u32 width = ConsoleTypeWidth(item->m_Type);
    for (u32 i = 0; i < item->m_NumValues; ++i)
        memcpy(storage + u64(i) * width, &item->m_Values[i].m_Int8, width);
}

void SortItems(SConsoleContext* context)
{
    // Insertion sort: the table is nearly sorted after one append or one swap.
    TArray<SConsoleItem*>& items = context->m_Items;
    for (u64 i = 1; i < items.GetSize(); ++i)
    {
        SConsoleItem* item = items[i];
        u64 j = i;
        while (j > 0 && items[j - 1]->m_NameHash > item->m_NameHash)
        {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
}

EConsoleResult AddItem(SConsoleContext* context, const char* name, i32 type, u32 num_values, const i32* value_types,
                       void* storage, void* user_data, const char* help, const char* edit_type, f64 range_min,
                       f64 range_max, f64 step)
{
    if (!name || num_values > CONSOLE_MAX_VALUES || (type != E_CONSOLE_VAR_FUNCTION && num_values == 0))
        return E_CONSOLE_RESULT_VALIDATION_ERROR;
    if (context->m_Items.GetSize() >= context->m_Items.GetCapacity())
        return E_CONSOLE_RESULT_TABLE_FULL;
    const u32 hash = HashString(name);
    if (ConsoleFindItem(context, hash))
        return E_CONSOLE_RESULT_NAME_ALREADY_EXISTS;
    SConsoleItem* item =
        static_cast<SConsoleItem*>(AllocatorAlloc(context->m_Allocator, sizeof(SConsoleItem), alignof(SConsoleItem)));
    VD_ASSERT(item != 0);
    if (!item)
        return E_CONSOLE_RESULT_TABLE_FULL;
    memset(static_cast<void*>(item), 0, sizeof(*item));
    if (num_values)
    {
        item->m_Values = static_cast<SConsoleValue*>(
            AllocatorAlloc(context->m_Allocator, num_values * sizeof(SConsoleValue), alignof(SConsoleValue)));
        VD_ASSERT(item->m_Values != 0);
        if (!item->m_Values)
        {
            AllocatorFree(context->m_Allocator, item);
            return E_CONSOLE_RESULT_TABLE_FULL;
        }
        memset(static_cast<void*>(item->m_Values), 0, num_values * sizeof(SConsoleValue));
        for (u32 i = 0; i < num_values; ++i)
            item->m_Values[i].m_Type = value_types ? value_types[i] : type;
    }
    item->m_Type = type;
    item->m_NameHash = hash;
    item->m_Name = name;
    item->m_Help = help;
    item->m_EditType = edit_type;
    item->m_UserData = user_data;
    item->m_NumValues = u16(num_values);
    item->m_Storage = storage;
    item->m_RangeMin = range_min;
    item->m_RangeMax = range_max;
    item->m_Step = step;
    context->m_Items.PushBack(item);
    SortItems(context);
    return E_CONSOLE_RESULT_OK;
}

void FreeItem(SConsoleContext* context, SConsoleItem* item)
{
    AllocatorFree(context->m_Allocator, item->m_Values);
    AllocatorFree(context->m_Allocator, item);
}

void WriteOutput(char* output, u64 output_size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void WriteOutput(char* output, u64 output_size, const char* format, ...)
{
    if (!output || output_size == 0)
        return;
    va_list args;
    va_start(args, format);
    VSNPrintf(output, output_size, format, args);
    va_end(args);
}

EConsoleResult Evaluate(SConsoleContext* context, char* buffer, u64 output_size, char* output)
{
    char* cursor = nullptr;
    char* name = StrTok(buffer, " ", &cursor);
    if (!name)
        name = buffer + strlen(buffer);
    SConsoleItem* item = ConsoleFindItem(context, HashString(name));
    if (!item)
    {
        WriteOutput(output, output_size, "E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST: '%s'", name);
        return E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    }
    // Every argument is parsed before anything changes: a refused one leaves the item as it was.
    SConsoleValue values[CONSOLE_MAX_VALUES];
    for (u32 i = 0; i < item->m_NumValues; ++i)
    {
        char* argument = StrTok(nullptr, " ", &cursor);
        if (!argument)
            return E_CONSOLE_RESULT_ARGS_TOO_FEW;
        // Decoded in place: a string argument points into the command's buffer for the call.
        char decoded[ARGUMENT_BUFFER_SIZE];
        HttpUrlDecode(decoded, ARGUMENT_BUFFER_SIZE, argument);
        const u64 arglength = strlen(decoded);
        VD_ASSERT(arglength <= strlen(argument));
        memcpy(argument, decoded, arglength + 1);
        if (!ConsoleParseValue(argument, item->m_Values[i].m_Type, &values[i]))
        {
            char type_name[64];
            ConsoleGetVarTypeName(item->m_Values[i].m_Type, sizeof(type_name), type_name);
            WriteOutput(output, output_size, "Could not convert '%s' to type %s", argument, type_name);
            return E_CONSOLE_RESULT_CONVERSION_ERROR;
        }
    }
    for (char* extra = StrTok(nullptr, " ", &cursor); extra; extra = StrTok(nullptr, " ", &cursor))
        if (*extra)
            return E_CONSOLE_RESULT_ARGS_TOO_MANY;
    for (u32 i = 0; i < item->m_NumValues; ++i)
        item->m_Values[i] = values[i];

    if (item->m_Type != E_CONSOLE_VAR_FUNCTION)
    {
        if (item->m_RangeMax != item->m_RangeMin || item->m_Step > 0.0)
            for (u32 i = 0; i < item->m_NumValues; ++i)
                ApplyRange(item, &item->m_Values[i]);
        StoreValues(item);
        return E_CONSOLE_RESULT_OK;
    }

    SConsoleFunctionContext call = {};
    ConsoleResetInternal(&context->m_Internal, context->m_Request);
    call.m_Internal = &context->m_Internal;
    call.m_Command = name;
    call.m_NumArguments = item->m_NumValues;
    call.m_Arguments = item->m_Values;
    call.m_UserData = item->m_UserData;
    call.m_OutputSize = output ? output_size : 0;
    call.m_Output = output;
    call.m_PayloadSize = context->m_Request ? context->m_PendingPayloadSize : 0;
    call.m_Payload = context->m_Request ? context->m_Payload : nullptr;
    call.m_NumAttributes = context->m_Request ? context->m_NumAttributes : 0;
    call.m_AttributeKeys = context->m_AttributeKeys;
    call.m_AttributeValues = context->m_AttributeValues;
    ConsoleFunction function = reinterpret_cast<ConsoleFunction>(item->m_Storage);
    return function(call);
}
} // namespace

u32 ConsoleTypeWidth(i32 type)
{
    switch (type)
    {
#define VD_CONSOLE_VAR_WIDTH(name, value, width, json)                                                       \
    case value:                                                                                              \
        return width;
        CONSOLE_VAR_LIST(VD_CONSOLE_VAR_WIDTH)
#undef VD_CONSOLE_VAR_WIDTH
    default:
        return 0;
    }
}

const char* ConsoleTypeJsonName(i32 type)
{
    switch (type)
    {
#define VD_CONSOLE_VAR_JSON(name, value, width, json)                                                        \
    case value:                                                                                              \
        return json;
        CONSOLE_VAR_LIST(VD_CONSOLE_VAR_JSON)
#undef VD_CONSOLE_VAR_JSON
    default:
        return "null";
    }
}

const char* ConsoleGetResultName(i32 result)
{
    switch (result)
    {
#define VD_CONSOLE_RESULT_NAME(name, value)                                                                  \
    case value:                                                                                              \
        return #name;
        CONSOLE_RESULT_LIST(VD_CONSOLE_RESULT_NAME)
#undef VD_CONSOLE_RESULT_NAME
    default:
        return "Unknown result!";
    }
}

const char* ConsoleGetVarTypeName(i32 type, u64 buffer_size, char* buffer)
{
    const char* name = "Unknown type";
    switch (type)
    {
#define VD_CONSOLE_VAR_NAME(enumerator, value, width, json)                                                  \
    case value:                                                                                              \
        name = #enumerator;                                                                                  \
        break;
        CONSOLE_VAR_LIST(VD_CONSOLE_VAR_NAME)
#undef VD_CONSOLE_VAR_NAME
    default:
        break;
    }
    if (buffer && buffer_size)
    {
        StrLCpy(buffer, name, buffer_size);
        return buffer;
    }
    return name;
}

void ConsoleResetInternal(SConsoleInternal* internal, SHttpServerRequest* request)
{
    internal->m_Request = request;
    internal->m_ResponseWritten = false;
    internal->m_CustomMimeType = false;
    StrLCpy(internal->m_MimeType, "application/json", sizeof(internal->m_MimeType));
}

SConsoleItem* ConsoleFindItem(SConsoleContext* context, u32 name_hash)
{
    u64 low = 0;
    u64 high = context->m_Items.GetSize();
    while (low < high)
    {
        u64 middle = low + (high - low) / 2;
        if (context->m_Items[middle]->m_NameHash < name_hash)
            low = middle + 1;
        else
            high = middle;
    }
    if (low < context->m_Items.GetSize() && context->m_Items[low]->m_NameHash == name_hash)
        return context->m_Items[low];
    return nullptr;
}

void ConsoleFillInfo(const SConsoleItem* item, SConsoleItemInfo* info)
{
    memset(static_cast<void*>(info), 0, sizeof(*info));
    info->m_Type = item->m_Type;
    info->m_NameHash = item->m_NameHash;
    info->m_Name = item->m_Name;
    info->m_Help = item->m_Help;
    info->m_EditType = item->m_EditType;
    info->m_Storage = item->m_Storage;
    info->m_NumValues = item->m_NumValues;
    if (item->m_NumValues)
        memcpy(static_cast<void*>(info->m_Values), item->m_Values, item->m_NumValues * sizeof(SConsoleValue));
    info->m_RangeMin = item->m_RangeMin;
    info->m_RangeMax = item->m_RangeMax;
    info->m_Step = item->m_Step;
}

EConsoleResult ConsoleCreate(const SConsoleCreateContext& params, SConsoleContext** out_context)
{
    const SConsoleCreateContext* ctx = &params;
    VD_ASSERT(ctx != 0);
    VD_ASSERT(ctx->m_Allocator != 0);
    VD_ASSERT(ctx->m_MaxNumVariables != 0);
    VD_ASSERT(ctx->m_MaxStringLength > 0);
    VD_ASSERT(ctx->m_InternalBufferSize > 0);
    if (!out_context || !ctx->m_Allocator || !ctx->m_MaxNumVariables || !ctx->m_MaxStringLength ||
        !ctx->m_InternalBufferSize || ctx->m_Port < 0 || ctx->m_Port > 0xFFFF)
        return E_CONSOLE_RESULT_HTTP_INIT_FAIL;
    *out_context = nullptr;
    SThreadMutex* mutex = ThreadMutexCreate();
    if (!mutex)
        return E_CONSOLE_RESULT_FAILED_CREATE_MUTEX;
    SAllocator* allocator = ctx->m_Allocator;
    SConsoleContext* context =
        static_cast<SConsoleContext*>(AllocatorAlloc(allocator, sizeof(SConsoleContext), alignof(SConsoleContext)));
    if (!context)
    {
        ThreadMutexDestroy(mutex);
        return E_CONSOLE_RESULT_HTTP_INIT_FAIL;
    }
    memset(static_cast<void*>(context), 0, sizeof(*context));
    new (&context->m_Items) TArray<SConsoleItem*>();
    context->m_Allocator = allocator;
    context->m_Mutex = mutex;

    u32 address = SOCKET_ADDRESS_LOOPBACK;
    if (ctx->m_Interface)
    {
        address = SocketParseAddress(ctx->m_Interface);
        // Requests may then name the served address as their host.
        if (address != SOCKET_ADDRESS_NONE && address != SOCKET_ADDRESS_LOOPBACK)
            StrLCpy(context->m_InterfaceHost, ctx->m_Interface, sizeof(context->m_InterfaceHost));
    }
    i32 server_result = 1;
    if (address != SOCKET_ADDRESS_NONE)
        server_result = HttpServerCreateOn(address, u16(ctx->m_Port), ConsoleHttpHandleRequest, context,
                                           &context->m_Server);
    if (server_result != 0 || !context->m_Server ||
        HttpServerSetHeaderCallback(context->m_Server, ConsoleHttpOnHeader) != 0)
    {
        if (context->m_Server)
            HttpServerDestroy(context->m_Server);
        context->m_Items.~TArray();
        AllocatorFree(allocator, context);
        ThreadMutexDestroy(mutex);
        return E_CONSOLE_RESULT_HTTP_INIT_FAIL;
    }
    HttpServerSetChunked(context->m_Server, false);
    const u64 max_body = ctx->m_InternalBufferSize > 0xFFFFFFFFull ? 0xFFFFFFFFull : ctx->m_InternalBufferSize;
    HttpServerSetMaxContentLength(context->m_Server, u32(max_body));

    context->m_Items.SetAllocator(allocator);
    context->m_Items.SetCapacity(ctx->m_MaxNumVariables);
    context->m_MaxStringLength = ctx->m_MaxStringLength;
    context->m_InternalBufferSize = ctx->m_InternalBufferSize;
    context->m_ResponseBuffer = static_cast<char*>(AllocatorAlloc(allocator, ctx->m_InternalBufferSize, 16));
    context->m_FunctionOutput = static_cast<char*>(AllocatorAlloc(allocator, ctx->m_InternalBufferSize, 16));
    context->m_AttributeKeys =
        static_cast<char**>(AllocatorAlloc(allocator, CONSOLE_MAX_ATTRIBUTES * sizeof(char*), alignof(char*)));
    context->m_AttributeValues =
        static_cast<char**>(AllocatorAlloc(allocator, CONSOLE_MAX_ATTRIBUTES * sizeof(char*), alignof(char*)));
    ConsoleResetInternal(&context->m_Internal, nullptr);
    if (!context->m_ResponseBuffer || !context->m_FunctionOutput || !context->m_AttributeKeys ||
        !context->m_AttributeValues || context->m_Items.GetCapacity() < ctx->m_MaxNumVariables)
    {
        ConsoleDestroy(context);
        return E_CONSOLE_RESULT_HTTP_INIT_FAIL;
    }
    memset(context->m_AttributeKeys, 0, CONSOLE_MAX_ATTRIBUTES * sizeof(char*));
    memset(context->m_AttributeValues, 0, CONSOLE_MAX_ATTRIBUTES * sizeof(char*));

    // Requests that change state must carry this run's token, so that a page in a browser on this
    // machine cannot drive the console.
    SUuid uuid;
    UuidCreate(&uuid);
    UuidToText(&uuid, context->m_Token);
    context->m_Token[UUID_STRING_LENGTH] = 0;
    VD_LOG_INFO("CONSOLE", "Console token for set and invoke requests (header " CONSOLE_TOKEN_HEADER "): %s",
                context->m_Token);
    *out_context = context;
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult ConsoleDestroy(SConsoleContext* consolecontext)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    SConsoleContext* context = consolecontext;
    SAllocator* allocator = context->m_Allocator;
    if (context->m_Server)
        HttpServerDestroy(context->m_Server);
    for (SConsoleItem* item : context->m_Items)
        FreeItem(context, item);
    context->m_Items.~TArray();
    AllocatorFree(allocator, context->m_AttributeKeys);
    AllocatorFree(allocator, context->m_AttributeValues);
    AllocatorFree(allocator, context->m_ResponseBuffer);
    AllocatorFree(allocator, context->m_FunctionOutput);
    AllocatorFree(allocator, context->m_Payload);
    ThreadMutexDestroy(context->m_Mutex);
    AllocatorFree(allocator, context);
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult ConsoleUpdate(SConsoleContext* consolecontext)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    ThreadMutexLock(consolecontext->m_Mutex);
    i32 result = HttpServerUpdate(consolecontext->m_Server);
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result == 0 ? E_CONSOLE_RESULT_OK : E_CONSOLE_RESULT_HTTP_UPDATE_FAIL;
}

u16 ConsoleGetPort(const SConsoleContext* context) { return context ? HttpServerGetPort(context->m_Server) : 0; }

const char* ConsoleGetToken(const SConsoleContext* context) { return context ? context->m_Token : nullptr; }

EConsoleResult ConsoleVarAddWithRange(SConsoleContext* consolecontext, const char* name, u32 num_values,
                                      void* storage, i32 type, const char* help, const char* edit_type,
                                      f64 range_min, f64 range_max, f64 step)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    if (type == E_CONSOLE_VAR_STRING || type == E_CONSOLE_VAR_FUNCTION || ConsoleTypeWidth(type) == 0)
        return E_CONSOLE_RESULT_INVALID_TYPE;
    if (!storage)
        return E_CONSOLE_RESULT_VALIDATION_ERROR;
    ThreadMutexLock(consolecontext->m_Mutex);
    EConsoleResult result = AddItem(consolecontext, name, type, num_values, nullptr, storage, nullptr, help,
                                    edit_type, range_min, range_max, step);
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

EConsoleResult ConsoleVarAdd(SConsoleContext* context, const char* name, u32 num_values, void* storage, i32 type,
                             const char* help, const char* edit_type)
{
    return ConsoleVarAddWithRange(context, name, num_values, storage, type, help, edit_type, 0.0, 0.0, 0.0);
}

EConsoleResult ConsoleFuncAdd(SConsoleContext* consolecontext, const char* name, ConsoleFunction function,
                              void* user_data, const char* help, u32 num_params, ...)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    if (!function || num_params > CONSOLE_MAX_VALUES)
        return E_CONSOLE_RESULT_VALIDATION_ERROR;
    i32 types[CONSOLE_MAX_VALUES];
    va_list args;
    va_start(args, num_params);
    for (u32 i = 0; i < num_params; ++i)
    {
        types[i] = va_arg(args, i32);
        // A parameter type the parser does not know would fail every call.
        if (types[i] < E_CONSOLE_VAR_INT8 || types[i] > E_CONSOLE_VAR_STRING)
        {
            va_end(args);
            return E_CONSOLE_RESULT_INVALID_TYPE;
        }
    }
    va_end(args);
    ThreadMutexLock(consolecontext->m_Mutex);
    EConsoleResult result = AddItem(consolecontext, name, E_CONSOLE_VAR_FUNCTION, num_params, types,
                                    reinterpret_cast<void*>(function), user_data, help, nullptr, 0.0, 0.0, 0.0);
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

EConsoleResult ConsoleRemove(SConsoleContext* consolecontext, const char* name)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    if (!name)
        return E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    ThreadMutexLock(consolecontext->m_Mutex);
    EConsoleResult result = E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    SConsoleItem* item = ConsoleFindItem(consolecontext, HashString(name));
    if (item)
    {
        TArray<SConsoleItem*>& items = consolecontext->m_Items;
        for (u64 i = 0; i < items.GetSize(); ++i)
        {
            if (items[i] == item)
            {
                items[i] = items.Back();
                items.PopBack();
                break;
            }
        }
        FreeItem(consolecontext, item);
        SortItems(consolecontext);
        result = E_CONSOLE_RESULT_OK;
    }
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

EConsoleResult ConsoleEvaluate(SConsoleContext* consolecontext, const char* command, u64 output_size, char* output)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    if (output && output_size)
        output[0] = 0;
    if (!command)
        return E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    ThreadMutexLock(consolecontext->m_Mutex);
    char* buffer = AllocatorStrDup(consolecontext->m_Allocator, command);
    EConsoleResult result = E_CONSOLE_RESULT_FUNCTION_ERROR;
    if (buffer)
    {
        result = Evaluate(consolecontext, buffer, output_size, output);
        AllocatorFree(consolecontext->m_Allocator, buffer);
    }
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

u32 ConsoleGetNumItems(SConsoleContext* consolecontext)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, 0);
    ThreadMutexLock(consolecontext->m_Mutex);
    u32 count = u32(consolecontext->m_Items.GetSize());
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return count;
}

EConsoleResult ConsoleGetItemInfo(SConsoleContext* consolecontext, u32 index, SConsoleItemInfo* info)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    ThreadMutexLock(consolecontext->m_Mutex);
    EConsoleResult result = E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    if (info && index < consolecontext->m_Items.GetSize())
    {
        ConsoleFillInfo(consolecontext->m_Items[index], info);
        result = E_CONSOLE_RESULT_OK;
    }
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

EConsoleResult ConsoleGetItemInfoByName(SConsoleContext* consolecontext, const char* name, SConsoleItemInfo* info)
{
    CONSOLE_CHECK_CONTEXT(consolecontext, E_CONSOLE_RESULT_NOT_INITIALIZED);
    VD_ASSERT(name != 0);
    if (!name || !info)
        return E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    ThreadMutexLock(consolecontext->m_Mutex);
    EConsoleResult result = E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST;
    if (SConsoleItem* item = ConsoleFindItem(consolecontext, HashString(name)))
    {
        ConsoleFillInfo(item, info);
        result = E_CONSOLE_RESULT_OK;
    }
    ThreadMutexUnlock(consolecontext->m_Mutex);
    return result;
}

EConsoleResult ConsoleGetVarRange(SConsoleContext* consolecontext, const char* name, f64* out_min, f64* out_max,
                                  f64* out_step)
{
    SConsoleItemInfo info;
    EConsoleResult result = ConsoleGetItemInfoByName(consolecontext, name, &info);
    if (result != E_CONSOLE_RESULT_OK)
        return result;
    if (out_min)
        *out_min = info.m_RangeMin;
    if (out_max)
        *out_max = info.m_RangeMax;
    if (out_step)
        *out_step = info.m_Step;
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult ConsoleWriteResponse(SConsoleFunctionContext& _ctx, bool error, const void* data, u64 size)
{
    VD_ASSERT(_ctx.m_Internal != 0);
    SConsoleInternal* internal = _ctx.m_Internal;
    if (!internal)
        return E_CONSOLE_RESULT_FUNCTION_ERROR;
    if (!internal->m_Request)
    {
        VD_LOG_WARNING("CONSOLE", "%s: Writing custom data has no effect when calling the ConsoleEvaluate manually. "
                                  "It's only used during http requests.", _ctx.m_Command ? _ctx.m_Command : "");
        return E_CONSOLE_RESULT_OK;
    }
    if (internal->m_ResponseWritten)
    {
        VD_LOG_WARNING("CONSOLE", "ConsoleWriteResponse() must only be called once per function callback.");
        return E_CONSOLE_RESULT_FUNCTION_ERROR;
    }
    HttpServerRequestSetHTTPStatusCode(internal->m_Request, error ? 500 : 200);
    internal->m_ResponseWritten = true;
    HttpServerRequestWrite(internal->m_Request, static_cast<const char*>(data), data ? size : 0);
    if (internal->m_Request->m_SendFailed)
        return E_CONSOLE_RESULT_FAILED_WRITE_PAYLOAD;
    return E_CONSOLE_RESULT_OK;
}

EConsoleResult ConsoleSetMimeType(SConsoleFunctionContext& _ctx, const char* mime_type)
{
    VD_ASSERT(_ctx.m_Internal != 0);
    SConsoleInternal* internal = _ctx.m_Internal;
    if (!internal)
        return E_CONSOLE_RESULT_FUNCTION_ERROR;
    if (!internal->m_Request)
    {
        VD_LOG_WARNING("CONSOLE", "%s: Setting custom mime type has no effect when calling the ConsoleEvaluate "
                                  "manually. It's only used during http requests.",
                       _ctx.m_Command ? _ctx.m_Command : "");
        return E_CONSOLE_RESULT_OK;
    }
    internal->m_CustomMimeType = true;
    SNPrintf(internal->m_MimeType, sizeof(internal->m_MimeType), "%s", mime_type ? mime_type : "");
    // A content type is one header line: anything after a line break would start a new header.
    internal->m_MimeType[strcspn(internal->m_MimeType, "\r\n")] = 0;
    HttpServerSetContentType(internal->m_Request, internal->m_MimeType);
    return E_CONSOLE_RESULT_OK;
}

const char* ConsoleGetAttribute(SConsoleFunctionContext& context, const char* key)
{
    if (!key)
        return nullptr;
    for (u32 i = 0; i < context.m_NumAttributes; ++i)
        if (context.m_AttributeKeys[i] && !strcmp(context.m_AttributeKeys[i], key))
            return context.m_AttributeValues[i];
    return nullptr;
}
