// Internal entry points shared by the XML writer, the XML reader and the instance reader's conversion.
#pragma once

#include "libs/tdf/tdfxml.h"

#define TDFXML_CHANNEL "TDFXML"

/// TdfXmlWrite; with exact_doubles set, 8-byte floats are written with 17 significant digits so that
/// reading the text back gives the same bits (the document form keeps nine).
ETdfError TdfXmlWriteInternal(const STdfContext* context, const STdfXmlWriteDesc& desc, bool exact_doubles);

/// The conversion branch of an allocated instance read: the instance's type is not in the context but the
/// file carries its own types. Logs the conversion, loads the file's types (with their defaults) into a
/// context of their own, reads the instance with them and converts it through the XML form into the
/// context's type of the same name. *out_instance is a new block of the allocator.
ETdfError TdfXmlConvertFileInstance(const STdfContext* context, const STdfHeader& header, const void* data, u64 size,
                                    u32 name_hash, const char* instance_name, u32 record_type_hash,
                                    STdfHashLookup* lookup, SAllocator* allocator, void** out_instance,
                                    u32* out_type_hash);
