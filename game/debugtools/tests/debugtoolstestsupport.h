// Test helpers of the developer tools: a scratch folder served by a VFS, a console installed for one
// test, and a capture of the pixel-positioned screen texts.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/base/consoleregistry.h"
#include "components/devtools/debugdraw.h"
#include "components/filesystem/file.h"
#include "libs/testsupport/basetestsupport.h"
#include "libs/io/vfs.h"
#include "libs/testsupport/logcapturebase.h"

/// A scratch folder, mounted as the file hack's VFS while the object lives.
class CScratchFolder : public CBaseTestFolder
{
public:
    CScratchFolder()
    {
        SVfsCreateParams params = {0, 5};
        m_Vfs = VfsCreate(&params);
        VfsMount(m_Vfs, "data", 1, E_VFS_PROVIDER_FILESYSTEM, E_VFS_MOUNT_KEY_PATH, Path().c_str(), E_VFS_MOUNT_KEY_END);
        SetFileHackVfs(m_Vfs);
    }
    ~CScratchFolder()
    {
        SetFileHackVfs(nullptr);
        VfsUnmountAll(m_Vfs);
        VfsDestroy(m_Vfs);
    }
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

private:
    SVfs* m_Vfs = nullptr;
};

/// A console registry installed as the process-wide console while the object lives.
class CTestConsole : public Base::CConsoleRegistry
{
public:
    CTestConsole() : m_Previous(Base::GetConsole()) { Base::SetConsole(this); }
    ~CTestConsole() override { Base::SetConsole(m_Previous); }

    /// Runs a command by name; the output text, or "<unknown>" when no command has the name.
    std::string Run(const char* name, const std::vector<std::string>& arguments = {})
    {
        Base::IConsoleCommand* command = FindCommand(name);
        if (!command)
            return "<unknown>";
        std::string output;
        command->Execute(arguments, output);
        return output;
    }

private:
    Base::IConsole* m_Previous;
};

/// One text printed at pixel coordinates.
struct SScreenText
{
    i32 m_X;
    i32 m_Y;
    f32 m_Colour[4];
    std::string m_Text;
};

/// Captures the pixel-positioned screen texts while it lives.
class CScreenTextCapture
{
public:
    CScreenTextCapture() : m_Previous(DebugDrawGetHooks())
    {
        s_Active = this;
        SDebugDrawHooks hooks = m_Previous;
        hooks.m_TextPixels = &Hook;
        DebugDrawSetHooks(&hooks);
    }
    ~CScreenTextCapture()
    {
        DebugDrawSetHooks(&m_Previous);
        s_Active = nullptr;
    }
    CScreenTextCapture(const CScreenTextCapture&) = delete;
    CScreenTextCapture& operator=(const CScreenTextCapture&) = delete;

    std::vector<SScreenText> m_Texts;
    /// The first text that starts with `prefix`, or null.
    const SScreenText* Find(const std::string& prefix) const
    {
        for (const SScreenText& text : m_Texts)
            if (text.m_Text.compare(0, prefix.size(), prefix) == 0)
                return &text;
        return nullptr;
    }

private:
    static void Hook(i32 x, i32 y, const f32* colour, f32, const char* text)
    {
        if (!s_Active)
            return;
        SScreenText entry{x, y, {colour[0], colour[1], colour[2], colour[3]}, text ? text : ""};
        s_Active->m_Texts.push_back(entry);
    }
    static inline CScreenTextCapture* s_Active = nullptr;
    SDebugDrawHooks m_Previous;
};

/// Keeps every log line (severity, channel, text) while it lives.
class CDebugToolsLog : public CLogCaptureBase
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Text;
    };
    CDebugToolsLog() { Start(); }
    ~CDebugToolsLog() override { Stop(); }
    bool Saw(const std::string& part) const
    {
        for (const SLine& line : m_Lines)
            if (line.m_Text.find(part) != std::string::npos)
                return true;
        return false;
    }
    std::vector<SLine> m_Lines;

protected:
    void OnLine(i32 severity, const char* channel, const char* message) override
    {
        m_Lines.push_back({severity, channel, message});
    }
};
