// The settings file: $XDG_CONFIG_HOME/Quellmoor/registry.reg (default
// ~/.config), or, once a game has its own (UseGameSettings),
// $XDG_DATA_HOME/Quellmoor/orven4/<game>/registry.reg; REGEDIT4 text in UTF-8. Reads use the cached parse; every write
// takes an exclusive flock on registry.reg.lock, re-reads the file when another
// writer changed it, applies the change, writes a temporary file, fsyncs it and
// renames it over the file (mode 0600, folders 0700). Writes come one at a
// time; reads on other threads do not wait for a write's flushes to the disk
// (they see the values as before it until it is done). A damaged file is renamed
// registry.reg.damaged-<UTC time>, the defaults are used and one log line says so;
// so is a file above 1 MiB. A file that cannot be read (permissions) or that is
// no regular file (a FIFO, a device) is left alone: defaults, one log line, and
// writes fail rather than replace it. A symbolic link is written through: its
// target is replaced atomically in the target's folder. Temporary files of
// writers that were killed are removed when the file is first read.
#pragma once
#include <mutex>
#include <string>
#include <sys/types.h>

#include "platform/win32/registry.h"
#include "platform/win32/registry_store.h"

namespace win::backend {

class FileRegistry final : public Registry {
public:
    // An empty file name follows $XDG_CONFIG_HOME (or $HOME/.config) at each call.
    explicit FileRegistry(std::string native_file = {});

    bool KeyExists(std::string_view path) override;
    LONG CreateKey(std::string_view path, bool* created) override;
    LONG GetValue(std::string_view path, std::string_view name, DWORD* type, std::string* data) override;
    LONG SetValue(std::string_view path, std::string_view name, DWORD type, std::string_view data) override;
    LONG DeleteValue(std::string_view path, std::string_view name) override;
    LONG CountValues(std::string_view path, DWORD* count) override;
    LONG DeleteKey(std::string_view path) override;
    // Changes at each load of the file and each write. A store that follows
    // the environment notices a new $XDG_CONFIG_HOME or $HOME here too.
    uint64_t Revision() override;
    // The game's own file from now on; made from the shared one (without
    // `left_behind`) when it does not exist yet.
    void UseGameFolder(const std::string& game, const std::vector<RegistryValueName>& left_behind) override;

    std::string FilePath() const;
    // The file all games share (the game's own starts as its copy).
    std::string SharedFilePath() const;

private:
    struct Identity {
        bool exists = false;
        dev_t dev = 0;
        ino_t ino = 0;
        off_t size = 0;
        int64_t mtime_ns = 0;
        bool operator==(const Identity&) const = default;
    };
    static Identity Stat(const std::string& file);
    void EnsureLoaded();                      // under lock_
    void Load(const std::string& file);       // under lock_
    // Applies `change` to a fresh copy of the store and writes the file.
    // Called under commit_ with `state` holding lock_, which is let go while
    // the file is written and flushed to the disk.
    template <class Change>
    LONG Commit(std::unique_lock<std::mutex>& state, Change change);
    // Writes `store` as `file` (through a temporary file, fsync, rename);
    // 0 or the errno of the failure.
    static int WriteStore(const std::string& file, const registry::Store& store);

    std::string fixed_file_;
    std::string game_;  // the game's own folder name; empty: the shared file
    // Taken first by each write: one write at a time, from start to end.
    std::mutex commit_;
    // The state below; not held while a write waits for the disk.
    std::mutex lock_;
    std::string loaded_file_;
    Identity identity_;
    registry::Store store_;
    // The file exists but cannot be read, or is no regular file: it is left
    // alone and writes fail instead of replacing it.
    bool read_only_ = false;
    // The reason the last write failed, logged once until a write succeeds.
    std::string last_write_failure_;
    uint64_t revision_ = NewRegistryRevision();
    // The environment the loaded file was found from (unset: null).
    struct SeenEnv {
        bool set = false;
        std::string value;
        bool Same(const char* now) const { return now ? set && value == now : !set; }
    };
    SeenEnv seen_config_, seen_home_, seen_data_;
};

}  // namespace win::backend
