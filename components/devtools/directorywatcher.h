// Directory watcher: a thread of its own follows a directory tree through inotify and records files
// that are added, removed, modified or renamed; the owner's Update delivers them to its listeners.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "components/events/signal.h"
#include "libs/corelibs/base/types.h"

struct SThread;

/// One recorded change. Paths are relative to the watched directory, with "/" between folders, and
/// keep the file system's bytes (UTF-8).
struct SDirectoryChangeEvent
{
    enum EKind : u32
    {
        E_ADDED = 0,
        E_REMOVED = 1,
        E_MODIFIED = 2,
        E_RENAMED = 3,
    };
    u32 m_Kind;
    std::string m_Path;    ///< for a rename, the new path
    std::string m_OldPath; ///< empty except for a rename
};

class CDirectoryWatcher
{
public:
    typedef std::function<void(const std::string& path)> FileSlot;
    typedef std::function<void(const std::string& old_path, const std::string& new_path)> RenameSlot;

    /// Starts watching the directory and every folder below it at once.
    explicit CDirectoryWatcher(const char* path);
    /// Wakes and joins the watching thread; pending events are dropped.
    ~CDirectoryWatcher();
    CDirectoryWatcher(const CDirectoryWatcher&) = delete;
    CDirectoryWatcher& operator=(const CDirectoryWatcher&) = delete;

    /// Delivers the recorded events in order to the listeners, on the calling thread, then forgets them.
    void Update();

    /// Each connects a slot to its signal (under the watcher's lock); the listener stays connected while
    /// the returned connection lives.
    [[nodiscard]] CSignalConnection ConnectFileAdded(FileSlot slot);
    [[nodiscard]] CSignalConnection ConnectFileRemoved(FileSlot slot);
    [[nodiscard]] CSignalConnection ConnectFileModified(FileSlot slot);
    [[nodiscard]] CSignalConnection ConnectFileRenamed(RenameSlot slot);

    /// Blocks until the watching thread has set up its watches (or failed to); true when it watches.
    bool WaitUntilWatching();
    const std::string& GetPath() const { return m_Path; }

    struct Internals;

private:
    std::string m_Path;
    Internals* m_Internals;
    SThread* m_Thread;
};
