// Bitmap files: loading 24-bit and palette bitmaps, refusing bad files, and save/load round trips;
// bit arrays: slots, words, fill and streaming.
#include "components/base/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "components/base/bitarray.h"
#include "components/filesystem/file.h"
#include "libs/testsupport/basetestsupport.h"
#include "components/events/tests/basetestutil.h"
#include "engine/property/stream.h"
#include "libs/testsupport/logcapture.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
// Builds the bytes of a bitmap file.
std::string MakeBitmap(u16 bits, u32 colours_used, u32 palette_entries, const std::string& pixels,
                       u32 compression = 0, u32 image_size = ~0u, const char* type = "BM")
{
    const u32 offset = 14 + 40 + palette_entries * 4;
    std::string data(type, 2);
    SBmpFileHeaderRest rest = {u32(offset + pixels.size()), 0, 0, offset};
    data.append(reinterpret_cast<const char*>(&rest), sizeof(rest));
    BMINFOHEADER info = {};
    info.biSize = 40;
    info.biWidth = 2;
    info.biHeight = 2;
    info.biPlanes = 1;
    info.biBitCount = bits;
    info.biCompression = compression;
    info.biSizeImage = image_size == ~0u ? u32(pixels.size()) : image_size;
    info.biClrUsed = colours_used;
    data.append(reinterpret_cast<const char*>(&info), sizeof(info));
    for (u32 i = 0; i < palette_entries; ++i)
    {
        const u8 entry[4] = {u8(i), u8(i + 1), u8(i + 2), 0};
        data.append(reinterpret_cast<const char*>(entry), 4);
    }
    return data + pixels;
}

class BitmapTest : public ::testing::Test
{
protected:
    CScratchVfs m_Scratch;
    CBaseTestFolder& m_Folder = m_Scratch.m_Folder;
    CLogCapture m_Log;
};
} // namespace

TEST_F(BitmapTest, TwentyFourBitBitmapHasNoColourTable)
{
    const std::string pixels(16, '\x7f');
    m_Folder.Write("rgb.bmp", MakeBitmap(24, 0, 0, pixels));
    CBmpFile bitmap;
    EXPECT_EQ(bitmap.GetName(), "Unknown");
    ASSERT_TRUE(bitmap.Load("rgb.bmp"));
    EXPECT_EQ(bitmap.GetName(), "rgb.bmp");
    EXPECT_EQ(bitmap.GetColourCount(), 0);
    ASSERT_EQ(bitmap.GetPixelSize(), pixels.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bitmap.GetPixels()), pixels.size()), pixels);
}

