// Test fixture: a context with the all-kinds library, and helpers that write and read images.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "libs/tdf/tdfhashlookup.h"
#include "libs/tdf/tdfinternal.h"
#include "libs/tdf/tdfread.h"
#include "libs/tdf/tdfwrite.h"
#include "libs/tdf/tests/tdftestlibrary.h"
#include "libs/testsupport/assertrecorder.h"

struct STdfImageFixture : ::testing::Test
{
    STdfContext* m_Ctx = TdfContextCreateDefault();
    std::vector<u8> m_Library = BuildTestLibrary(AllKindsLibrary());

    STdfImageFixture()
    {
        EXPECT_EQ(TdfContextReadTypeLibraryEx(m_Ctx, m_Library.data(), m_Library.size(), 3), E_TDF_ERROR_OK);
    }
    ~STdfImageFixture() override { TdfContextDestroy(m_Ctx); }

    /// Measures then writes; the image (empty on failure, with the code in *out_error).
    std::vector<u8> Write(std::vector<const char*> names, std::vector<u32> hashes, std::vector<const void*> values,
                          u32 endian = 1, STdfHashLookup* lookup = nullptr, ETdfError* out_error = nullptr)
    {
        STdfWriteDesc desc;
        TdfWriteDescInit(&desc, names.data(), hashes.data(), values.data(), u32(names.size()), endian);
        desc.m_HashLookup = lookup;
        u64 size = 0;
        ETdfError err = TdfContextGetWriteSize(m_Ctx, desc, &size);
        std::vector<u8> image;
        if (err == E_TDF_ERROR_OK)
        {
            image.assign(size, 0xCD);
            desc.m_Data = image.data();
            desc.m_DataSize = size;
            err = TdfContextWriteInstances(m_Ctx, desc);
        }
        if (out_error)
            *out_error = err;
        else
            EXPECT_EQ(err, E_TDF_ERROR_OK) << TdfGetErrorName(err);
        if (err != E_TDF_ERROR_OK)
            image.clear();
        return image;
    }

    /// An allocated read of the named instance; null on failure (code in *out_error).
    void* Read(const std::vector<u8>& image, const char* name, u32 type_hash, ETdfError* out_error = nullptr,
               STdfHashLookup* lookup = nullptr)
    {
        STdfReadParams params;
        TdfReadParamsInit(&params, image.data(), image.size(), HashString(name), type_hash);
        params.m_HashLookup = lookup;
        STdfReadResult result{nullptr, 0};
        ETdfError err = TdfContextReadInstance(m_Ctx, &params, &result);
        if (out_error)
            *out_error = err;
        else
            EXPECT_EQ(err, E_TDF_ERROR_OK) << TdfGetErrorName(err);
        if (err == E_TDF_ERROR_OK)
        {
            EXPECT_EQ(result.m_TypeHash, type_hash);
        }
        return err == E_TDF_ERROR_OK ? result.m_Instance : nullptr;
    }

    static STdfHeader Header(const std::vector<u8>& image)
    {
        STdfHeader header;
        bool swap = false;
        EXPECT_EQ(TdfReadHeader(image.data(), image.size(), &header, &swap), E_TDF_ERROR_OK);
        return header;
    }
    /// {payload offset, payload size} of instance i.
    static std::pair<u32, u32> Payload(const std::vector<u8>& image, u32 i = 0)
    {
        const STdfHeader h = Header(image);
        const u8* record = image.data() + h.m_InstanceOffset + 24 * i;
        return {TdfLoad32(record + 8), TdfLoad32(record + 12)};
    }
};
