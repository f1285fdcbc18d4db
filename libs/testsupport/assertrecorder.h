// Test helper: records failed asserts instead of breaking, for tests that expect a check to fail.
#pragma once

#include <string>
#include <vector>

#include "libs/corelibs/base/assert.h"

struct SRecordedAssert
{
    std::string m_File;
    u32 m_Line;
    std::string m_Expression;
    std::string m_Message;
    bool m_HasMessage;
};

/// While alive, every failed assert in the process is recorded here (and never breaks). Nesting is
/// allowed: the innermost recorder receives the reports.
class CAssertRecorder
{
public:
    CAssertRecorder();
    ~CAssertRecorder();
    CAssertRecorder(const CAssertRecorder&) = delete;
    CAssertRecorder& operator=(const CAssertRecorder&) = delete;

    const std::vector<SRecordedAssert>& Asserts() const { return m_Asserts; }
    size_t Count() const { return m_Asserts.size(); }
    /// True when some recorded expression contains the text.
    bool Saw(const char* expression_part) const;
    void Clear() { m_Asserts.clear(); }

private:
    static bool Handler(const char* file, u32 line, const char* expression, const char* message);
    std::vector<SRecordedAssert> m_Asserts;
    AssertHandler m_Previous;
    CAssertRecorder* m_Outer;
};
