// Console over HTTP: path-based verbs (invoke, set, get, variable_list, function_list), request
// headers and payload, the per-run token for changes, and the JSON documents with escaped texts.
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <strings.h>

#include "libs/console/console.h"
#include "libs/console/console_local.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"
#include "libs/corelibs/text/printf.h"
#include "libs/corelibs/text/strutil.h"
#include "libs/network/encoding.h"
#include "libs/network/httpserver.h"

namespace
{
#define CONSOLE_DOCUMENTATION_ADDRESS "docs/console.md"
#define CONSOLE_COMMANDS_TEXT " for the console commands: 'invoke', 'set', 'get', 'variable_list', 'function_list'"

const char OUT_OF_SPACE_TEXT[] =
    "Out of space for writing results. Increase the m_InternalBufferSize in the console's creation parameters";

// ---- Response buffer ----

void WriteString(SConsoleContext* context, const char* text, u64 length)
{
    VD_ASSERT(context->m_ResponseBuffer != 0);
    if (context->m_WriteOverflow)
        return;
    if (context->m_WritePosition + length < context->m_InternalBufferSize)
    {
        memcpy(context->m_ResponseBuffer + context->m_WritePosition, text, length);
        context->m_WritePosition += length;
        context->m_ResponseBuffer[context->m_WritePosition] = 0;
        return;
    }
    VD_LOG_ERROR("CONSOLE", "%s", OUT_OF_SPACE_TEXT);
    context->m_WriteOverflow = true;
}

void Write(SConsoleContext* context, const char* text) { WriteString(context, text, strlen(text)); }

// Writes text for the inside of a JSON string: quotes, backslashes and control characters escaped,
// and every byte that is not part of well-formed UTF-8 replaced by U+FFFD, so the document is valid
// whatever the names, values and function texts hold.
void WriteJsonText(SConsoleContext* context, const char* text)
{
    if (!text)
        return;
    const u64 length = strlen(text);
    const u8* bytes = reinterpret_cast<const u8*>(text);
    u64 run = 0;
    u64 at = 0;
    while (at < length)
    {
        const u8 c = bytes[at];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\')
        {
            ++at;
            continue;
        }
        u32 sequence = 0;
        if (c >= 0x80)
        {
            sequence = Utf8SequenceLength(bytes + at, length - at, nullptr);
            if (sequence > 0)
            {
                at += sequence;
                continue;
            }
        }
        WriteString(context, text + run, at - run);
        char escaped[8];
        switch (c)
        {
        case '"': Write(context, "\\\""); break;
        case '\\': Write(context, "\\\\"); break;
        case '\n': Write(context, "\\n"); break;
        case '\r': Write(context, "\\r"); break;
        case '\t': Write(context, "\\t"); break;
        default:
            if (c >= 0x80)
                Write(context, "\\ufffd");
            else
            {
                SNPrintf(escaped, sizeof(escaped), "\\u%04x", c);
                Write(context, escaped);
            }
            break;
        }
        ++at;
        run = at;
    }
    WriteString(context, text + run, at - run);
}

void WriteFailure(SConsoleContext* context, const char* message)
{
    Write(context, "{\n\t\"status\": \"failure\",\n");
    Write(context, "\t\"result\": {\n\t\t\"status_msg\": \"");
    WriteJsonText(context, message);
    Write(context, "\"\n\t}\n}\n");
}

void WriteInvokeResult(SConsoleContext* context, EConsoleResult result, const char* text)
{
    Write(context, "{\n");
    Write(context, "\t\"status\": ");
    Write(context, result != E_CONSOLE_RESULT_OK ? "\"failure\"" : "\"ok\"");
    Write(context, ",\n\t\"result_type\": \"invoke_result\",\n");
    Write(context, "\t\"result\": { \n\t\t\"return\": \"");
    WriteJsonText(context, text);
    Write(context, "\"\n\t}\n}\n");
}

void WriteValueText(SConsoleContext* context, const SConsoleValue& value)
{
    char text[1024];
    switch (value.m_Type)
    {
    case E_CONSOLE_VAR_INT8: SNPrintf(text, sizeof(text), "%d", value.m_Int8); break;
    case E_CONSOLE_VAR_UINT8: SNPrintf(text, sizeof(text), "%d", value.m_Uint8); break;
    case E_CONSOLE_VAR_INT16: SNPrintf(text, sizeof(text), "%hi", value.m_Int16); break;
    case E_CONSOLE_VAR_UINT16: SNPrintf(text, sizeof(text), "%hu", value.m_Uint16); break;
    case E_CONSOLE_VAR_INT32: SNPrintf(text, sizeof(text), "%d", value.m_Int32); break;
    case E_CONSOLE_VAR_UINT32: SNPrintf(text, sizeof(text), "%u", value.m_Uint32); break;
    case E_CONSOLE_VAR_INT64: SNPrintf(text, sizeof(text), "%" PRId64, value.m_Int64); break;
    case E_CONSOLE_VAR_UINT64: SNPrintf(text, sizeof(text), "%" PRIu64, value.m_Uint64); break;
    case E_CONSOLE_VAR_FLOAT:
        // JSON has no words for infinities and NaN.
        SNPrintf(text, sizeof(text), std::isfinite(value.m_Float) ? "%f" : "null", f64(value.m_Float));
        break;
    case E_CONSOLE_VAR_DOUBLE:
        SNPrintf(text, sizeof(text), std::isfinite(value.m_Double) ? "%lg" : "null", value.m_Double);
        break;
    case E_CONSOLE_VAR_BOOL: SNPrintf(text, sizeof(text), "%s", value.m_Bool ? "true" : "false"); break;
    case E_CONSOLE_VAR_STRING:
        Write(context, "\"");
        WriteJsonText(context, value.m_String);
        Write(context, "\"");
        return;
    default:
        VD_ASSERT(false && "Unknown type");
        SNPrintf(text, sizeof(text), "null");
        break;
    }
    Write(context, text);
}

// The type and value part of set and get results, read back from the variable's storage.
void WriteTypeAndValues(SConsoleContext* context, const SConsoleItem* item)
{
    if (!item || item->m_Type == E_CONSOLE_VAR_FUNCTION)
    {
        Write(context, "\t\t\"type\": null,\n\t\t\"value\": null\n");
        return;
    }
    Write(context, "\t\t\"type\": \"");
    Write(context, ConsoleTypeJsonName(item->m_Type));
    Write(context, "\",\n\t\t\"value\": [ ");
    const u32 width = ConsoleTypeWidth(item->m_Type);
    for (u32 i = 0; i < item->m_NumValues; ++i)
    {
        SConsoleValue value = {};
        value.m_Type = item->m_Type;
        memcpy(&value.m_Int8, static_cast<const u8*>(item->m_Storage) + u64(i) * width, width);
        if (i)
            Write(context, ", ");
        WriteValueText(context, value);
    }
    Write(context, " ]\n");
}

void WriteSetResult(SConsoleContext* context, EConsoleResult result, const char* message, const SConsoleItem* item)
{
    Write(context, "{\n");
    Write(context, "\t\"status\": ");
    Write(context, result != E_CONSOLE_RESULT_OK ? "\"failure\"" : "\"ok\"");
    Write(context, ",\n\t\"result_type\": \"set_result\",\n");
    Write(context, "\t\"result\": { \n");
    if (result != E_CONSOLE_RESULT_OK)
    {
        Write(context, "\t\t\"status_msg\": \"");
        WriteJsonText(context, message);
        Write(context, "\",\n");
    }
    WriteTypeAndValues(context, result == E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST ? nullptr : item);
    Write(context, "\t}\n}\n");
}

void WriteGetResult(SConsoleContext* context, const SConsoleItem* item)
{
    const bool failed = !item || item->m_Type == E_CONSOLE_VAR_FUNCTION;
    Write(context, "{\n");
    Write(context, "\t\"status\": ");
    Write(context, failed ? "\"failure\"" : "\"ok\"");
    Write(context, ",\n\t\"result_type\": \"get_result\",\n");
    Write(context, "\t\"result\": { \n");
    Write(context, "\t\t\"status_msg\": \"");
    if (!item)
        Write(context, "No such variable/function");
    else if (item->m_Type == E_CONSOLE_VAR_FUNCTION)
        Write(context, "Cannot run get on a function");
    Write(context, "\",\n");
    WriteTypeAndValues(context, item);
    Write(context, "\t}\n}\n");
}

void WriteField(SConsoleContext* context, const char* name, const char* text, bool last)
{
    Write(context, "\t\t\t\t\"");
    Write(context, name);
    Write(context, "\": \"");
    WriteJsonText(context, text ? text : "");
    Write(context, last ? "\"\n" : "\",\n");
}

void WriteVariableList(SConsoleContext* context)
{
    Write(context, "{\n");
    Write(context, "\t\"status\": \"ok\",\n");
    Write(context, "\t\"result_type\": \"variable_list\",\n");
    Write(context, "\t\"result\": { \n\t\t\"variables\": [\n");
    const TArray<SConsoleItem*>& items = context->m_Items;
    u64 last = items.GetSize();
    while (last > 0 && items[last - 1]->m_Type == E_CONSOLE_VAR_FUNCTION)
        --last;
    for (u64 i = 0; i < last; ++i)
    {
        const SConsoleItem* item = items[i];
        if (item->m_Type == E_CONSOLE_VAR_FUNCTION)
            continue;
        char text[512];
        Write(context, "\t\t\t{\n");
        WriteField(context, "name", item->m_Name, false);
        WriteField(context, "description", item->m_Help, false);
        SNPrintf(text, sizeof(text), "\t\t\t\t\"type\": \"%s\",\n", ConsoleTypeJsonName(item->m_Type));
        Write(context, text);
        SNPrintf(text, sizeof(text), "\t\t\t\t\"numelements\": %d,\n", i32(item->m_NumValues));
        Write(context, text);
        WriteField(context, "edit_type", item->m_EditType, false);
        SNPrintf(text, sizeof(text), "\t\t\t\t\"range_min\": %g,\n", item->m_RangeMin);
        Write(context, text);
        SNPrintf(text, sizeof(text), "\t\t\t\t\"range_max\": %g,\n", item->m_RangeMax);
        Write(context, text);
        SNPrintf(text, sizeof(text), "\t\t\t\t\"step\": %g\n", item->m_Step);
        Write(context, text);
        Write(context, i + 1 < last ? "\t\t\t},\n" : "\t\t\t}\n");
    }
    Write(context, "\t\t]\n\t}\n}\n");
}

void WriteFunctionList(SConsoleContext* context)
{
    Write(context, "{\n");
    Write(context, "\t\"status\": \"ok\",\n");
    Write(context, "\t\"result_type\": \"function_list\",\n");
    Write(context, "\t\"result\": { \n\t\t\"functions\": [\n");
    const TArray<SConsoleItem*>& items = context->m_Items;
    u64 last = items.GetSize();
    while (last > 0 && items[last - 1]->m_Type != E_CONSOLE_VAR_FUNCTION)
        --last;
    for (u64 i = 0; i < last; ++i)
    {
        const SConsoleItem* item = items[i];
        if (item->m_Type != E_CONSOLE_VAR_FUNCTION)
            continue;
        Write(context, "\t\t\t{\n");
        WriteField(context, "name", item->m_Name, false);
        WriteField(context, "description", item->m_Help, false);
        Write(context, "\t\t\t\t\"parameters\": [ ");
        for (u32 p = 0; p < item->m_NumValues; ++p)
        {
            if (p)
                Write(context, ", ");
            Write(context, "\"");
            Write(context, ConsoleTypeJsonName(item->m_Values[p].m_Type));
            Write(context, "\"");
        }
        Write(context, " ]\n");
        Write(context, i + 1 < last ? "\t\t\t},\n" : "\t\t\t}\n");
    }
    Write(context, "\t\t]\n\t}\n}\n");
}

// ---- Request parts ----

bool ReadPayload(SConsoleContext* consolecontext, SHttpServerRequest* request)
{
    const u64 size = consolecontext->m_PendingPayloadSize;
    if (size > consolecontext->m_InternalBufferSize)
    {
        VD_LOG_WARNING("CONSOLE", "Out of memory when resizing the payload buffer!\n\tRequested size was: %llu bytes.",
                       static_cast<unsigned long long>(size));
        return false;
    }
    consolecontext->m_Payload = static_cast<char*>(AllocatorAlloc(consolecontext->m_Allocator, size + 1, 16));
    if (!consolecontext->m_Payload)
    {
        VD_LOG_WARNING("CONSOLE", "Out of memory when resizing the payload buffer!\n\tRequested size was: %llu bytes.",
                       static_cast<unsigned long long>(size));
        return false;
    }
    consolecontext->m_PayloadBufferSize = size;
    u64 bytes_read = 0;
    while (bytes_read < size)
    {
        u32 read = 0;
        i32 code = HttpServerRequestRead(request, consolecontext->m_Payload + bytes_read, size - bytes_read, &read);
        if (code != 0)
        {
            VD_LOG_WARNING("CONSOLE", "Failed reading payload. HttpServerRequestRead returned with code (%d)", code);
            return false;
        }
        if (read == 0)
            break;
        bytes_read += read;
    }
    consolecontext->m_Payload[bytes_read] = 0;
    VD_ASSERT(bytes_read == consolecontext->m_PendingPayloadSize &&
              consolecontext->m_PayloadBufferSize >= consolecontext->m_PendingPayloadSize);
    return bytes_read == size;
}

// The first request header of that name (not case-sensitive), or null.
const char* FindHeader(const SConsoleContext* context, const char* name)
{
    for (u32 i = 0; i < context->m_NumAttributes; ++i)
        if (context->m_AttributeKeys[i] && strcasecmp(context->m_AttributeKeys[i], name) == 0)
            return context->m_AttributeValues[i];
    return nullptr;
}

// The run's token from the request headers, compared without an early exit.
bool HasToken(const SConsoleContext* context)
{
    const char* value = FindHeader(context, CONSOLE_TOKEN_HEADER);
    const u64 length = strlen(context->m_Token);
    if (!value || strlen(value) != length)
        return false;
    unsigned char difference = 0;
    for (u64 c = 0; c < length; ++c)
        difference |= static_cast<unsigned char>(value[c] ^ context->m_Token[c]);
    return difference == 0;
}

// A Host naming this machine (or the address served on): a page that reached the console through a
// name of its own (DNS rebinding) names another host.
bool HostAccepted(const SConsoleContext* context, const char* host)
{
    return HttpIsLoopbackHost(host) || HttpHostIs(host, context->m_InterfaceHost);
}

void HandleInvoke(SConsoleContext* context, SHttpServerRequest* request, const char* name, const char* command,
                  const SConsoleItem* item)
{
    char message[1024];
    if (!item)
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        SNPrintf(message, sizeof(message), "Could not get function of name '%s'", name ? name : "");
        WriteInvokeResult(context, E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST, message);
        return;
    }
    if (item->m_Type != E_CONSOLE_VAR_FUNCTION)
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        SNPrintf(message, sizeof(message), "Can only invoke functions. '%s' is a variable.", name);
        WriteInvokeResult(context, E_CONSOLE_RESULT_INVALID_TYPE, message);
        return;
    }
    context->m_FunctionOutput[0] = 0;
    EConsoleResult result = ConsoleEvaluate(context, command, context->m_InternalBufferSize, context->m_FunctionOutput);
    if (context->m_Internal.m_CustomMimeType)
    {
        if (context->m_Internal.m_ResponseWritten)
            return;
        HttpServerRequestSetHTTPStatusCode(request, 500);
        HttpServerSetContentType(request, "application/json");
        WriteFailure(context, "When specifying a custom mime type, you MUST call ConsoleWriteResponse()");
        return;
    }
    if (result != E_CONSOLE_RESULT_OK)
        HttpServerRequestSetHTTPStatusCode(request, 500);
    if (!context->m_Internal.m_ResponseWritten)
        WriteInvokeResult(context, result, context->m_FunctionOutput);
}

