// Display text of hashed names for debug displays: the registered name, else the id in hexadecimal.
#pragma once

#include "libs/corelibs/base/types.h"

/// Writes the display text of `hash` into `buffer` (at least `limit` + 1 bytes; `limit` at least 3) and
/// returns its length: "0x0" for 0, "(empty)" for the empty name, the registered name without the
/// registry's id prefix, or "0x%08x" when the name is unknown or empty; never longer than `limit`, a
/// longer first line being cut to `limit` - 3 characters and "...".
u32 FormatHashedName(char* buffer, u32 hash, u32 limit);

/// FormatHashedName into one of two static buffers used in turn (limit 259); the text stays valid until
/// the call after next. Not for use from two threads at once.
const char* HashedNameText(u32 hash);
