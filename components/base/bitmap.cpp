// Bitmap file reading and writing.
#include "components/base/bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <sstream>

#include "components/filesystem/file.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/file/file.h"
#include "libs/corelibs/base/log.h"

CBmpFile::CBmpFile() : m_Name("Unknown")
{
}

CBmpFile::~CBmpFile()
{
    FreePixels();
}

void CBmpFile::FreePixels()
{
    delete[] m_Pixels;
    m_Pixels = nullptr;
    m_PixelSize = 0;
}

void CBmpFile::SetPixels(const void* bytes, u64 size)
{
    FreePixels();
    if (size == 0)
        return;
    m_Pixels = new u8[size];
    std::memcpy(m_Pixels, bytes, size);
    m_PixelSize = size;
}

u16 CBmpFile::GetColourCount() const
{
    const BMINFOHEADER& header = Bitmap.bmiHeader;
    if (header.biBitCount < 9)
        return u16(header.biClrUsed ? header.biClrUsed : (1u << header.biBitCount));
    return u16(header.biClrUsed);
}

bool CBmpFile::Load(const char* path)
{
    CFile file(path);
    if (!file.IsOpen())
        return false;
    FreePixels();
    m_Name = path;

    u64 read = 0;
    // Headers from the file are used only when they were read whole.
    file.Read(&m_Type, sizeof(m_Type), 1, &read);
    if (read != sizeof(m_Type))
    {
        VD_LOG_ERROR("DEFAULT", "Can't read BITMAPFILEHEADER from : %s", path);
        return false;
    }
    file.Read(&m_FileHeader, sizeof(m_FileHeader), 1, &read);
    if (read != sizeof(m_FileHeader))
    {
        VD_LOG_ERROR("DEFAULT", "Can't read BITMAPFILEHEADER from : %s", path);
        return false;
    }
    if (m_Type != BMP_FILE_TYPE)
    {
        VD_LOG_ERROR("DEFAULT", "%s is not a bitmap file", path);
        return false;
    }
    file.Read(&Bitmap.bmiHeader, sizeof(Bitmap.bmiHeader), 1, &read);
    if (read != sizeof(Bitmap.bmiHeader))
    {
        VD_LOG_ERROR("DEFAULT", "Can't read BITMAPINFOHEADER from : %s", path);
        return false;
    }
    // The header size and the pixel range come from the file: both are checked before they are used.
    VD_ASSERT(Bitmap.bmiHeader.biSize == sizeof(BMINFOHEADER));
    if (Bitmap.bmiHeader.biSize != sizeof(BMINFOHEADER))
    {
        VD_LOG_ERROR("DEFAULT", "Can't read BITMAPINFOHEADER from : %s", path);
        return false;
    }
    const u32 colours = std::min<u32>(GetColourCount(), 256);
    if (colours != 0)
    {
        file.Read(Bitmap.bmiColors, sizeof(SBmpColour), colours, &read);
        if (read == 0)
        {
            VD_LOG_ERROR("DEFAULT", "Error in palettedata in file : %s", path);
            return false;
        }
    }
    if (Bitmap.bmiHeader.biCompression == 1)
    {
        VD_LOG_ERROR("DEFAULT", "BMP file '%s' is rle encoded, format not supported yet", path);
        return false;
    }
    const u64 file_size = file.GetSize();
    const u64 offset = m_FileHeader.m_PixelOffset;
    if (m_FileHeader.m_FileSize < offset || offset > file_size)
    {
        VD_LOG_ERROR("DEFAULT", "%s is not a bitmap file", path);
        return false;
    }
    file.SetPosition(offset);
    // The stated size may exceed the file: only what is there is read (a short read is accepted).
    const u64 size = std::min<u64>(m_FileHeader.m_FileSize - offset, file_size - offset);
    if (size > 0)
    {
        m_Pixels = new (std::nothrow) u8[size];
        if (!m_Pixels)
        {
            VD_LOG_ERROR("DEFAULT", "Out of memory while reading : %s", path);
            return false;
        }
        std::memset(m_Pixels, 0, size);
        m_PixelSize = size;
        file.Read(m_Pixels, 1, size, &read);
    }
    return true;
}

bool CBmpFile::Save(const char* path)
{
    m_Name = path;
    std::ostringstream bytes;
    COStreamStream stream(bytes);
    stream.WriteBytes(&m_Type, sizeof(m_Type));
    stream.WriteBytes(&m_FileHeader, sizeof(m_FileHeader));
    stream.WriteBytes(&Bitmap.bmiHeader, sizeof(Bitmap.bmiHeader));
    stream.WriteBytes(Bitmap.bmiColors, sizeof(SBmpColour) * std::min<u32>(GetColourCount(), 256));
    if (Bitmap.bmiHeader.biCompression != 1)
    {
        // The pixel bytes held are written even when the image-size field is 0 (allowed for
        // uncompressed images); a larger field never reads past the bytes held.
        const u64 stated = Bitmap.bmiHeader.biSizeImage;
        const u64 size = stated == 0 ? m_PixelSize : std::min<u64>(stated, m_PixelSize);
        stream.WriteBytes(m_Pixels, size);
    }
    const std::string data = bytes.str();
    return FileSave(path, data.data(), data.size()) == E_FILE_OK;
}
