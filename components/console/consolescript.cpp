// Script files (".butt") of the console: reading them into the pending-command queue, the waits,
// and running one pending line per frame (or all at once for the start-up script).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "components/console/console.h"
#include "components/events/event.h"
#include "components/filesystem/file.h"
#include "libs/corelibs/base/log.h"

namespace
{
/// Characters a script name may not contain.
bool HasIllegalFileNameCharacter(const std::string& name)
{
    static const char ILLEGAL[] = "!\"#%&()=?;`*+$@~^',<>";
    for (const char c : name)
    {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((c != '\0' && std::strchr(ILLEGAL, c)) || byte == 0xEF || byte == 0xBF || byte == 0xBD)
            return true;
    }
    return false;
}

bool IsRegularFile(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, got);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

std::vector<std::string> SplitAtBlanks(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            words.push_back(line.substr(start, i - start));
    }
    return words;
}
} // namespace

/// Receives the awaited event from the event system for the console.
class CConsoleEventWaiter final : public NEvent::CEventHandler
{
public:
    CConsoleEventWaiter(CConsole& console, const std::string& name) : m_Console(console), m_Name(name)
    {
        SubscribeTo(m_Handle, name.c_str());
    }
    ~CConsoleEventWaiter() override { Unsubscribe(m_Handle); }
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments&) override
    {
        if (m_Handle.Matches(record))
            m_Console.HandleEvent(m_Name);
    }

private:
    CConsole& m_Console;
    std::string m_Name;
    NEvent::CEvent m_Handle;
};

void CConsole::SubscribeAwaitedEvent()
{
    if (m_Hooks.m_SubscribeEvent)
        m_Hooks.m_SubscribeEvent(m_AwaitedEvent.c_str());
    else if (CEventSystem::Instance && !m_EventWaiter)
        m_EventWaiter = new CConsoleEventWaiter(*this, m_AwaitedEvent);
    m_Subscribed = true;
}

void CConsole::UnsubscribeAwaitedEvent()
{
    if (m_Hooks.m_UnsubscribeEvent)
        m_Hooks.m_UnsubscribeEvent(m_AwaitedEvent.c_str());
    delete m_EventWaiter;
    m_EventWaiter = nullptr;
    m_Subscribed = false;
}

bool CConsole::QueueCommand(const char* line)
{
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    m_Pending.push_back(line ? line : "");
    return true;
}

size_t CConsole::GetPendingCount()
{
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    return m_Pending.size();
}

bool CConsole::ReadButtfile(const std::string& name)
{
    i32 autostart = 0;
    bool demo = false;
    return ReadButtfile(name, &autostart, &demo);
}

bool CConsole::ReadButtfile(const std::string& name, i32* autostart, bool* demo)
{
    if (HasIllegalFileNameCharacter(name))
    {
        Print("Illegal file name: " + name);
        return false;
    }
    const std::string path = name.find('.') == std::string::npos ? name + ".butt" : name;
    if (autostart)
        *autostart = 0;
    std::string text;
    CFileSyncReadingScope reading("ReadButtfile", __FILE__, __LINE__);
    if (!IsRegularFile(path) || !ReadWholeFile(path, text))
    {
        VD_LOG_VERBOSE("DEFAULT", "Can't find buttfile: %s\n\n", path.c_str());
        Print("Can't find buttfile: " + path);
        return false;
    }
    Print("Executing " + path);
    // The lines pass through the input-line buffer, which is left empty.
    m_InputLine.clear();
    m_Cursor = 0;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        const std::vector<std::string> words = SplitAtBlanks(line);
        const std::string first = words.empty() ? std::string() : words[0];
        if (first == "autostart")
        {
            i32 value = 1;
            if (words.size() > 1 && words[1] == "new_game")
                value = 2;
            else if (words.size() > 1 && words[1] == "test")
                value = 3;
            if (autostart)
                *autostart = value;
        }
        else if (first == "demo")
        {
            if (demo)
                *demo = true;
        }
        else if (first == "exit")
        {
            break;
        }
        else
        {
            QueueCommand(line.c_str());
        }
    }
    return true;
}

