// MemTrace, the memory-event tracer: one compact byte stream of heap and address-space events, each
// with a time stamp and its call stack, written to a file or a TCP connection for an external viewer.
// Only the development build carries it; elsewhere every operation does nothing.
#pragma once

#include "libs/corelibs/base/types.h"

/// Consumes stream bytes; (null, 0) asks it to flush.
typedef void (*MemTraceSink)(const void* data, u64 length);

/// Default port of the viewer.
constexpr i32 MEMTRACE_DEFAULT_PORT = 9811;

/// Starts a stream into a new file. An existing entry at `path` (a file or a link) is never opened: the
/// first free name of "path.1" to "path.99" is taken instead. The tracer stays off when none can be made.
void MemTraceInitFile(const char* path);
/// Starts a stream over TCP to a dotted IPv4 address, or switches a running file stream to it.
void MemTraceInitSocket(const char* address, i32 port);
/// Starts a stream over any sink.
void MemTraceInit(MemTraceSink sink);
/// Ends the stream (record 2), hands everything to the sink and turns the tracer off.
void MemTraceShutdown();
void MemTraceFlush();
/// True while a stream is running.
bool MemTraceIsActive();

/// Registers a heap; its id, or -1 (0xFFFFFFFF) while the tracer is off.
u32 MemTraceHeapCreate(const char* name);
void MemTraceHeapDestroy(u32 heap);
void MemTraceHeapAddRange(u32 heap, u64 address, u64 size);
void MemTraceHeapRemoveRange(u32 heap, u64 address, u64 size);
void MemTraceHeapAllocate(u32 heap, u64 address, u64 size);
void MemTraceHeapReallocate(u32 heap, u64 old_address, u64 new_address, u64 size);
void MemTraceHeapFree(u32 heap, u64 address);
void MemTraceAddressReserve(u64 address, u64 size, const char* name);
/// Writes nothing for address 0.
void MemTraceAddressRelease(u64 address);
void MemTraceAddressCommit(u64 address, u64 size);
void MemTraceAddressDecommit(u64 address, u64 size);
void MemTraceMark(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MemTraceSetScope(u32 kind, const char* text);
void MemTraceSwapScope(u32 kind, const char* text, u32* old_kind, const char** old_text);

/// Writes the varint form of a value (1 to 10 bytes) and returns its length.
u32 MemTraceEncodeVarint(u64 value, u8* out);
/// The 64-bit FNV-1a hash of a text's bytes.
u64 MemTraceHashString(const char* text, u64 length);
/// The stack-table key of a captured stack: a 64-bit hash of its frames, never 0.
u64 MemTraceStackKey(const u64* frames, u32 count);