void HandleSet(SConsoleContext* context, SHttpServerRequest* request, const char* name, const char* command,
               const SConsoleItem* item)
{
    char message[1024];
    if (!item)
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        SNPrintf(message, sizeof(message), "Could not get variable of name '%s'", name ? name : "");
        WriteSetResult(context, E_CONSOLE_RESULT_NAME_DOES_NOT_EXIST, message, nullptr);
        return;
    }
    if (item->m_Type == E_CONSOLE_VAR_FUNCTION)
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        SNPrintf(message, sizeof(message), "Can only set variables. '%s' is a function.", name);
        WriteSetResult(context, E_CONSOLE_RESULT_INVALID_TYPE, message, item);
        return;
    }
    context->m_FunctionOutput[0] = 0;
    EConsoleResult result = ConsoleEvaluate(context, command, context->m_InternalBufferSize, context->m_FunctionOutput);
    if (result != E_CONSOLE_RESULT_OK)
        HttpServerRequestSetHTTPStatusCode(request, 500);
    WriteSetResult(context, result, context->m_FunctionOutput, item);
}

void Dispatch(SConsoleContext* context, SHttpServerRequest* request, const char* uri)
{
    // An absolute URI loses its scheme and host.
    if (strncmp(uri, "http://", 7) == 0 || strncmp(uri, "https://", 8) == 0)
    {
        const char* slash = strlen(uri) > 7 ? strchr(uri + 7, '/') : nullptr;
        uri = slash ? slash : "";
    }
    const char* path = *uri == '/' ? uri + 1 : uri;
    const u64 length = strlen(path);
    char message[256];
    // Every request that names a host must name this machine; changes also need the name (below).
    const char* host = FindHeader(context, "Host");
    if (host && !HostAccepted(context, host))
    {
        HttpServerRequestSetHTTPStatusCode(request, 403);
        WriteFailure(context, "Refused: the Host header must name this machine.");
        return;
    }
    if (length > CONSOLE_MAX_URI_LENGTH)
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        SNPrintf(message, sizeof(message), "Uri was too long: %llu. Max size is %llu.",
                 static_cast<unsigned long long>(length), static_cast<unsigned long long>(CONSOLE_MAX_URI_LENGTH));
        WriteFailure(context, message);
        return;
    }
    if (HttpServerRequestGetMethod(request) == 1 && !ReadPayload(context, request))
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        WriteFailure(context, "Console failed reading the payload. Out of memory or connection closed.");
        return;
    }
    if (length == 0)
    {
        WriteInvokeResult(context, E_CONSOLE_RESULT_OK,
                          "Search the Console documentation at " CONSOLE_DOCUMENTATION_ADDRESS CONSOLE_COMMANDS_TEXT);
        return;
    }

    char work[CONSOLE_MAX_URI_LENGTH + 1];
    StrLCpy(work, path, sizeof(work));
    for (char* c = work; *c; ++c)
        if (*c == '/')
            *c = ' ';
    char* verb = work;
    while (*verb == ' ')
        ++verb;
    char* verb_end = verb + strcspn(verb, " ");
    char* command = verb_end;
    while (*command == ' ')
        ++command;
    if (*verb_end)
        *verb_end = 0;
    // The name is the command's first word; the command is handed on whole.
    char name[CONSOLE_MAX_URI_LENGTH + 1];
    StrLCpy(name, command, sizeof(name));
    name[strcspn(name, " ")] = 0;

    const SConsoleItem* item = nullptr;
    SConsoleItemInfo info;
    if (name[0] && ConsoleGetItemInfoByName(context, name, &info) == E_CONSOLE_RESULT_OK)
        item = ConsoleFindItem(context, info.m_NameHash);

    const bool invoke = !strcmp(verb, "invoke");
    const bool set = !strcmp(verb, "set");
    const char* origin = FindHeader(context, "Origin");
    if ((invoke || set) && !HostAccepted(context, FindHeader(context, "Host")))
    {
        HttpServerRequestSetHTTPStatusCode(request, 403);
        WriteFailure(context, "Refused: the Host header must name this machine.");
        return;
    }
    if ((invoke || set) && origin && !HttpIsLoopbackOrigin(origin))
    {
        HttpServerRequestSetHTTPStatusCode(request, 403);
        WriteFailure(context, "Refused: requests that change state are not taken from pages of other sites.");
        return;
    }
    if ((invoke || set) && !HasToken(context))
    {
        HttpServerRequestSetHTTPStatusCode(request, 403);
        WriteFailure(context, "Missing or wrong console token (header " CONSOLE_TOKEN_HEADER ").");
        return;
    }
    if (invoke)
        HandleInvoke(context, request, name, command, item);
    else if (set)
        HandleSet(context, request, name, command, item);
    else if (!strcmp(verb, "get"))
        WriteGetResult(context, item);
    else if (!strcmp(verb, "variable_list"))
        WriteVariableList(context);
    else if (!strcmp(verb, "function_list"))
        WriteFunctionList(context);
    else
    {
        HttpServerRequestSetHTTPStatusCode(request, 500);
        WriteFailure(context, "Invalid request. Search the Console documentation at " CONSOLE_DOCUMENTATION_ADDRESS
                              CONSOLE_COMMANDS_TEXT);
    }
}
} // namespace

