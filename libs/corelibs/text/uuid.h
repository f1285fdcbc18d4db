// 128-bit UUIDs: creation from the kernel's random source, the 36-character text form and its reading,
// and the version field.
#pragma once

#include "libs/corelibs/base/types.h"

/// A UUID in the byte order of its text form (network order): bytes 0-3 are the first eight hex digits,
/// and so on. All zero is the nil UUID.
struct SUuid
{
    u8 m_Bytes[16];
};

/// Length of the text form, which is written and read without a terminator.
constexpr u32 UUID_STRING_LENGTH = 36;

/// Fills the output with a new random (version 4, RFC 4122 variant) UUID; the nil UUID when the system's
/// random source fails.
void UuidCreate(SUuid* uuid);

/// Writes the 36 lower-case characters 8-4-4-4-12 with '-' between the groups; no terminator. Returns out.
char* UuidToString(const SUuid* uuid, char* out);

/// Reads exactly 36 characters: '-' at 8, 13, 18 and 23, hex digits of either case elsewhere. Stops at the
/// first character that does not fit (a terminator included), so a shorter text is never overrun. Returns
/// true and stores the bytes on success; false with the output unchanged otherwise.
bool UuidFromString(const char* text, SUuid* uuid);

/// Sets the nil UUID; returns 0.
i32 UuidClear(SUuid* uuid);

/// Copies the 16 bytes.
void UuidCopy(const SUuid* source, SUuid* destination);

/// The version: 0 for the nil UUID; 1, 2 and 5 as they stand; 3 and 4 only with the RFC 4122 variant;
/// -1 for anything else (a zero version nibble on a non-nil UUID included).
i32 UuidGetVersion(const SUuid* uuid);

/// UuidCreate into a caller's 16 bytes.
void CreateUuid(u8* bytes16);
/// UuidCreate into a caller's 16 bytes.
void GuidCreate(u8* bytes16);
/// UuidToString from a caller's 16 bytes; no terminator.
char* GuidToString(const u8* bytes16, char* out);
/// UuidToString under the name some callers use; no terminator.
char* UuidToText(const SUuid* uuid, char* out);
