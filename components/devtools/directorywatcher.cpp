// Directory watching over inotify: one watch per folder of the tree, renames paired by their cookie,
// queue overflows logged, and an eventfd that wakes the thread when the watcher is destroyed.
#include "components/devtools/directorywatcher.h"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include "libs/corelibs/base/log.h"
#include "libs/corelibs/base/thread.h"

namespace
{
constexpr u32 WATCH_MASK = IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                           IN_ONLYDIR | IN_DONT_FOLLOW;
} // namespace

struct CDirectoryWatcher::Internals
{
    std::string m_Root;
    std::recursive_mutex m_Mutex; // guards the pending events, the slots and the start-up state
    std::condition_variable_any m_Started;
    bool m_SetupDone = false;
    bool m_Watching = false;
    std::vector<SDirectoryChangeEvent> m_Pending;
    CSignal<void(const std::string&)> m_FileAdded;
    CSignal<void(const std::string&)> m_FileRemoved;
    CSignal<void(const std::string&)> m_FileModified;
    CSignal<void(const std::string&, const std::string&)> m_FileRenamed;
    int m_WakeFd = -1;

    // Thread-only state.
    int m_InotifyFd = -1;
    std::map<int, std::string> m_Folders; // watch descriptor -> folder relative to the root ("" = root)

    void ThreadMain();
    void AddTree(const std::string& relative, bool report_files);
    void Push(u32 kind, const std::string& path, const std::string& old_path = std::string())
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_Pending.push_back({kind, path, old_path});
    }
    std::string Join(const std::string& folder, const char* name) const
    {
        return folder.empty() ? std::string(name) : folder + "/" + name;
    }
    void RenameFolders(const std::string& old_path, const std::string& new_path);
    void ForgetFolders(const std::string& path);
};