void ConsoleHttpResetRequest(SConsoleContext* context)
{
    AllocatorFree(context->m_Allocator, context->m_Payload);
    context->m_Payload = nullptr;
    context->m_PayloadBufferSize = 0;
    context->m_PendingPayloadSize = 0;
    context->m_NumAttributes = 0;
    context->m_AttributesRequestId = 0;
    context->m_AttributesOverflow = false;
    if (context->m_AttributeKeys)
        memset(context->m_AttributeKeys, 0, CONSOLE_MAX_ATTRIBUTES * sizeof(char*));
    if (context->m_AttributeValues)
        memset(context->m_AttributeValues, 0, CONSOLE_MAX_ATTRIBUTES * sizeof(char*));
}

void ConsoleHttpOnHeader([[maybe_unused]] const char* path, const char* name, const char* value, void* user_data,
                         SHttpServerRequest* request)
{
    SConsoleContext* context = static_cast<SConsoleContext*>(user_data);
    if (!name || !value)
        return;
    ThreadMutexLock(context->m_Mutex);
    // The headers kept belong to exactly one request: the first header of another starts afresh.
    const u64 id = HttpServerRequestGetId(request);
    if (context->m_AttributesRequestId != id)
    {
        ConsoleHttpResetRequest(context);
        context->m_AttributesRequestId = id;
    }
    if (context->m_NumAttributes >= CONSOLE_MAX_ATTRIBUTES)
    {
        // Said once per request, with the path made safe for the log.
        if (!context->m_AttributesOverflow)
        {
            [[maybe_unused]] char safe_path[512];
            VD_LOG_WARNING("CONSOLE", "Too many attributes for request '%s'. Increase the "
                                      "SConsoleCreateContext.m_MaxNumAttributes value upon initialization. (Contact "
                                      "engine group)", EscapeForLog(safe_path, sizeof(safe_path), path, 120));
        }
        context->m_AttributesOverflow = true;
        ThreadMutexUnlock(context->m_Mutex);
        return;
    }
    context->m_AttributeKeys[context->m_NumAttributes] = const_cast<char*>(name);
    context->m_AttributeValues[context->m_NumAttributes] = const_cast<char*>(value);
    ++context->m_NumAttributes;
    ThreadMutexUnlock(context->m_Mutex);
}

