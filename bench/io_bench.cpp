// Archive reads through the VFS beside a plain pread loop over the same ".arc" file, in the same
// iterations: 256 files of 64 KiB read whole, synchronously and through the asynchronous requests.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/benchreport.h"
#include "libs/corelibs/file/directory.h"
#include "libs/corelibs/file/path.h"
#include "libs/io/archivewriter.h"
#include "libs/io/vfs.h"

namespace
{
constexpr u32 FILES = 256;
constexpr u32 FILE_SIZE = 64 * 1024;

/// An archive of FILES files in a temporary folder, mounted in a VFS, and the plain file beside it.
class CArchiveSet
{
public:
    CArchiveSet()
    {
        char* temp = PathGetTempDirectory(AllocatorGetDefault());
        char name[512];
        DirectoryMakeTempName(name, sizeof(name), "vdiobench", temp);
        AllocatorFree(AllocatorGetDefault(), temp);
        m_Folder = name;
        DirectoryCreate(m_Folder.c_str());
        std::vector<std::vector<u8>> contents(FILES, std::vector<u8>(FILE_SIZE));
        std::vector<std::string> names(FILES);
        std::vector<SArchiveWriterFile> files(FILES);
        for (u32 i = 0; i < FILES; ++i)
        {
            for (u32 b = 0; b < FILE_SIZE; ++b)
                contents[i][b] = u8(i * 31 + b);
            names[i] = "data/file" + std::to_string(i) + ".bin";
            files[i] = {names[i].c_str(), contents[i].data(), FILE_SIZE, false};
            m_Offsets.push_back(u64(i) * FILE_SIZE);
        }
        m_Names = names;
        ArchiveWrite(m_Folder.c_str(), 0, files.data(), FILES, SArchiveWriterOptions());
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        VfsMount(m_Vfs, "archives", 0, E_VFS_PROVIDER_ARCHIVE, E_VFS_MOUNT_KEY_PATH, m_Folder.c_str(), E_VFS_MOUNT_KEY_END);
        m_Fd = open((m_Folder + "/game0.arc").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~CArchiveSet()
    {
        close(m_Fd);
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
        DirectoryRemoveTree(m_Folder.c_str());
    }
    std::string m_Folder;
    std::vector<std::string> m_Names;
    std::vector<u64> m_Offsets;
    SVfs* m_Vfs = nullptr;
    int m_Fd = -1;
};

void PreadAll(const CArchiveSet& set, u8* buffer)
{
    for (u32 i = 0; i < FILES; ++i)
        if (pread(set.m_Fd, buffer, FILE_SIZE, off_t(set.m_Offsets[i])) != ssize_t(FILE_SIZE))
            std::abort();
}

void BM_VfsRead(benchmark::State& state)
{
    CArchiveSet set;
    std::vector<u8> a(FILE_SIZE);
    std::vector<u8> b(FILE_SIZE);
    RunPaired(
        state,
        [&] {
            for (u32 i = 0; i < FILES; ++i)
            {
                u64 bytes = 0;
                if (VfsReadFile(set.m_Vfs, set.m_Names[i].c_str(), 0, a.data(), FILE_SIZE, &bytes) != E_VFS_ERROR_OK ||
                    bytes != FILE_SIZE)
                    std::abort();
            }
        },
        [&] { PreadAll(set, b.data()); });
    state.SetBytesProcessed(i64(state.iterations()) * FILES * FILE_SIZE);
}

void BM_VfsReadAsync(benchmark::State& state)
{
    CArchiveSet set;
    std::vector<std::vector<u8>> buffers(FILES, std::vector<u8>(FILE_SIZE));
    std::vector<u8> b(FILE_SIZE);
    std::vector<u32> ids(FILES);
    RunPaired(
        state,
        [&] {
            // Up to 128 requests in flight, as the streamer keeps them.
            u32 next = 0;
            u32 done = 0;
            while (done < FILES)
            {
                while (next < FILES && next - done < VFS_ASYNC_REQUEST_COUNT_MAX &&
                       VfsReadFileAsync(set.m_Vfs, set.m_Names[next].c_str(), 0, buffers[next].data(), FILE_SIZE,
                                        &ids[next]) == E_VFS_ERROR_OK)
                    ++next;
                u64 bytes = 0;
                if (VfsWaitForAsyncRequest(set.m_Vfs, ids[done], &bytes) != E_VFS_ERROR_OK || bytes != FILE_SIZE)
                    std::abort();
                ++done;
            }
        },
        [&] { PreadAll(set, b.data()); });
    state.SetBytesProcessed(i64(state.iterations()) * FILES * FILE_SIZE);
}
} // namespace

BENCHMARK(BM_VfsRead)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VfsReadAsync)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!BenchInitialize(&argc, argv))
        return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\nArchive reads (own time over a pread loop on the same file in the same iterations; median):\n");
    PrintTarget("VfsReadFile over pread", reporter.Ratio("BM_VfsRead"), 1.2, true);
    PrintTarget("VfsReadFileAsync (128 in flight) over pread", reporter.Ratio("BM_VfsReadAsync"), 1.2, true);
    return 0;
}
