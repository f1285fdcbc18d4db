// The process-wide logger: line formatting, streams, channel levels, verbose filters, callback.
#include "libs/corelibs/base/log.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/lock.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"

namespace
{
constexpr u32 LOG_MESSAGE_SIZE = 1024;
constexpr u32 LOG_HEADER_SIZE = 128;

struct SCStrLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

const char* const g_SeverityPrefix[] = {"", "ASSERT:  ", "ERROR:   ", "WARNING: ", "INFO:    ", "VERBOSE: "};

SLogStream g_DefaultStream = {stdout, E_LOG_WARNING, 0, 0};

void DefaultExecutor(LogWriter writer, const SLogLine* line, void*)
{
    writer(line);
}
} // namespace

struct SLoggerContext
{
    static constexpr u32 LOG_MAX_STREAMS = 2;
    SLogStream m_Streams[LOG_MAX_STREAMS];
    LogCallback m_Callback = nullptr;
    void* m_CallbackData = nullptr;
    LogExecutor m_Executor = &DefaultExecutor;
    void* m_ExecutorData = nullptr;
    SLogFilter m_FileFilter;
    SLogFilter m_ChannelFilter;
    std::map<char*, i32, SCStrLess> m_ChannelLevels;
    SThreadMutex* m_Mutex = nullptr;
    u64 m_StartTime = 0;
};

namespace
{
SLoggerContext* g_LogContext = nullptr;
SAllocator* g_LogAllocator = nullptr;
thread_local i32 t_LogIndent = 0;
std::once_flag g_UninitialisedNotice;

void ResetContext(SLoggerContext* context)
{
    context->m_Streams[0] = {stdout, E_LOG_WARNING, 0, 0};
    context->m_Streams[1] = {nullptr, 0, 0, 0};
    context->m_Callback = nullptr;
    context->m_CallbackData = nullptr;
    LogFilterClear(&context->m_FileFilter);
    LogFilterClear(&context->m_ChannelFilter);
    t_LogIndent = 0;
}

void FreeChannelLevels(SLoggerContext* context)
{
    for (auto& entry : context->m_ChannelLevels)
        AllocatorFree(g_LogAllocator, entry.first);
    context->m_ChannelLevels.clear();
}

bool FilterPasses(const SLogFilter& filter, const char* text)
{
    bool occurs = filter.m_Text[0] == '\0' || (text && std::strstr(text, filter.m_Text) != nullptr);
    switch (filter.m_Mode)
    {
    case 0:
        return occurs;
    case 1:
        return !occurs;
    default:
        VD_ASSERT(false);
        return true;
    }
}

void CopyFilter(SLogFilter* filter, const char* text, i32 mode)
{
    if (!text)
    {
        LogFilterClear(filter);
        return;
    }
    size_t length = std::strlen(text);
    if (length > SLogFilter::MAX_LENGTH)
    {
        length = SLogFilter::MAX_LENGTH;
        VD_LOG_WARNING("LOGGER", "The filter was truncated to %u chars to fit in buffer", SLogFilter::MAX_LENGTH);
    }
    std::memcpy(filter->m_Text, text, length);
    filter->m_Text[length] = '\0';
    filter->m_Mode = mode;
}

bool HaveContext()
{
    VD_ASSERT(g_LogContext != 0 && "LogInit has not been run!");
    return g_LogContext != nullptr;
}
} // namespace

SLogInitParams::SLogInitParams() : m_Allocator(AllocatorGetDefault()), m_Stream0(&g_DefaultStream), m_Stream1(nullptr)
{
}

const SLogStream* LogGetDefaultStream()
{
    return &g_DefaultStream;
}

void LogInit(const SLogInitParams& init_params)
{
    if (!init_params.m_Allocator)
    {
        VD_ASSERT(init_params.m_Allocator != 0 && "SLogInitParams is missing allocator!");
        return;
    }
    if (LogInitialized())
    {
        // Keep the existing logger: replacing it would leak it and cut off threads writing to it.
        VD_ASSERT(!LogInitialized() && "LogInit has already been run!");
        return;
    }
    g_LogAllocator = init_params.m_Allocator;
    void* memory = AllocatorAlloc(g_LogAllocator, sizeof(SLoggerContext), alignof(SLoggerContext));
    if (!memory)
        return;
    SLoggerContext* context = new (memory) SLoggerContext();
    context->m_Mutex = ThreadMutexCreate();
    context->m_StartTime = TimerGetTicks();
    ResetContext(context);

    const SLogStream* settings[SLoggerContext::LOG_MAX_STREAMS] = {init_params.m_Stream0, init_params.m_Stream1};
    for (u32 i = 0; i < SLoggerContext::LOG_MAX_STREAMS; ++i)
    {
        if (settings[i] && settings[i]->m_File)
            context->m_Streams[i] = *settings[i];
        else
            context->m_Streams[i].m_Level = 0;
    }
    context->m_Executor = &DefaultExecutor;
    context->m_ExecutorData = nullptr;
    g_LogContext = context;

    AssertHandler previous = AssertSetHandler(&LogAssertHandler);
    if (previous)
        AssertSetHandler(previous);
    t_LogIndent = 0;
}

