// The XML form of TDF instances: the character streams it is written to and read from, the write and
// read descriptors, and the writer and reader calls.
#pragma once

#include <cstdio>

#include "libs/corelibs/base/allocator.h"
#include "libs/tdf/tdf.h"

struct STdfHashLookup;
struct SFile;

/// A sink of characters for the XML writer.
class ITdfXmlOutStream
{
public:
    virtual ~ITdfXmlOutStream() = default;
    /// Puts one character.
    virtual void PutChar(char c) = 0;
    /// Puts a counted run of characters.
    virtual void PutChars(const char* text, u64 count) = 0;
    /// True once a put could not be stored (the text is incomplete).
    virtual bool Failed() const { return false; }
};

/// A source of characters for the XML reader.
class ITdfXmlInStream
{
public:
    virtual ~ITdfXmlInStream() = default;
    /// Copies up to count characters into buffer; returns how many.
    virtual u64 GetChars(char* buffer, u64 count) = 0;
    /// Characters still available after the position.
    virtual u64 GetAvailable() const = 0;
    /// Moves the position (clamped to the end).
    virtual void Seek(u64 position) = 0;
};

/// A text in memory, grown through an allocator: written by the writer, then read back by the reader.
class CTdfXmlTextStream : public ITdfXmlOutStream, public ITdfXmlInStream
{
public:
    /// An empty text whose storage comes from the allocator (the default allocator when null).
    explicit CTdfXmlTextStream(SAllocator* allocator = nullptr);
    ~CTdfXmlTextStream() override;
    CTdfXmlTextStream(const CTdfXmlTextStream&) = delete;
    CTdfXmlTextStream& operator=(const CTdfXmlTextStream&) = delete;

    void PutChar(char c) override;
    void PutChars(const char* text, u64 count) override;
    bool Failed() const override { return m_Failed; }
    u64 GetChars(char* buffer, u64 count) override;
    u64 GetAvailable() const override { return m_Size - m_ReadPosition; }
    void Seek(u64 position) override { m_ReadPosition = position < m_Size ? position : m_Size; }

    /// The text written so far (not zero-terminated) and its length.
    const char* GetText() const { return m_Text; }
    u64 GetSize() const { return m_Size; }

private:
    bool Grow(u64 needed);

    SAllocator* m_Allocator;
    char* m_Text = nullptr;
    u64 m_Size = 0;
    u64 m_Capacity = 0;
    u64 m_ReadPosition = 0;
    bool m_Failed = false;
};

/// A source over caller bytes that outlive it.
class CTdfXmlMemoryInStream : public ITdfXmlInStream
{
public:
    CTdfXmlMemoryInStream(const void* data, u64 size) : m_Data(static_cast<const char*>(data)), m_Size(size) {}
    u64 GetChars(char* buffer, u64 count) override;
    u64 GetAvailable() const override { return m_Size - m_Position; }
    void Seek(u64 position) override { m_Position = position < m_Size ? position : m_Size; }

private:
    const char* m_Data;
    u64 m_Size;
    u64 m_Position = 0;
};

/// What TdfXmlWrite writes and where. Exactly one output: m_File, else m_FileHandle, else m_OutStream.
struct STdfXmlWriteDesc
{
    FILE* m_File;
    ITdfXmlOutStream* m_OutStream;
    const char* const* m_InstanceNames;
    const u32* m_InstanceTypeHashes;
    const void* const* m_Instances;
    u32 m_NumInstances;
    i32 m_IndentStep;
    STdfHashLookup* m_HashLookup;
    SFile* m_FileHandle;
};

/// Fills names, type hashes, instances and count; indent step 4; every other field null.
void TdfXmlWriteDescInit(STdfXmlWriteDesc* desc, const char* const* names, const u32* type_hashes,
                         const void* const* instances, u32 count);

/// Writes the instances as one XML document. OK; TYPE_NOT_FOUND for an instance type missing from the
/// context; UNRESOLVED_TYPES for a member, element or target type missing; IO_ERROR when the output
/// file could not be written; OUT_OF_MEMORY when the text could not be held.
ETdfError TdfXmlWrite(const STdfContext* context, const STdfXmlWriteDesc& desc);
/// TdfXmlWrite to a standard I/O file with indent step 4 and no string-hash lookup.
ETdfError TdfXmlWriteFile(const STdfContext* context, FILE* file, const char* const* names, const u32* type_hashes,
                          const void* const* instances, u32 count);
/// TdfXmlWrite to a character stream with indent step 4 and no string-hash lookup.
ETdfError TdfXmlWriteStream(const STdfContext* context, ITdfXmlOutStream* stream, const char* const* names,
                            const u32* type_hashes, const void* const* instances, u32 count);

/// What TdfXmlRead reads. Exactly one input: m_File, else m_FileHandle, else m_InStream.
struct STdfXmlReadDesc
{
    FILE* m_File;
    ITdfXmlInStream* m_InStream;
    i32 m_ByteOrder; ///< 1: the platform's byte order; anything else: byte-swapped
    STdfHashLookup* m_HashLookup;
    SFile* m_FileHandle;
};

/// Byte order 1, every other field null.
void TdfXmlReadDescInit(STdfXmlReadDesc* desc);

/// Reads an XML document into a new version-4 TDF image laid out by the context's types, from the
/// context's allocator (the caller frees it through the context). OK; INVALID_XML for a document that
/// cannot be read (the first problem is logged on "TDFXML"); BUFFER_OVERRUN when the document's blocks
/// are out of order; IO_ERROR; OUT_OF_MEMORY. On failure the outputs are null and 0.
ETdfError TdfXmlRead(const STdfContext* context, const STdfXmlReadDesc& desc, void** out_image, u64* out_size);
/// TdfXmlRead from a standard I/O file without a string-hash lookup.
ETdfError TdfXmlReadFile(const STdfContext* context, FILE* file, void** out_image, u64* out_size, i32 byte_order);
/// TdfXmlRead from a character stream without a string-hash lookup.
ETdfError TdfXmlReadStream(const STdfContext* context, ITdfXmlInStream* stream, void** out_image, u64* out_size,
                           i32 byte_order);

/// Largest document the reader accepts, in bytes.
constexpr u64 TDF_XML_MAX_DOCUMENT_SIZE = u64(1) << 30;
/// Largest text of one element the reader holds, in bytes.
constexpr u64 TDF_XML_MAX_TEXT_SIZE = u64(256) << 20;

/// Converts an instance loaded with a file's own types (source context) into the types of the same
/// name in the target context: writes it as XML (doubles with every digit, so nothing is lost) and
/// reads it back. On success *out_instance is a new block of the allocator holding the instance and
/// *out_type_hash its type in the target context.
ETdfError TdfXmlConvertInstance(const STdfContext* source_context, STdfHashLookup* source_lookup,
                                const char* instance_name, u32 source_type_hash, const void* instance,
                                const STdfContext* target_context, SAllocator* allocator, void** out_instance,
                                u32* out_type_hash);