TEST_F(BitmapTest, PaletteSizeFollowsColoursUsed)
{
    struct SCase
    {
        u16 m_Bits;
        u32 m_ColoursUsed;
        u16 m_Expected;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {8, 0, 256, "8 bits without a count use the full table"},
        {8, 16, 16, "the colours-used field wins"},
        {4, 0, 16, "4 bits give 16 entries"},
        {1, 0, 2, "1 bit gives 2 entries"},
        {32, 0, 0, "true colour has no table"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Folder.Write("p.bmp", MakeBitmap(c.m_Bits, c.m_ColoursUsed, c.m_Expected, std::string(8, '\x01')));
        CBmpFile bitmap;
        ASSERT_TRUE(bitmap.Load("p.bmp"));
        EXPECT_EQ(bitmap.GetColourCount(), c.m_Expected);
        if (c.m_Expected > 0)
        {
            EXPECT_EQ(bitmap.Bitmap.bmiColors[c.m_Expected - 1].m_Blue, u8(c.m_Expected - 1));
        }
        EXPECT_EQ(bitmap.GetPixelSize(), 8u);
    }
}

TEST_F(BitmapTest, BadFilesAreRefusedWithTheirMessage)
{
    struct SCase
    {
        std::string m_Bytes;
        const char* m_Message;
        const char* m_pWhy;
    };
    std::string bad_header = MakeBitmap(24, 0, 0, "abcd");
    bad_header[14] = 12; // info-header size
    std::string bad_offset = MakeBitmap(24, 0, 0, "abcd");
    const u32 far = 100000;
    std::memcpy(&bad_offset[10], &far, 4);
    const SCase cases[] = {
        {MakeBitmap(24, 0, 0, "abcd", 0, ~0u, "PN"), "bad.bmp is not a bitmap file", "type is not BM"},
        {MakeBitmap(8, 0, 256, "abcd", 1), "BMP file 'bad.bmp' is rle encoded, format not supported yet", "RLE"},
        {std::string("B"), "Can't read BITMAPFILEHEADER from : bad.bmp", "too short for the type"},
        {MakeBitmap(24, 0, 0, "").substr(0, 20), "Can't read BITMAPINFOHEADER from : bad.bmp", "no info header"},
        {bad_header, "Can't read BITMAPINFOHEADER from : bad.bmp", "info header size from the file is wrong"},
        {bad_offset, "bad.bmp is not a bitmap file", "pixel offset beyond the file"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        m_Log.Clear();
        m_Folder.Write("bad.bmp", c.m_Bytes);
        CBmpFile bitmap;
        CAssertRecorder recorder;
        EXPECT_FALSE(bitmap.Load("bad.bmp"));
#if VD_LOG_ENABLED
        EXPECT_TRUE(m_Log.Saw(c.m_Message));
#endif
    }
}

TEST_F(BitmapTest, MissingFileFailsWithoutMessage)
{
    CBmpFile bitmap;
    EXPECT_FALSE(bitmap.Load("nothing.bmp"));
    // The file layer reports the missing file on its own channel; the bitmap reader adds nothing.
    for (const CLogCapture::SLine& line : m_Log.Lines())
        EXPECT_NE(line.m_Channel, "DEFAULT") << line.m_Message;
}

TEST_F(BitmapTest, SaveAndLoadKeepEveryPixel)
{
    std::string pixels;
    for (int i = 0; i < 48; ++i)
        pixels.push_back(char(i * 5));
    struct SCase
    {
        u16 m_Bits;
        u32 m_Palette;
        u32 m_ImageSize;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {24, 0, u32(48), "image size stated"},
        {24, 0, 0, "image size 0 is allowed for uncompressed images: the pixels are still written"},
        {8, 256, u32(48), "palette kept"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        const std::string original = MakeBitmap(c.m_Bits, 0, c.m_Palette, pixels, 0, c.m_ImageSize);
        m_Folder.Write("in.bmp", original);
        CBmpFile bitmap;
        ASSERT_TRUE(bitmap.Load("in.bmp"));
        ASSERT_TRUE(bitmap.Save(m_Folder.Join("out.bmp").c_str()));
        void* saved = nullptr;
        u64 saved_size = 0;
        ASSERT_EQ(FileLoad(m_Folder.Join("out.bmp").c_str(), AllocatorGetDefault(), &saved, &saved_size), E_FILE_OK);
        EXPECT_EQ(std::string(static_cast<const char*>(saved), saved_size), original);
        AllocatorFree(AllocatorGetDefault(), saved);
        CBmpFile again;
        ASSERT_TRUE(again.Load("out.bmp"));
        ASSERT_EQ(again.GetPixelSize(), pixels.size());
        EXPECT_EQ(std::memcmp(again.GetPixels(), pixels.data(), pixels.size()), 0);
        EXPECT_EQ(std::memcmp(&again.Bitmap, &bitmap.Bitmap, sizeof(bitmap.Bitmap)), 0);
    }
}

// ---- Bit arrays ----

TEST(BitArray, SlotsAndWords)
{
    CBitArray bits(33, 1);
    EXPECT_EQ(bits.GetWordCount(), 2u);
    EXPECT_EQ(bits.GetWords()[0], 0u) << "new words are cleared";
    EXPECT_EQ(bits.GetWords()[1], 0u);
    bits.Set(32, 1);
    EXPECT_EQ(bits.GetWords()[1], 1u);
    EXPECT_EQ(bits.Get(32), 1u);

    CBitArray pairs(3, 2);
    EXPECT_EQ(pairs.EntryWidth, 1u);
    EXPECT_EQ(pairs.EntryMask, 3u);
    pairs.Set(0, 1);
    pairs.Set(4, 2);
    pairs.Set(2, 3);
    EXPECT_EQ(pairs.Get(0), 1u);
    EXPECT_EQ(pairs.Get(2), 3u);
    EXPECT_EQ(pairs.Get(4), 2u);
    pairs.Set(2, 0);
    EXPECT_EQ(pairs.Get(2), 0u);
    EXPECT_EQ(pairs.Get(0), 1u);

    // Width 4: values up to 15 in 8-bit slots.
    CBitArray nibbles(8, 4);
    EXPECT_EQ(nibbles.GetWordCount(), 3u);
    nibbles.Set(7 << 3, 15);
    EXPECT_EQ(nibbles.Get(7 << 3), 15u);
    EXPECT_EQ(nibbles.GetWords()[1], 15u << 24);
}

TEST(BitArray, OutOfRangeAccessIsRefused)
{
    CBitArray bits(4, 2);
    CAssertRecorder recorder;
    bits.Set(8, 1);
    bits.Set(-2, 1);
    bits.Set(2, 4);
    EXPECT_EQ(bits.Get(8), 0u);
    EXPECT_EQ(bits.GetWords()[0], 0u);
#if VD_ASSERTS_ENABLED
    EXPECT_TRUE(recorder.Saw("index >= 0 && index < (NumOfEntries << EntryWidth)"));
    EXPECT_TRUE(recorder.Saw("value <= EntryMask"));
#endif
}

TEST(BitArray, FillCopyAndResize)
{
    CBitArray bits(33, 1);
    bits.Fill(true);
    EXPECT_EQ(bits.GetWords()[0], 0xFFFFFFFFu);
    EXPECT_EQ(bits.GetWords()[1], 0xFFFFFFFFu);
    CBitArray copy(bits);
    EXPECT_EQ(copy.GetWords()[1], 0xFFFFFFFFu);
    copy = copy;
    EXPECT_EQ(copy.GetWords()[0], 0xFFFFFFFFu);
    bits.Fill(false);
    EXPECT_EQ(copy.Get(5), 1u) << "the copy owns its words";
    copy.Resize(100);
    EXPECT_EQ(copy.NumOfEntries, 100u);
    EXPECT_EQ(copy.GetWordCount(), 4u);
    EXPECT_EQ(copy.Get(99), 0u);
}

TEST(BitArray, StreamRoundTripAndCorruptCount)
{
    CBitArray bits(40, 4);
    for (u32 i = 0; i < 40; ++i)
        bits.Set(i32(i << bits.EntryWidth), i % 16);
    std::ostringstream out;
    COStreamStream writer(out);
    bits.Serialize(writer);
    const std::string data = out.str();
    EXPECT_EQ(data.size(), 4u + bits.GetWordCount() * 4u);

    CRamStream reader(data.data(), data.size());
    CBitArray restored(reader, 4);
    EXPECT_EQ(restored.NumOfEntries, 40u);
    for (u32 i = 0; i < 40; ++i)
        EXPECT_EQ(restored.Get(i32(i << restored.EntryWidth)), i % 16);

    // A count that claims more words than the stream holds leaves the array empty.
    std::string corrupt = data;
    const u32 huge = 0x01000000;
    std::memcpy(&corrupt[0], &huge, 4);
    CLogCapture log;
    CRamStream bad(corrupt.data(), corrupt.size());
    CBitArray refused(4);
    EXPECT_FALSE(refused.Deserialize(bad));
    EXPECT_EQ(refused.NumOfEntries, 0u);
#if VD_LOG_ENABLED
    EXPECT_TRUE(log.Saw("Bit array"));
#endif
}
