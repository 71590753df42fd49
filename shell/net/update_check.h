// The update check: asks the update server ("UpdateServer", section "net";
// empty = none, nothing connects) whether a newer version exists.
//
// The reply is a manifest: "101 ..." on its first line, then name=, major=,
// minor=, revision=, one "file=<name> <size> <sha256> <url>" line per file,
// an optional "exec=<name>", and as the last line "sig=<Base64 Ed25519
// signature of every byte before that line>". Keys ignore case; LF or CR LF
// line ends.
//
// Without "UpdateKey" (section "net", Base64 public key) the check only
// reports the version and offers to open the update server's page. With a
// key, and only when the signature verifies, the files are downloaded (https
// only, each into a fresh private folder, capped at its size and checked
// against its SHA-256) with progress and cancel; "exec" then names the file
// to start (no shell, no arguments).
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/windows.h"

namespace shell {

// The keys of the reply, by index.
enum update_key_t { kUpdateName, kUpdateMajor, kUpdateMinor, kUpdateRevision, kUpdateFile, kUpdateExec };

// The entries of the last check (index -> value). Every check starts empty.
std::multimap<int, std::string>& update_entries();

// Reads the status (-1 without one) and the entries of a reply into update_entries().
int read_update_reply(const std::string& reply);

// "Name ver.1.05b" as the question shows it (revision 0 shows a blank).
std::string update_version_text(const std::string& name, int major, int minor, int revision);

struct update_file_t {
    std::string name;
    uint64_t size = 0;
    std::string sha256_hex;
    std::string url;
};
struct update_manifest_t {
    std::vector<update_file_t> files;
    std::string exec;  // empty: nothing to start
};
// Checks the reply's signature against the Base64 key and reads its file and
// exec lines; false (and *why) when the signature, a name, a size, a digest,
// a URL (https only) or the exec name is wrong.
bool verify_update_manifest(const std::string& reply, const std::string& key_base64, update_manifest_t* out,
                            std::string* why);

// The download's shared state (worker thread <-> dialog).
struct update_progress_t {
    std::atomic<uint64_t> done{0}, total{0}, file_done{0}, file_size{0};
    std::atomic<int> file_index{0};
    std::atomic<bool> cancel{false}, finished{false};
    // 0 = all files verified; 158 = a download failed; 159 = a file could not be made.
    std::atomic<int> failure{0};
    std::string failed_name;  // set before `finished`
};

// Downloads every file of the manifest into `folder` (an engine path; the
// folder must exist and be empty), each a new file written through the file
// layer, checking size and digest; stops early on `cancel`. A file that
// cannot be made or written completely fails with 159.
void download_update_files(const update_manifest_t& manifest, const std::string& folder, update_progress_t* progress);

// The progress text of the dialog: "name (so far/size) p.q% done", bytes only
// when the total is 0.
std::string update_progress_text(const update_progress_t& progress, const update_manifest_t& manifest);

// The whole check; true when an installer was started (the caller then ends
// the program).
bool check_for_update(HWND owner);
// The start-up's check (non-zero: an installer was started). Its exchange
// runs on a thread of its own: a reply that comes at once is offered here,
// before anything is shown; a server that has not answered within a second
// does not hold the start, and poll_startup_update_check offers its reply
// once it is there.
int run_update_check();
// Each pass of the message loop: offers the start-up check's reply once it
// has come (owned by the window); non-zero when an installer was started.
int poll_startup_update_check(HWND owner);
// At the program's end: cuts off a start-up check still waiting for its
// server and waits a little for its thread.
void end_startup_update_check();
// The launcher's entry point (non-zero: an installer was started).
int run_update_check_for(HWND owner);

}  // namespace shell
