// The log: one process-wide logger writing severity-tagged lines per channel to two streams, an
// optional callback and an executor hook. Works in a reduced form (standard error) before LogInit.
#pragma once

#include <cstdarg>
#include <cstdio>

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

enum ELogSeverity : i32
{
    E_LOG_NONE = 0,
    E_LOG_ASSERT = 1,
    E_LOG_ERROR = 2,
    E_LOG_WARNING = 3,
    E_LOG_INFO = 4,
    E_LOG_VERBOSE = 5,
};

/// One output stream: file (null for none), level threshold (writes severities <= level), flags.
struct SLogStream
{
    FILE* m_File = nullptr;
    i32 m_Level = 0;
    u8 m_ShowLocation = 0;
    u8 m_ShowTime = 0;
};

/// Filter on verbose lines: the text must occur (mode 0, include) or must not occur (mode 1, exclude).
struct SLogFilter
{
    static constexpr u32 MAX_LENGTH = 511;
    char m_Text[MAX_LENGTH + 1] = {};
    i32 m_Mode = 0;
};

struct SLoggerContext;

/// Everything known about one line; lives on the caller's stack until the executor returns.
struct SLogLine
{
    SLoggerContext* m_Context;
    i32 m_Severity;
    const char* m_Channel;
    const char* m_File;
    const char* m_Message;
    bool m_Enabled;
    u32 m_Line;
    i32 m_Indent;
    u64 m_TimeMs;
};

typedef void (*LogCallback)(i32 severity, const char* channel, const char* file, const char* message, bool enabled,
                            u32 line, i32 indent, u64 time_ms, void* data);
typedef void (*LogWriter)(const SLogLine* line);
typedef void (*LogExecutor)(LogWriter writer, const SLogLine* line, void* data);

struct SLogInitParams
{
    SAllocator* m_Allocator;
    const SLogStream* m_Stream0;
    const SLogStream* m_Stream1;
    /// Default: the default allocator, the static default stream (stdout, level 3) as stream 0, no stream 1.
    SLogInitParams();
};

/// The static default stream: standard output, level warning, no location, no time.
const SLogStream* LogGetDefaultStream();

/// Creates the process-wide logger. Installs LogAssertHandler unless a handler is already installed.
void LogInit(const SLogInitParams& params);
/// Flushes and destroys the logger; later lines go to standard error. The assert handler stays.
void LogShutdown();
bool LogInitialized();
SLoggerContext* LogGetContext();
/// Replaces the process-wide context (a plug-in installs its host's logger this way).
void LogSetContext(SLoggerContext* context);
/// Stream settings inside the context, changeable in place (index < LOG_MAX_STREAMS).
SLogStream* LogGetStream(SLoggerContext* context, u32 index);
void LogSetCallback(LogCallback callback, void* data);
void LogGetCallback(LogCallback* callback, void** data);
void LogSetExecutor(LogExecutor executor, void* data);
void LogGetExecutor(SLoggerContext* context, LogExecutor* executor, void** data);
/// Sets both verbose filters; null clears a filter. Texts over 511 characters are cut with a warning.
void LogSetFilters(const char* file_filter, i32 file_mode, const char* channel_filter, i32 channel_mode);
void LogFilterClear(SLogFilter* filter);
/// A per-channel level that overrides the stream levels for that channel.
void LogSetChannelLevel(const char* channel, i32 level);
void LogRemoveChannelLevel(const char* channel);
void LogIndent();
void LogUnindent();
/// The calling thread's indentation depth.
i32 LogGetIndent();

void LogPrint(i32 severity, const char* channel, const char* file, u32 line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void LogPrintV(i32 severity, const char* channel, const char* file, u32 line, const char* format, va_list args);
/// LogPrint, then LogIndent for the calling thread.
void LogPrintAndIndent(i32 severity, const char* channel, const char* file, u32 line, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void LogFilePrintf(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogFileVPrintf(FILE* file, const char* format, va_list args);
void LogStdoutPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The default writer: formats the line and writes it to the streams and the callback.
void LogWriteLine(const SLogLine* line);
/// The assert handler LogInit installs: an assert line on channel "ASSERT"; returns true.
bool LogAssertHandler(const char* file, u32 line, const char* expression, const char* message);

#if VD_LOG_ENABLED
#define VD_LOG(severity, channel, ...) LogPrint((severity), (channel), __FILE__, __LINE__, __VA_ARGS__)
#else
// Compiled out: the arguments stay referenced (so no unused warnings) but are never evaluated.
#define VD_LOG(severity, channel, ...)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (false)                                                                                           \
            LogPrint((severity), (channel), __FILE__, __LINE__, __VA_ARGS__);                                \
    } while (0)
#endif
#define VD_LOG_ERROR(channel, ...) VD_LOG(E_LOG_ERROR, channel, __VA_ARGS__)
#define VD_LOG_WARNING(channel, ...) VD_LOG(E_LOG_WARNING, channel, __VA_ARGS__)
#define VD_LOG_INFO(channel, ...) VD_LOG(E_LOG_INFO, channel, __VA_ARGS__)
#define VD_LOG_VERBOSE(channel, ...) VD_LOG(E_LOG_VERBOSE, channel, __VA_ARGS__)
