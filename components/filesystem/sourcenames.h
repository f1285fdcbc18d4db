// Source file names to the names of their compiled (runtime) forms, and the path hashes read from
// property containers through that conversion.
#pragma once

#include <cstddef>

#include "engine/property/propertycontainer.h"
#include "engine/property/runtimecontainer.h"
#include "libs/corelibs/base/types.h"

/// The invalid hashed name: the answer when a container holds no path text.
constexpr u32 INVALID_PATH_HASH = 0xDEADBEEF;

/// The runtime extension (without dot) of a source extension, compared whole and case-sensitively;
/// the empty text when the table has none.
const char* LookupRuntimeExtension(const char* extension);
/// LookupRuntimeExtension of the text after the path's last "."; the empty text, after the failed
/// check "No file extension", when the path has no ".".
const char* GetRuntimeExtension(const char* path);
/// Writes the path with its extension replaced by the runtime extension into `destination`; a path
/// without "." or with an extension the table lacks is copied unchanged (always terminated, cut to
/// the buffer). Returns false, with the empty text written, when the converted name does not fit.
bool ConvertToRuntimeFileName(const char* source, char* destination, size_t size);

/// Reads a path property of a runtime container: an integer is the stored hash; a non-empty text is
/// converted and hashed (logged as slow). False, with 0 written, for anything else.
bool GetPathHash(const SRuntimeContainerInstance& instance, u32 name_hash, u32* out_hash);
/// The text value of `key` when it is a non-empty text; null otherwise.
const char* FindPropertyText(const THashedPropertyContainer& container, u32 key);
/// The hash of the converted path text of `key`, or INVALID_PATH_HASH.
u32 GetPropertyPathHash(const THashedPropertyContainer& container, u32 key);
