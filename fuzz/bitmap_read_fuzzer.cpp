// libFuzzer target for the bitmap reader: the input as a ".bmp" file read through the file system; an
// accepted image is written back and read again, and its pixels must lie inside what the file held.
#include "components/base/bitmap.h"
#include "fuzz/fuzzfilesystem.h"

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    static CFuzzFileSystem files;
    if (!files.Write("in.bmp", data, size))
        return 0;
    CBmpFile image;
    if (!image.Load("in.bmp"))
        return 0;
    FuzzCheck(image.GetPixelSize() <= size);
    FuzzCheck((image.GetPixelSize() == 0) == (image.GetPixels() == nullptr));
    volatile u32 sink = image.GetColourCount();
    for (u64 i = 0; i < image.GetPixelSize(); i += 97)
        sink = sink + image.GetPixels()[i];
    if (!image.Save(files.Folder().Join("out.bmp").c_str()))
        return 0;
    CBmpFile again;
    again.Load("out.bmp");
    return 0;
}
