// Event names: turning texts of names into event ids and hashes back into readable names.
#pragma once

#include "components/events/event.h"
#include "libs/tdf/tdf.h"

namespace NEvent
{
/// Longest name token (exclusive) and the most names one text may hold.
constexpr u32 MAX_EVENT_NAME_LENGTH = 1024;

/// Splits a space-separated text into lower-cased names and writes {hash, 0} per name (at most
/// `max_count`); remembers every new name. Returns the number of ids written.
u32 ParseEventNames(const char* text, SEventId* out_ids, u32 max_count);
/// The name of a hash, or null. With a prefix only a name starting with it; without one an unknown
/// hash gives (and remembers) its "0x%08X" text.
const char* LookupEventName(u32 hash, const char* prefix, u32 prefix_length);
/// True when the hash has a known name (or an entry in the lookup table); the position is its entry or
/// the insertion point of the known-names list.
bool IsEventNameKnown(u32 hash, u32* out_position);
/// Inserts a copy of the text (or "0x%08X" of the hash when null) at the position; returns the copy.
const char* AddKnownEventName(u32 hash, const char* text, u32 position);
/// Adds the name unless the hash is known already.
void RememberEventName(u32 hash, const char* text);
/// Loads the hash lookup table from "allhashes.hashc" and "eventlookuptable.eventlookuptable" in the
/// virtual file system that file streams read through.
void LoadEventLookupTable();
/// Type hash of the lookup table's root record ("EventLookupTable": one member "Events", an array of
/// "EventLookup" {u32 "Hash", u32 "Index"} sorted by hash).
constexpr u32 EVENT_LOOKUP_TABLE_TYPE_HASH = 0x5A1C8E3D;
/// Reads the built-in lookup-table types into a context; false on failure.
bool LoadEventLookupTypeLibrary(STdfContext* context);
/// Frees every known name and the lookup table.
void UnloadEventNames();
/// Number of entries in the known-names list.
u32 GetKnownEventNameCount();

} // namespace NEvent
