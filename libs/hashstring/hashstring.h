// Hash-name registry: the text behind hashed names for logs and tools, kept in the development build,
// with an optional hash server asked over HTTP for hashes nobody registered.
#pragma once

#include "libs/corelibs/base/allocator.h"
#include "libs/corelibs/base/types.h"

struct SHashStringCreateParams
{
    i32 m_ArgC = 0;
    const char* const* m_ArgV = nullptr;
    SAllocator* m_Allocator = nullptr; ///< required
    const char* m_ServerAddress = nullptr;
    bool m_LocalOnly = false;
};

/// One node of the process-wide registration list: static initialisation pushes nodes whose
/// function registers a group of names; HashStringCreate runs them.
struct SHashStringRegistration
{
    SHashStringRegistration* m_Next;
    void (*m_Function)();
};

/// Longest answer kept from the hash server (characters after its last line feed).
constexpr u32 HASHSTRING_MAX_SERVER_ANSWER = 256;

/// Creates the registry (the option "--hashstring-server <address>" overrides the params' address and
/// clears local-only) and runs the registration list. The server is asked only when an address was
/// given by the params, the command line or the environment. Does nothing in builds without it.
void HashStringCreate(const SHashStringCreateParams& params);
/// Closes the server connection, frees every text and the registry. No registry: nothing.
void HashStringDestroy();
/// Records "<id> = <name>" for the hash (a second registration keeps the first text) and returns the
/// stored text; null without a registry.
const char* HashStringRegister(u64 hash, const char* name);
/// The stored text of the hash, else the server's answer, else "<id>" and a status suffix; "(not
/// initialized)" without a registry. Never null.
const char* HashStringLookup(u64 hash, const char* category);
/// HashStringLookup's text without the "<id> = " of a registered name, so the name alone; any other
/// text as it is.
const char* HashStringLookupName(u64 hash, const char* category);
/// Asks the server once; the answer (at most `answer_size` - 1 characters, control characters dropped)
/// goes to `answer`. Returns an HTTP request result code (0 success).
i32 HashStringQueryServer(u64 hash, const char* category, char* answer, u32 answer_size);
/// The id text: "0x%08x" up to 32 bits, "0x%012llx" below 2^48, else "0x%016llx".
char* HashStringFormatId(char (&out)[32], u64 hash);
/// The address used when none is given: "ULV_HASH_SERVER_ADDRESS", else "NATVIS_HASH_SERVER_ADDRESS",
/// else null (no built-in server).
const char* HashStringGetDefaultServerAddress();
/// True when the server may be asked: usable and not local-only.
bool HashStringCanQueryServer();
/// Forgets every cached answer and lets the server be asked again.
void HashStringResetServer();
/// Runs every node of the registration list from the front.
void HashStringRunRegistrations();
/// Pushes a node at the front of the registration list (static initialisation).
void HashStringAddRegistration(SHashStringRegistration* node);