void ConsoleHttpHandleRequest(const char* path, void* user_data, SHttpServerRequest* request)
{
    SConsoleContext* context = static_cast<SConsoleContext*>(user_data);
    ThreadMutexLock(context->m_Mutex);
    // Headers noted for any other request (one that never reached this point) are not this request's.
    if (context->m_AttributesRequestId != HttpServerRequestGetId(request))
        ConsoleHttpResetRequest(context);
    context->m_PendingPayloadSize = HttpServerRequestGetContentLength(request);
    HttpServerSetContentType(request, "application/json");
    context->m_Request = request;
    ConsoleResetInternal(&context->m_Internal, request);
    context->m_WritePosition = 0;
    context->m_WriteOverflow = false;
    context->m_ResponseBuffer[0] = 0;

    Dispatch(context, request, path ? path : "");

    if (!context->m_Internal.m_ResponseWritten)
    {
        if (context->m_WriteOverflow)
        {
            HttpServerRequestSetHTTPStatusCode(request, 500);
            HttpServerRequestWrite(request, OUT_OF_SPACE_TEXT, sizeof(OUT_OF_SPACE_TEXT) - 1);
        }
        else
            HttpServerRequestWrite(request, context->m_ResponseBuffer, context->m_WritePosition);
    }
    ConsoleHttpResetRequest(context);
    context->m_Request = nullptr;
    ConsoleResetInternal(&context->m_Internal, nullptr);
    ThreadMutexUnlock(context->m_Mutex);
}
