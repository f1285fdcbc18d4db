// btasm: assembles the text form of a behaviour-tree program into a ".btc" file, or (-d) verifies a
// ".btc" file and lists it. Exits non-zero when the input cannot be read, assembled or verified.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "libs/btvm/btvmverify.h"
#include "tools/btasm/btcwriter.h"

namespace
{
void PrintLine(const char* line, void*)
{
    printf("%s\n", line);
}

bool ReadAll(const char* path, std::string* out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "-d")
    {
        std::string bytes;
        if (!ReadAll(argv[2], &bytes))
        {
            fprintf(stderr, "btasm: cannot read %s\n", argv[2]);
            return 1;
        }
        SBtVmVerifyReport report;
        if (bytes.size() > 0xFFFFFFFFu ||
            BtVmVerifyFile(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()), BT_VM_INSTANCE_MEMORY,
                           &report) != E_BTVM_VERIFY_OK)
        {
            fprintf(stderr, "btasm: %s: %s at byte %u\n", argv[2], BtVmVerifyResultText(report.m_Result),
                    report.m_FileOffset);
            return 1;
        }
        u32 image_offset = 0;
        memcpy(&image_offset, bytes.data() + 4, 4);
        BtVmDisassemble(reinterpret_cast<const u8*>(bytes.data()) + image_offset, report.m_Limits, &PrintLine,
                        nullptr);
        return 0;
    }
    if (argc != 3)
    {
        fprintf(stderr, "usage: btasm SOURCE.bta OUTPUT.btc | btasm -d FILE.btc\n");
        return 2;
    }
    std::string text, error;
    if (!ReadAll(argv[1], &text))
    {
        fprintf(stderr, "btasm: cannot read %s\n", argv[1]);
        return 1;
    }
    CBtcWriter writer;
    if (!BtcAssemble(text, &writer, &error))
    {
        fprintf(stderr, "btasm: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    const std::vector<u8> file = writer.Build();
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    if (!out.good())
    {
        fprintf(stderr, "btasm: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
