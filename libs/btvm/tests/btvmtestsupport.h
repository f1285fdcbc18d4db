// Test helper: a verified, relocated program of a writer, its instance memory and a recording action
// callback.
#pragma once

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "libs/btvm/btvmverify.h"
#include "tools/btasm/btcwriter.h"

struct SBtActionCall
{
    u32 m_Id;
    u32 m_Mode;
    void* m_State;
    void* m_Arguments;
};

class CBtProgramFixture
{
public:
    /// Builds, verifies (expecting success) and relocates the writer's file.
    bool Load(const CBtcWriter& writer)
    {
        const std::vector<u8> file = writer.Build();
        m_File.assign(file.size() / 8 + 2, 0);
        memcpy(m_File.data(), file.data(), file.size());
        SBtVmVerifyReport report;
        if (BtVmVerifyFile(Bytes(), u32(file.size()), BT_VM_INSTANCE_MEMORY, &report) != E_BTVM_VERIFY_OK)
        {
            ADD_FAILURE() << BtVmVerifyResultText(report.m_Result) << " at " << report.m_FileOffset;
            return false;
        }
        m_Image = Bytes() + CBtcWriter::ImageOffset(file);
        BtVmRelocate(m_Image);
        m_Context.m_Image = m_Image;
        m_Context.m_Memory = m_Memory;
        m_Context.m_CallbackData = this;
        m_Context.m_ActionCallback = &Action;
        m_Context.m_Limits = report.m_Limits;
        return true;
    }

    u32 Run() { return BtVmRun(&m_Context); }
    u8* Bytes() { return reinterpret_cast<u8*>(m_File.data()); }

    u32 Word(u32 offset) const
    {
        u32 value;
        memcpy(&value, m_Memory + offset, 4);
        return value;
    }
    void SetWord(u32 offset, u32 value) { memcpy(m_Memory + offset, &value, 4); }

    static u32 Action(u32 id, u32 mode, void* state, void* arguments, void* data)
    {
        CBtProgramFixture* self = static_cast<CBtProgramFixture*>(data);
        self->m_Calls.push_back({id, mode, state, arguments});
        return self->m_ActionResult;
    }

    std::vector<u64> m_File;
    u8* m_Image = nullptr;
    alignas(16) u8 m_Memory[BT_VM_INSTANCE_MEMORY] = {};
    SBtVmContext m_Context;
    std::vector<SBtActionCall> m_Calls;
    u32 m_ActionResult = 1;
};
