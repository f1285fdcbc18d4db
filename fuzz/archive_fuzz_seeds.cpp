// Writes a seed corpus for the archive fuzzer with the archive writer: plain and compressed archives of
// version 2 (a compressed file with a block point every 256 bytes, a stored one, an empty one), a
// byte-swapped version-1 archive, each table joined with its data.
#include <string>
#include <vector>

#include "fuzz/archive_fuzz_format.h"
#include "fuzz/fuzzsupport.h"
#include "libs/io/archivewriter.h"

namespace
{
bool WriteSeed(const std::string& dir, const std::string& name, u8 flags, const SArchiveWriterOptions& options)
{
    CFuzzScratchFolder folder;
    std::vector<u8> big(1500);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = u8((i / 7) ^ (i % 3));
    const std::string text = "archived text";
    const std::vector<u8> raw(40, 0x5A);
    size_t count = 0;
    const char* const* names = FuzzArchiveNames(&count);
    const SArchiveWriterFile files[] = {
        {names[0], text.data(), u32(text.size()), false}, {names[1], big.data(), u32(big.size()), true},
        {names[2], raw.data(), u32(raw.size()), false},   {names[3], nullptr, 0, false},
        {names[4], big.data(), 300, true},
    };
    if (!ArchiveWrite(folder.Path().c_str(), 0, files, u32(sizeof(files) / sizeof(files[0])), options))
        return false;
    const std::vector<u8> table = FuzzLoadFile(folder.Join("game0.tab"));
    const std::vector<u8> data = FuzzLoadFile(folder.Join("game0.arc"));
    return !table.empty() && FuzzWriteSeed(dir + "/" + name, FuzzArchiveJoin(flags, table, data));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FuzzQuietLog();
    const std::string dir = argv[1];
    SArchiveWriterOptions plain;
    SArchiveWriterOptions compressed;
    compressed.m_Compressed = true;
    compressed.m_BlockSize = 256;
    compressed.m_Alignment = 16;
    SArchiveWriterOptions old;
    old.m_Version = 1;
    old.m_ByteSwapped = true;
    bool ok = WriteSeed(dir, "plain", 0, plain);
    ok &= WriteSeed(dir, "compressed", FUZZ_ARCHIVE_COMPRESSED, compressed);
    ok &= WriteSeed(dir, "version1", FUZZ_ARCHIVE_VERSION_1, old);
    return ok ? 0 : 1;
}