void CConsole::RunStartupButtfile()
{
    if (m_StartupButtfile.empty())
        return;
    ReadButtfile(m_StartupButtfile);
    m_StartupButtfile.clear();
    while (GetPendingCount() > 0)
        ProcessPendingCommand(false);
}

void CConsole::HandleEvent(const std::string& name)
{
    if (m_WaitingForEvent && name == m_AwaitedEvent)
        m_WaitingForEvent = false;
}

bool CConsole::IsScriptWaiting()
{
    if (m_WaitingForEvent)
        return true;
    if (m_Subscribed)
        UnsubscribeAwaitedEvent();
    if (!m_Waiting)
        return false;
    if (Base::IConsole::SLoadingLock::GetLiveCount() > 0)
        return true;
    if (m_WaitingForLoading)
    {
        if (m_Hooks.m_IsStreamerBusy && m_Hooks.m_IsStreamerBusy())
            return true;
        m_WaitingForLoading = false;
    }
    if (NowMs() < m_WaitUntilMs)
        return true;
    const u32 frames = m_FramesLeft;
    m_FramesLeft = frames > 0 ? frames - 1 : 0;
    if (frames > 1)
        return true;
    m_Waiting = false;
    m_WaitUntilMs = 0;
    return false;
}

void CConsole::ProcessPendingCommand(bool allow_wait)
{
    if (IsScriptWaiting() && allow_wait)
        return;
    std::string line;
    {
        std::lock_guard<std::mutex> lock(m_PendingMutex);
        if (m_Pending.empty())
            return;
        line = std::move(m_Pending.front());
        m_Pending.pop_front();
    }
    const std::string shown = DisplayLine(line);
    VD_LOG_INFO("BUTTCMD", "<BUTT> Processing command: '%s'", shown.c_str());
    if (line.size() >= 5 && line.compare(0, 4, "echo") == 0)
    {
        const std::string text = line.substr(5);
        Print(text);
        VD_LOG_INFO("BUTTCMD", "%s", text.c_str());
        return;
    }
    std::vector<std::string> tokens = Tokenize(line);
    if (tokens.empty())
        return;
    Print(shown);
    VD_LOG_INFO("BUTTCMD", "%s", shown.c_str());
    const std::string name = tokens[0];
    const i64 count = tokens.size() > 1 ? std::atoll(tokens[1].c_str()) : 0;
    if (allow_wait)
    {
        if (name == "wait.frames")
        {
            m_FramesLeft = count > 0 ? u32(count) : 60u;
            m_Waiting = true;
            return;
        }
        if (name == "wait.time")
        {
            const u32 now = NowMs();
            m_WaitUntilMs = now + (count > 0 ? u32(count) : 16u);
            m_FramesLeft = 1;
            m_Waiting = true;
            if (count > 0)
            {
                VD_LOG_INFO("BUTTCMD", "[AUTOTEST] Waiting for %d ms (until timecode: %u).", i32(count),
                            m_WaitUntilMs);
                VD_LOG_WARNING("DEFAULT", "m_WaitTime: %i:%i", i32(count), i32(m_WaitUntilMs));
            }
            return;
        }
        if (name == "wait.loading")
        {
            m_WaitingForLoading = true;
            m_FramesLeft = 1;
            m_Waiting = true;
            return;
        }
        if (name == "wait.event")
        {
            if (tokens.size() < 2)
            {
                Print("wait_event needs an argument");
                VD_LOG_INFO("BUTTCMD", "wait_event needs an argument");
                return;
            }
            if (m_Subscribed)
                UnsubscribeAwaitedEvent();
            m_AwaitedEvent = tokens[1];
            SubscribeAwaitedEvent();
            m_WaitingForEvent = true;
            Print("waiting for event " + m_AwaitedEvent);
            VD_LOG_INFO("BUTTCMD", "waiting for event %s", m_AwaitedEvent.c_str());
            return;
        }
    }
    if (Base::IConsoleCommand* command = FindCommand(name.c_str()))
    {
        tokens.erase(tokens.begin());
        StartCommand(command, std::move(tokens), true);
        if (!allow_wait)
            ContinueCommand(nullptr);
    }
    else
    {
        Print("Illegal console command: " + name);
        VD_LOG_WARNING("BUTTCMD", "Illegal console command: %s", name.c_str());
    }
}