void LogShutdown()
{
    if (!HaveContext())
        return;
    SLoggerContext* context = g_LogContext;
    for (const SLogStream& stream : context->m_Streams)
        if (stream.m_Level != 0 && stream.m_File)
            std::fflush(stream.m_File);
    ResetContext(context);
    g_LogContext = nullptr;
    FreeChannelLevels(context);
    ThreadMutexDestroy(context->m_Mutex);
    context->~SLoggerContext();
    AllocatorFree(g_LogAllocator, context);
    g_LogAllocator = nullptr;
}

bool LogInitialized()
{
    return g_LogContext != nullptr;
}

SLoggerContext* LogGetContext()
{
    return g_LogContext;
}

void LogSetContext(SLoggerContext* context)
{
    g_LogContext = context;
}

SLogStream* LogGetStream(SLoggerContext* context, u32 index)
{
    VD_ASSERT_TEXT(index < SLoggerContext::LOG_MAX_STREAMS, "stream < SLoggerContext::LOG_MAX_STREAMS");
    if (!context || index >= SLoggerContext::LOG_MAX_STREAMS)
        return nullptr;
    return &context->m_Streams[index];
}

void LogSetCallback(LogCallback callback, void* data)
{
    if (!HaveContext())
        return;
    g_LogContext->m_Callback = callback;
    g_LogContext->m_CallbackData = data;
}

void LogGetCallback(LogCallback* callback, void** data)
{
    *callback = nullptr;
    *data = nullptr;
    if (!HaveContext())
        return;
    *callback = g_LogContext->m_Callback;
    *data = g_LogContext->m_CallbackData;
}

void LogSetExecutor(LogExecutor executor, void* data)
{
    if (!HaveContext())
        return;
    g_LogContext->m_Executor = executor ? executor : &DefaultExecutor;
    g_LogContext->m_ExecutorData = data;
}

void LogGetExecutor(SLoggerContext* context, LogExecutor* executor, void** data)
{
    if (!context)
    {
        VD_ASSERT(context != 0 && "LogInit has not been run!");
        *executor = &DefaultExecutor;
        *data = nullptr;
        return;
    }
    *executor = context->m_Executor;
    *data = context->m_ExecutorData;
}

void LogSetFilters(const char* file_filter, i32 file_mode, const char* channel_filter, i32 channel_mode)
{
    if (!HaveContext())
        return;
    CopyFilter(&g_LogContext->m_FileFilter, file_filter, file_mode);
    CopyFilter(&g_LogContext->m_ChannelFilter, channel_filter, channel_mode);
}

void LogFilterClear(SLogFilter* filter)
{
    filter->m_Text[0] = '\0';
    filter->m_Mode = 0;
}

void LogSetChannelLevel(const char* channel, i32 level)
{
    if (!HaveContext())
        return;
    CScopedMutexLock lock(g_LogContext->m_Mutex);
    auto it = g_LogContext->m_ChannelLevels.find(const_cast<char*>(channel));
    if (it != g_LogContext->m_ChannelLevels.end())
    {
        it->second = level;
        return;
    }
    size_t length = std::strlen(channel) + 1;
    char* copy = static_cast<char*>(AllocatorAlloc(g_LogAllocator, length, 16));
    if (!copy)
        return;
    std::memcpy(copy, channel, length);
    g_LogContext->m_ChannelLevels.emplace(copy, level);
}

void LogRemoveChannelLevel(const char* channel)
{
    if (!HaveContext())
        return;
    CScopedMutexLock lock(g_LogContext->m_Mutex);
    auto it = g_LogContext->m_ChannelLevels.find(const_cast<char*>(channel));
    if (it == g_LogContext->m_ChannelLevels.end())
        return;
    char* copy = it->first;
    g_LogContext->m_ChannelLevels.erase(it);
    AllocatorFree(g_LogAllocator, copy);
}

void LogIndent()
{
    ++t_LogIndent;
}

void LogUnindent()
{
    --t_LogIndent;
}

i32 LogGetIndent()
{
    return t_LogIndent;
}

