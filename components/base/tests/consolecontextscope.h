// A console library context for tests, on a free loopback port, installed as the process-wide context
// while the scope lives.
#pragma once

#include <gtest/gtest.h>

#include "components/base/consoleregistry.h"
#include "libs/console/console.h"
#include "libs/corelibs/base/allocator.h"

class CConsoleContextScope
{
public:
    explicit CConsoleContextScope(u32 max_variables = 32, u32 max_string_length = 64)
    {
        SConsoleCreateContext params;
        params.m_Allocator = AllocatorGetDefault();
        params.m_MaxNumVariables = max_variables;
        params.m_MaxStringLength = max_string_length;
        params.m_Port = 0;
        params.m_InternalBufferSize = 4096;
        EXPECT_EQ(ConsoleCreate(params, &m_Context), E_CONSOLE_RESULT_OK);
        g_ConsoleContext = m_Context;
    }
    ~CConsoleContextScope()
    {
        if (g_ConsoleContext == m_Context)
            g_ConsoleContext = nullptr;
        if (m_Context)
        {
            EXPECT_EQ(ConsoleDestroy(m_Context), E_CONSOLE_RESULT_OK);
        }
    }
    CConsoleContextScope(const CConsoleContextScope&) = delete;
    CConsoleContextScope& operator=(const CConsoleContextScope&) = delete;

    SConsoleContext* Get() const { return m_Context; }

private:
    SConsoleContext* m_Context = nullptr;
};
