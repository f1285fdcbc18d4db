// The gtest main shared by every test executable. A failed assert outside a CAssertRecorder fails
// the running test instead of breaking into a debugger.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>

#include "libs/testsupport/assertrecorder.h"

namespace
{
std::mutex g_RecorderMutex;
CAssertRecorder* g_Recorder = nullptr;

bool UnexpectedAssertHandler(const char* file, u32 line, const char* expression, const char* message)
{
    ADD_FAILURE_AT(file, int(line)) << "assert failed: " << expression << (message ? ", " : "")
                                    << (message ? message : "");
    return false;
}
} // namespace

CAssertRecorder::CAssertRecorder()
{
    std::lock_guard<std::mutex> lock(g_RecorderMutex);
    m_Outer = g_Recorder;
    g_Recorder = this;
    m_Previous = AssertSetHandler(&CAssertRecorder::Handler);
}

CAssertRecorder::~CAssertRecorder()
{
    std::lock_guard<std::mutex> lock(g_RecorderMutex);
    g_Recorder = m_Outer;
    AssertSetHandler(m_Previous);
}

bool CAssertRecorder::Saw(const char* expression_part) const
{
    for (const SRecordedAssert& a : m_Asserts)
        if (a.m_Expression.find(expression_part) != std::string::npos)
            return true;
    return false;
}

bool CAssertRecorder::Handler(const char* file, u32 line, const char* expression, const char* message)
{
    std::lock_guard<std::mutex> lock(g_RecorderMutex);
    if (g_Recorder)
        g_Recorder->m_Asserts.push_back(
            {file ? file : "", line, expression ? expression : "", message ? message : "", message != nullptr});
    return false;
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    AssertSetHandler(&UnexpectedAssertHandler);
    return RUN_ALL_TESTS();
}
