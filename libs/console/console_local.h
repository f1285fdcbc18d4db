// Console internals shared by the item table and the HTTP front: the context, items and call state.
#pragma once

#include "libs/console/console.h"
#include "libs/corelibs/container/array.h"
#include "libs/corelibs/base/thread.h"

struct SHttpServer;
struct SHttpServerRequest;

struct SConsoleItem
{
    i32 m_Type;
    u32 m_NameHash;
    const char* m_Name;
    const char* m_Help;
    const char* m_EditType;
    void* m_UserData;
    u16 m_NumValues;
    SConsoleValue* m_Values;
    void* m_Storage; ///< variable storage or the function
    f64 m_RangeMin;
    f64 m_RangeMax;
    f64 m_Step;
};

/// State of the function call in progress.
struct SConsoleInternal
{
    SHttpServerRequest* m_Request;
    bool m_ResponseWritten;
    bool m_CustomMimeType;
    char m_MimeType[256];
};

struct SConsoleContext
{
    SAllocator* m_Allocator;
    SHttpServer* m_Server;
    SHttpServerRequest* m_Request;
    SThreadMutex* m_Mutex;
    TArray<SConsoleItem*> m_Items; ///< sorted by name hash
    u32 m_MaxStringLength;
    u64 m_InternalBufferSize;
    char* m_ResponseBuffer;
    char* m_FunctionOutput;
    // The response being written.
    u64 m_WritePosition;
    bool m_WriteOverflow;
    // The current request's payload and headers.
    char* m_Payload;
    u64 m_PayloadBufferSize;
    u64 m_PendingPayloadSize;
    u32 m_NumAttributes;
    char** m_AttributeKeys;
    char** m_AttributeValues;
    u64 m_AttributesRequestId; ///< the request the attributes belong to; 0 for none
    bool m_AttributesOverflow;  ///< the request had more headers than are kept (said once)
    SConsoleInternal m_Internal;
    char m_Token[40];
    char m_InterfaceHost[64]; ///< the address served on when it is not loopback ("" otherwise)
};

/// Width in storage of a type; 0 for function and unknown types.
u32 ConsoleTypeWidth(i32 type);
/// JSON name of a type; "null" for function and unknown types.
const char* ConsoleTypeJsonName(i32 type);
/// Forgets the current request's headers and payload.
void ConsoleHttpResetRequest(SConsoleContext* context);
/// Resets the call state for a call on `request` (null outside HTTP).
void ConsoleResetInternal(SConsoleInternal* internal, SHttpServerRequest* request);
/// Item lookup by name hash (binary search); null when missing. Caller holds the mutex.
SConsoleItem* ConsoleFindItem(SConsoleContext* context, u32 name_hash);
void ConsoleFillInfo(const SConsoleItem* item, SConsoleItemInfo* info);

// HTTP front.
void ConsoleHttpHandleRequest(const char* path, void* user_data, SHttpServerRequest* request);
void ConsoleHttpOnHeader(const char* path, const char* name, const char* value, void* user_data,
                         SHttpServerRequest* request);