// Watches a folder and, below it, every folder (symbolic links are not followed). Files found in a
// folder that appeared while the watcher runs are reported as added: they may have been written before
// the folder's watch existed.
void CDirectoryWatcher::Internals::AddTree(const std::string& relative, bool report_files)
{
    const std::string absolute = relative.empty() ? m_Root : m_Root + "/" + relative;
    const int wd = inotify_add_watch(m_InotifyFd, absolute.c_str(), WATCH_MASK);
    if (wd < 0)
        return;
    m_Folders[wd] = relative;
    DIR* directory = opendir(absolute.c_str());
    if (!directory)
        return;
    while (dirent* entry = readdir(directory))
    {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const std::string child = Join(relative, entry->d_name);
        struct stat info;
        if (lstat((m_Root + "/" + child).c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
            AddTree(child, report_files);
        else if (report_files)
            Push(SDirectoryChangeEvent::E_ADDED, child);
    }
    closedir(directory);
}

void CDirectoryWatcher::Internals::RenameFolders(const std::string& old_path, const std::string& new_path)
{
    for (auto& [wd, folder] : m_Folders)
    {
        if (folder == old_path)
            folder = new_path;
        else if (folder.compare(0, old_path.size() + 1, old_path + "/") == 0)
            folder = new_path + folder.substr(old_path.size());
    }
}

void CDirectoryWatcher::Internals::ForgetFolders(const std::string& path)
{
    for (auto it = m_Folders.begin(); it != m_Folders.end();)
    {
        if (it->second == path || it->second.compare(0, path.size() + 1, path + "/") == 0)
        {
            inotify_rm_watch(m_InotifyFd, it->first);
            it = m_Folders.erase(it);
        }
        else
            ++it;
    }
}

void CDirectoryWatcher::Internals::ThreadMain()
{
    m_InotifyFd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    struct stat info;
    const bool usable = m_InotifyFd >= 0 && stat(m_Root.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    if (usable)
        AddTree(std::string(), false);
    {
        std::lock_guard<std::recursive_mutex> lock(m_Mutex);
        m_SetupDone = true;
        m_Watching = usable && !m_Folders.empty();
    }
    m_Started.notify_all();
    if (!usable || m_Folders.empty())
    {
        if (m_InotifyFd >= 0)
            close(m_InotifyFd);
        return;
    }

    alignas(inotify_event) char buffer[64 * 1024];
    for (;;)
    {
        pollfd fds[2] = {{m_WakeFd, POLLIN, 0}, {m_InotifyFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[0].revents)
            break;
        const ssize_t length = read(m_InotifyFd, buffer, sizeof(buffer));
        if (length <= 0)
            continue;
        // Rename halves within one read are paired by their cookie; a half without a partner moved
        // into or out of the tree and counts as an addition or a removal.
        struct SMove
        {
            u32 m_Cookie;
            std::string m_Path;
            bool m_Folder;
        };
        std::vector<SMove> moved_from;
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;)
        {
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW)
            {
                VD_LOG_WARNING("DEFAULT", "Directory watcher of '%s': change queue overflowed, changes were lost",
                               m_Root.c_str());
                continue;
            }
            auto folder = m_Folders.find(event->wd);
            if (folder == m_Folders.end())
                continue;
            if (event->mask & (IN_DELETE_SELF | IN_IGNORED))
            {
                m_Folders.erase(folder);
                continue;
            }
            if (event->len == 0)
                continue;
            const std::string path = Join(folder->second, event->name);
            const bool is_folder = (event->mask & IN_ISDIR) != 0;
            if (event->mask & IN_CREATE)
            {
                if (is_folder)
                    AddTree(path, true);
                else
                    Push(SDirectoryChangeEvent::E_ADDED, path);
            }
            else if (event->mask & IN_DELETE)
            {
                if (!is_folder)
                    Push(SDirectoryChangeEvent::E_REMOVED, path);
            }
            else if (event->mask & IN_MODIFY)
            {
                if (!is_folder)
                    Push(SDirectoryChangeEvent::E_MODIFIED, path);
            }
            else if (event->mask & IN_MOVED_FROM)
                moved_from.push_back({event->cookie, path, is_folder});
            else if (event->mask & IN_MOVED_TO)
            {
                auto partner = moved_from.begin();
                while (partner != moved_from.end() && partner->m_Cookie != event->cookie)
                    ++partner;
                if (partner != moved_from.end())
                {
                    if (is_folder)
                        RenameFolders(partner->m_Path, path);
                    else
                        Push(SDirectoryChangeEvent::E_RENAMED, path, partner->m_Path);
                    moved_from.erase(partner);
                }
                else if (is_folder)
                    AddTree(path, true);
                else
                    Push(SDirectoryChangeEvent::E_ADDED, path);
            }
        }
        for (const SMove& move : moved_from)
        {
            if (move.m_Folder)
                ForgetFolders(move.m_Path);
            else
                Push(SDirectoryChangeEvent::E_REMOVED, move.m_Path);
        }
    }
    close(m_InotifyFd);
}

CDirectoryWatcher::CDirectoryWatcher(const char* path) : m_Path(path ? path : ""), m_Internals(new Internals)
{
    std::string root = m_Path;
    while (root.size() > 1 && (root.back() == '/' || root.back() == '\\'))
        root.pop_back();
    m_Internals->m_Root = root;
    m_Internals->m_WakeFd = eventfd(0, EFD_CLOEXEC);
    m_Thread = ThreadCreate(
        "DirectoryWatcher", [](void* internals) { static_cast<Internals*>(internals)->ThreadMain(); }, m_Internals,
        0x20000);
    if (!ThreadIsCreated(m_Thread))
    {
        std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
        m_Internals->m_SetupDone = true;
    }
}

CDirectoryWatcher::~CDirectoryWatcher()
{
    const u64 one = 1;
    if (write(m_Internals->m_WakeFd, &one, sizeof(one)) != ssize_t(sizeof(one)))
        VD_LOG_ERROR("DEFAULT", "Directory watcher of '%s' could not wake its thread", m_Path.c_str());
    ThreadDestroy(m_Thread);
    close(m_Internals->m_WakeFd);
    delete m_Internals;
}

bool CDirectoryWatcher::WaitUntilWatching()
{
    std::unique_lock<std::recursive_mutex> lock(m_Internals->m_Mutex);
    m_Internals->m_Started.wait(lock, [this]() { return m_Internals->m_SetupDone; });
    return m_Internals->m_Watching;
}

void CDirectoryWatcher::Update()
{
    std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
    for (SDirectoryChangeEvent& event : m_Internals->m_Pending)
    {
        switch (event.m_Kind)
        {
        case SDirectoryChangeEvent::E_ADDED: m_Internals->m_FileAdded.Emit(event.m_Path); break;
        case SDirectoryChangeEvent::E_REMOVED: m_Internals->m_FileRemoved.Emit(event.m_Path); break;
        case SDirectoryChangeEvent::E_MODIFIED: m_Internals->m_FileModified.Emit(event.m_Path); break;
        case SDirectoryChangeEvent::E_RENAMED: m_Internals->m_FileRenamed.Emit(event.m_OldPath, event.m_Path); break;
        default: break;
        }
    }
    m_Internals->m_Pending.clear();
}

CSignalConnection CDirectoryWatcher::ConnectFileAdded(FileSlot slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
    return m_Internals->m_FileAdded.Connect(std::move(slot));
}

CSignalConnection CDirectoryWatcher::ConnectFileRemoved(FileSlot slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
    return m_Internals->m_FileRemoved.Connect(std::move(slot));
}

CSignalConnection CDirectoryWatcher::ConnectFileModified(FileSlot slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
    return m_Internals->m_FileModified.Connect(std::move(slot));
}

CSignalConnection CDirectoryWatcher::ConnectFileRenamed(RenameSlot slot)
{
    std::lock_guard<std::recursive_mutex> lock(m_Internals->m_Mutex);
    return m_Internals->m_FileRenamed.Connect(std::move(slot));
}
