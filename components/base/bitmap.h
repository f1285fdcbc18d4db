// Uncompressed Windows bitmap (.bmp) files read and written whole: file header, info header, a colour
// table of up to 256 entries and the pixel bytes.
#pragma once

#include <string>

#include "libs/corelibs/base/types.h"

#pragma pack(push, 1)
/// The standard 40-byte bitmap info header.
struct BMINFOHEADER
{
    u32 biSize;
    i32 biWidth;
    i32 biHeight;
    u16 biPlanes;
    u16 biBitCount;
    u32 biCompression;
    u32 biSizeImage;
    i32 biXPelsPerMeter;
    i32 biYPelsPerMeter;
    u32 biClrUsed;
    u32 biClrImportant;
};
/// The 12 file-header bytes after the type.
struct SBmpFileHeaderRest
{
    u32 m_FileSize;
    u16 m_Reserved1;
    u16 m_Reserved2;
    u32 m_PixelOffset;
};
/// One colour-table entry.
struct SBmpColour
{
    u8 m_Blue;
    u8 m_Green;
    u8 m_Red;
    u8 m_Reserved;
};
#pragma pack(pop)
static_assert(sizeof(BMINFOHEADER) == 40, "the info header is 40 bytes");
static_assert(sizeof(SBmpFileHeaderRest) == 12, "the file header is 14 bytes with its type");

/// The "BM" type word.
constexpr u16 BMP_FILE_TYPE = 19778;

struct SBmpInfo
{
    BMINFOHEADER bmiHeader;
    SBmpColour bmiColors[256];
};

class CBmpFile
{
public:
    /// Name "Unknown", no pixels.
    CBmpFile();
    ~CBmpFile();
    CBmpFile(const CBmpFile&) = delete;
    CBmpFile& operator=(const CBmpFile&) = delete;

    /// Reads the file through the file system; false with an error on "DEFAULT" for a bad file, false
    /// without a message for a missing one.
    bool Load(const char* path);
    /// Writes the headers, the colour table and the pixel bytes as they are held; true when the file
    /// was written whole.
    bool Save(const char* path);
    /// Colour-table entries in use: for up to 8 bits per pixel the colours-used field, or 2^bits when
    /// it is 0; above that the colours-used field. Low 16 bits.
    u16 GetColourCount() const;

    const std::string& GetName() const { return m_Name; }
    const u8* GetPixels() const { return m_Pixels; }
    u64 GetPixelSize() const { return m_PixelSize; }
    /// Replaces the pixel bytes with a copy.
    void SetPixels(const void* bytes, u64 size);

    u16 m_Type = 0;
    SBmpFileHeaderRest m_FileHeader = {};
    SBmpInfo Bitmap = {};

private:
    void FreePixels();

    std::string m_Name;
    u8* m_Pixels = nullptr;
    u64 m_PixelSize = 0;
};
