// Writes a seed corpus for the VFS HTTP fuzzer: the answers of a well-behaved server to what the providers
// ask, with an archive table from the archive writer, files sent in pieces (one body started again),
// a size cache of the names' hashes, a range the server cannot satisfy and a missing file.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "fuzz/vfshttp_fuzz_script.h"
#include "libs/corelibs/base/hash.h"
#include "libs/io/archivewriter.h"

namespace
{
const std::string A_TEXT = "served text for a";
const std::string B_DATA(300, 'b');

/// The answers to the two reads the target makes of a file (whole, then a quarter from the middle).
void ReadAnswers(SFuzzHttpScript* script, const std::string& content, bool ranged)
{
    if (ranged)
        script->Header(true);
    script->Body(FUZZ_HTTP_OK, content.data(), content.size(), 7, true);
    const size_t middle = content.size() / 2, quarter = 1 + content.size() / 4;
    if (ranged)
        script->Header(true);
    script->Body(FUZZ_HTTP_OK, content.data() + middle, std::min(quarter, content.size() - middle), 64);
}

std::vector<u8> ArchiveTable()
{
    CFuzzScratchFolder folder;
    size_t count = 0;
    const char* const* names = FuzzHttpNames(&count);
    const SArchiveWriterFile files[] = {{names[0], A_TEXT.data(), u32(A_TEXT.size()), false},
                                        {names[1], B_DATA.data(), u32(B_DATA.size()), false}};
    if (!ArchiveWrite(folder.Path().c_str(), 0, files, 2, SArchiveWriterOptions()))
        return {};
    return FuzzLoadFile(folder.Join("game0.tab"));
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    FuzzQuietLog();
    const std::string dir = argv[1];

    SFuzzHttpScript archive(FUZZ_HTTP_MODE_ARCHIVE);
    const std::vector<u8> table = ArchiveTable();
    archive.Connection(true);
    archive.Size(FUZZ_HTTP_OK, u32(table.size()));
    archive.Body(FUZZ_HTTP_OK, table.data(), table.size(), 40);
    archive.Size(FUZZ_HTTP_NOT_FOUND, 0); // no second table
    ReadAnswers(&archive, A_TEXT, false);
    ReadAnswers(&archive, B_DATA, false);

    SFuzzHttpScript files(FUZZ_HTTP_MODE_FILES);
    files.Connection(true);
    files.Size(FUZZ_HTTP_OK, u32(A_TEXT.size()));
    ReadAnswers(&files, A_TEXT, true);
    files.Size(FUZZ_HTTP_OK, u32(B_DATA.size()));
    files.Header(true);
    files.Body(FUZZ_HTTP_RANGE_NOT_SATISFIABLE, nullptr, 0, 1);
    files.Header(true);
    files.Body(FUZZ_HTTP_OK, B_DATA.data(), 76, 76);
    files.Size(FUZZ_HTTP_NOT_FOUND, 0);

    SFuzzHttpScript cached(FUZZ_HTTP_MODE_FILES_WITH_SIZE_CACHE);
    size_t count = 0;
    const char* const* names = FuzzHttpNames(&count);
    const u32 sizes[] = {HashString(names[0]), u32(A_TEXT.size()), HashString(names[1]), u32(B_DATA.size())};
    cached.Connection(true);
    cached.Size(FUZZ_HTTP_OK, sizeof(sizes));
    cached.Header(true);
    cached.Body(FUZZ_HTTP_OK, sizes, sizeof(sizes), 5);
    ReadAnswers(&cached, A_TEXT, true);
    ReadAnswers(&cached, B_DATA, true);

    bool ok = !table.empty();
    ok &= FuzzWriteSeed(dir + "/archive", archive.m_Bytes);
    ok &= FuzzWriteSeed(dir + "/files", files.m_Bytes);
    ok &= FuzzWriteSeed(dir + "/cached", cached.m_Bytes);
    return ok ? 0 : 1;
}