void LogPrintV(i32 severity, const char* channel, const char* file, u32 line, const char* format, va_list args)
{
    SLoggerContext* context = g_LogContext;
    if (!context)
    {
        std::call_once(g_UninitialisedNotice, [] {
            std::fputs("Trying to write to an uninitialized log. Use LogInit() to get rid of this message.\n", stderr);
        });
        std::vfprintf(stderr, format, args);
        std::fputs("\n", stderr);
        std::fflush(stderr);
        return;
    }
    VD_ASSERT(severity > E_LOG_NONE && "Writing log with value used internally by logger!!!");

    char message[LOG_MESSAGE_SIZE];
    if (std::vsnprintf(message, sizeof(message), format, args) < 0)
        message[0] = '\0';

    bool enabled = true;
    if (severity == E_LOG_VERBOSE)
        enabled = FilterPasses(context->m_FileFilter, file) && FilterPasses(context->m_ChannelFilter, channel);

    u64 elapsed = TimerGetTicks() - context->m_StartTime;
    u64 time_ms = u64(f64(elapsed) * (1000.0 / f64(TimerGetFrequency())));

    SLogLine record = {context, severity, channel, file, message, enabled, line, t_LogIndent, time_ms};
    context->m_Executor(&LogWriteLine, &record, context->m_ExecutorData);
}

void LogPrint(i32 severity, const char* channel, const char* file, u32 line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintV(severity, channel, file, line, format, args);
    va_end(args);
}

void LogPrintAndIndent(i32 severity, const char* channel, const char* file, u32 line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogPrintV(severity, channel, file, line, format, args);
    va_end(args);
    LogIndent();
}

void LogFileVPrintf(FILE* file, const char* format, va_list args)
{
    // Linux has no debugger output channel: console streams are written once, as they are.
    std::vfprintf(file, format, args);
}

void LogFilePrintf(FILE* file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFileVPrintf(file, format, args);
    va_end(args);
}

void LogStdoutPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    LogFileVPrintf(stdout, format, args);
    va_end(args);
}

void LogWriteLine(const SLogLine* line)
{
    SLoggerContext* context = line->m_Context;
    const char* prefix = "";
    if (line->m_Severity >= E_LOG_ASSERT && line->m_Severity <= E_LOG_VERBOSE)
        prefix = g_SeverityPrefix[line->m_Severity];
    else
        VD_ASSERT(false && "This is wrong!");

    // Header: prefix, a space, two spaces per depth step (at most five steps), channel, ": ".
    char spaced_header[LOG_HEADER_SIZE];
    i32 depth = line->m_Indent < 0 ? 0 : (line->m_Indent >= 5 ? 5 : line->m_Indent);
    size_t indent_length = size_t(std::snprintf(spaced_header, sizeof(spaced_header), "%s %*s", prefix, depth * 2, ""));
    size_t channel_length = line->m_Channel ? std::strlen(line->m_Channel) : 0;
    size_t offset = indent_length + channel_length; // text before ": "
    VD_ASSERT((offset + 2) < ARRAY_LENGTH(spaced_header));
    if ((offset + 2) >= ARRAY_LENGTH(spaced_header))
    {
        // Cut an over-long channel name so that nothing is written past the buffer.
        channel_length = ARRAY_LENGTH(spaced_header) - indent_length - 3;
        offset = indent_length + channel_length;
    }
    std::memcpy(spaced_header + indent_length, line->m_Channel ? line->m_Channel : "", channel_length);
    spaced_header[offset++] = ':';
    spaced_header[offset++] = ' ';
    spaced_header[offset] = '\0';

    CScopedMutexLock lock(context->m_Mutex);
    char time_text[32];
    std::snprintf(time_text, sizeof(time_text), "%3u.%03u", u32(line->m_TimeMs / 1000), u32(line->m_TimeMs % 1000));

    if (line->m_Enabled)
    {
        i32 channel_level = -1;
        if (line->m_Channel)
        {
            auto it = context->m_ChannelLevels.find(const_cast<char*>(line->m_Channel));
            if (it != context->m_ChannelLevels.end())
                channel_level = it->second;
        }
        for (const SLogStream& stream : context->m_Streams)
        {
            i32 level = channel_level >= 0 ? channel_level : stream.m_Level;
            if (level < line->m_Severity || !stream.m_File)
                continue;
            if (stream.m_ShowLocation)
                LogFilePrintf(stream.m_File, " %s(%u): ", line->m_File ? line->m_File : "", line->m_Line);
            else
                LogFilePrintf(stream.m_File, " ");
            if (stream.m_ShowTime)
                LogFilePrintf(stream.m_File, "%s%s: %s\n", spaced_header, time_text, line->m_Message);
            else
                LogFilePrintf(stream.m_File, "%s%s\n", spaced_header, line->m_Message);
            std::fflush(stream.m_File);
        }
    }
    if (context->m_Callback)
        context->m_Callback(line->m_Severity, line->m_Channel, line->m_File, line->m_Message, line->m_Enabled,
                            line->m_Line, line->m_Indent, line->m_TimeMs, context->m_CallbackData);
}

bool LogAssertHandler(const char* file, u32 line, const char* expression, const char* message)
{
    if (message)
        LogPrint(E_LOG_ASSERT, "ASSERT", file, line, "%s:%u %s, %s", file, line, expression, message);
    else
        LogPrint(E_LOG_ASSERT, "ASSERT", file, line, "%s:%u %s", file, line, expression);
    return true;
}
