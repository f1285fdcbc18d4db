// libFuzzer target for archives: the input's ".tab" image parsed on its own (both layouts, under the local
// and the HTTP header rules), then written
// with its ".arc" data as "game0" into a scratch folder and mounted through the plain or the compressed
// archive provider; each stored name is sized, described and read whole, in pieces and at block offsets.
// Reads go into buffers of exactly the asked size, so a provider that writes past one is seen.
#include <memory>

#include "fuzz/archive_fuzz_format.h"
#include "fuzz/fuzzsupport.h"
#include "libs/io/archiveset.h"
#include "libs/io/vfs.h"

namespace
{
void Read(SVfs* vfs, const char* name, u64 offset, u64 size)
{
    std::unique_ptr<u8[]> buffer(new u8[size]);
    u64 bytes = 0;
    if (VfsReadFile(vfs, name, offset, buffer.get(), size, &bytes) == E_VFS_ERROR_OK)
        FuzzCheck(bytes <= size);
}

void ParseAlone(const SFuzzArchiveInput& input)
{
    SFuzzAlignedCopy table(input.m_Table, input.m_TableSize);
    for (const SArchiveTableRules* rules : {&ARCHIVE_TABLE_RULES_LOCAL, &ARCHIVE_TABLE_RULES_HTTP})
    {
        for (bool compressed : {false, true})
        {
            SVfsArchive* archive = new SVfsArchive();
            archive->m_Entries.SetAllocator(AllocatorGetDefault());
            archive->m_BlockTables.SetAllocator(AllocatorGetDefault());
            archive->m_Blocks.SetAllocator(AllocatorGetDefault());
            if (ArchiveParseTable(archive, table.Data(), input.m_TableSize, compressed, *rules, "fuzz.tab"))
            {
                for (u64 i = 1; i < archive->m_Entries.GetSize(); ++i)
                    FuzzCheck(archive->m_Entries[i - 1].m_Hash <= archive->m_Entries[i].m_Hash);
                for (const SArchiveBlockTable& blocks : archive->m_BlockTables)
                    FuzzCheck(u64(blocks.m_First) + blocks.m_Count <= archive->m_Blocks.GetSize());
            }
            delete archive;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    FuzzQuietLog();
    SFuzzArchiveInput input;
    if (!FuzzArchiveSplit(data, size, &input))
        return 0;
    ParseAlone(input);

    static CFuzzScratchFolder folder;
    static SVfs* vfs = [] {
        SVfsCreateParams params = {0, 5};
        return VfsCreate(&params);
    }();
    if (!vfs || !FuzzWriteSeed(folder.Join("game0.tab"), input.m_Table, input.m_TableSize) ||
        !FuzzWriteSeed(folder.Join("game0.arc"), input.m_Data, input.m_DataSize))
        return 0;
    const bool compressed = input.m_Flags & FUZZ_ARCHIVE_COMPRESSED;
    if (VfsMount(vfs, "fuzz", 0, compressed ? E_VFS_PROVIDER_COMPRESSED_ARCHIVE : E_VFS_PROVIDER_ARCHIVE,
                 E_VFS_MOUNT_KEY_PATH, folder.Path().c_str(), E_VFS_MOUNT_KEY_END) != E_VFS_ERROR_OK)
        return 0;
    size_t count = 0;
    const char* const* names = FuzzArchiveNames(&count);
    for (size_t n = 0; n < count; ++n)
    {
        const char* name = names[n];
        u64 file_size = 0;
        SVfsFileInfo info;
        VfsGetFileInfo(vfs, name, &info);
        if (VfsGetFileSize(vfs, name, &file_size) != E_VFS_ERROR_OK)
            continue;
        // The size comes from the table: reads are capped so that a large claim costs nothing.
        const u64 whole = file_size < 1024 * 1024 ? file_size + 1 : 1024 * 1024;
        Read(vfs, name, 0, whole);
        Read(vfs, name, 0, 1 + whole / 3);
        for (u64 offset : {u64(1), u64(256), u64(512), file_size / 2, file_size, file_size + 1})
            Read(vfs, name, offset, 300);
    }
    VfsUnmount(vfs, "fuzz");
    return 0;
}
