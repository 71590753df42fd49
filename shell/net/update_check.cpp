/*
 * Asks the update server for an update and, with the user's consent, downloads the files of a
 * signed manifest and starts the installer among them. At start-up the exchange runs on its own
 * thread: run_update_check waits briefly for it, poll_startup_update_check takes a late reply and
 * end_startup_update_check stops it. check_for_update does the same exchange on the calling
 * thread. Both routes end in offer_update, which reads the entries, verifies the manifest, asks
 * and runs the download dialog. The entry table has no lock, and neither the exchange thread nor
 * the download thread touches it.
 */
#include "shell/net/update_check.h"

#include <dirent.h>
#include <sodium.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "foundation/files/file_io.h"
#include "foundation/system/log.h"
#include "foundation/system/report.h"
#include "foundation/system/safe_format.h"
#include "foundation/system/settings.h"
#include "foundation/system/state_reset.h"
#include "foundation/system/version.h"
#include "shell/dialogs/small_dialogs.h"
#include "shell/message_table.h"
#include "shell/net/http_client.h"
#include "shell/net/info_service.h"
#include "shell/small_services.h"

namespace shell {

namespace {

// The position of a name is its key in g_update_entries, so this order must agree with the
// kUpdateName, kUpdateMajor, kUpdateMinor and kUpdateRevision values passed to last_entry.
constexpr const char* kUpdateKeys[] = {"name", "major", "minor", "revision", "file", "exec"};
// The signature stands on the reply's last line, so a reply cut at this limit loses it and is
// refused by verify_update_manifest.
constexpr size_t kUpdateReplyLimit = 64 * 1024;
// How long the start-up waits for the update server's reply before it goes
// on without it, and how long the program's end waits for a cut-off check.
constexpr int kUpdateReplyGraceMs = 1000;
constexpr int kUpdateEndWaitMs = 2000;
constexpr size_t kChunkBytes = 64 * 1024;

// Repeated lines of one key are all kept, in the order they arrived.
std::multimap<int, std::string> g_update_entries;

const foundation::StateReset kUpdateReset("shell.update_check", foundation::kShellLayer,
                                          [] { g_update_entries.clear(); });


// A line shorter than the key does not match, because the comparison stops at its terminating
// zero.
bool equal_nocase_prefix(const std::string& line, const char* key) {
    return strncasecmp(line.c_str(), key, std::strlen(key)) == 0;
}

// The result holds at least one line, even for an empty reply, since the loop also runs when pos
// equals the size. "a\nb\n" gives "a", "b" and a last empty line.
std::vector<std::string> reply_lines(const std::string& reply) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos <= reply.size()) {
        size_t next = reply.find('\n', pos);
        if (next == std::string::npos) next = reply.size();
        std::string line = reply.substr(pos, next - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = next + 1;
    }
    return lines;
}

// A name that passes has no path separator and no leading dot, so joined to the download folder it
// names an entry directly inside it. verify_update_manifest applies this to every file and to the
// program to start.
bool update_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-') return false;
    return true;
}

const char* table_text(int index) {
    const char* t = message_text(index);
    return t ? t : "";
}

// The revision as a letter: 1 is 'a', 2 'b' and so on; 0 (or out of range) a blank.
int revision_letter(int revision) { return revision > 0 && revision <= 26 ? 'a' + revision - 1 : ' '; }

// Wraps to a signed 16-bit value: "40000" gives -25536, and text without a number gives 0.
int to_int16(const std::string& text) { return int(int16_t(std::atoi(text.c_str()))); }

// The last line of a repeated key wins; a key that never came gives an empty string.
std::string last_entry(int key) {
    std::string value;
    const auto range = g_update_entries.equal_range(key);
    for (auto it = range.first; it != range.second; ++it) value = it->second;
    return value;
}

// Removes one level only: unlinkat without flags does not delete folders, and rmdir fails while
// anything is left inside.
void remove_folder(const std::string& folder) {
    if (folder.empty()) return;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            unlinkat(dirfd(d), e->d_name, 0);
        }
        closedir(d);
    }
    rmdir(folder.c_str());
}

std::string make_private_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/orven4-update-XXXXXX";
    // mkdtemp replaces the six X in place and makes the folder for its owner alone, so `pattern`
    // then holds the real name. An empty result tells the caller that it failed.
    if (!mkdtemp(pattern.data())) return {};
    return pattern;
}

// The engine path of a folder made directly in the temporary folder (the
// platform names that folder from the same TMPDIR); empty when it is unknown.
std::string temporary_engine_path(const std::string& native_folder) {
    char temp[MAX_PATH] = {};
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return {};
    // GetTempPathA's text ends with a separator, so the folder's own name can follow directly.
    return std::string(temp, n) + native_folder.substr(native_folder.find_last_of('/') + 1);
}

// The download dialog: a worker thread downloads; a timer shows its progress
// and ends the dialog when it is done.
class UpdateDownloadController final : public DialogController {
public:
    // The manifest is kept by reference and the worker reads it, so it must outlive the
    // controller.
    UpdateDownloadController(const update_manifest_t& manifest, std::string folder, std::string title)
        : manifest_(manifest), folder_(std::move(folder)), title_(std::move(title)) {}
    // The worker uses this object's members, so it has to end before they go; destroying a
    // std::thread that is still joinable would also end the program.
    ~UpdateDownloadController() override { Join(); }

    void OnInit(Dialog& d, LPARAM) override {
        d.SetTitle(title_);
        if (DialogControl* bar = d.Item(1099)) {
            // The bar counts in thousandths, the same scale OnTimer computes.
            bar->range_min = 0;
            bar->range_max = 1000;
        }
        progress_.cancel = false;
        worker_ = std::thread([this] {
            download_update_files(manifest_, folder_, &progress_);
            // `finished` is set before this lock is taken. A timer call that saw it unset under
            // the lock is therefore already waiting when the notification comes and cannot miss
            // it.
            std::lock_guard<std::mutex> lock(done_lock_);
            done_.notify_all();
        });
        d.SetTimer(1, 100);
    }
    void OnTimer(Dialog& d, UINT_PTR) override {
        {
            // A download that ends shortly after the tick closes the dialog at
            // once; the wait is short enough to keep the dialog responsive.
            std::unique_lock<std::mutex> lock(done_lock_);
            done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return progress_.finished.load(); });
        }
        d.SetItemText(1098, update_progress_text(progress_, manifest_));
        if (DialogControl* bar = d.Item(1099)) {
            // The total is 0 until the worker has stored it, and stays 0 for a manifest without
            // bytes to fetch; the test below avoids dividing by it. 3 MB of 12 MB gives position
            // 250.
            const uint64_t total = progress_.total;
            bar->position = total ? int(progress_.done * 1000 / total) : 0;
        }
        if (!progress_.finished) return;
        // The worker is joined before its results are read, so `failed_name` can no longer change
        // below.
        Join();
        d.KillTimer(1);
        const int failure = progress_.failure;
        // Cancel is tested before failure, so a download that the user stopped ends without an
        // error box. offer_update goes on only with result 1; 3 makes it delete the folder.
        if (progress_.cancel) {
            d.End(3);
        } else if (failure) {
            const std::string text = foundation::safe_format(table_text(failure), {progress_.failed_name});
            MessageBoxA(d.handle(), text.c_str(), table_text(0), MB_OK | MB_ICONERROR);
            d.End(3);
        } else {
            d.End(1);
        }
    }
    void OnCommand(Dialog& d, int id, int) override {
        if (id == 1 || id == 3) {
            d.End(id);
        } else if (id == 2 && !progress_.cancel) {
            if (MessageBoxA(d.handle(), table_text(157), table_text(2), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) ==
                IDYES) {
                MessageBoxA(d.handle(), table_text(155), table_text(3), MB_OK | MB_ICONINFORMATION);
                // The dialog is not ended here. The worker sees the flag between two chunks and
                // finishes, and a later timer tick ends the dialog with 3.
                progress_.cancel = true;
            }
        }
    }
    // Closing the window asks the same question as the cancel button.
    void OnClose(Dialog& d) override { OnCommand(d, 2, 0); }
    // However the window goes away, the worker is stopped and joined here.
    void OnDestroy(Dialog&) override {
        progress_.cancel = true;
        Join();
    }

private:
    void Join() {
        if (worker_.joinable()) {
            // A finished download keeps its flag as it was; setting it regardless would make
            // OnTimer take a complete download for a cancelled one. A running worker is told to
            // stop, and the join can still last until its current read returns.
            progress_.cancel = progress_.cancel || !progress_.finished;
            worker_.join();
        }
    }

    const update_manifest_t& manifest_;
    std::string folder_, title_;
    update_progress_t progress_;
    std::mutex done_lock_;
    std::condition_variable done_;
    std::thread worker_;
};

}  // namespace

std::multimap<int, std::string>& update_entries() { return g_update_entries; }

// Fills g_update_entries from the lines after the first and returns the first line's status
// number, or -1 when that line is blank. It checks no signature: the entries serve the question to
// the user, while the files to fetch come from verify_update_manifest.
int read_update_reply(const std::string& reply) {
    g_update_entries.clear();
    const std::vector<std::string> lines = reply_lines(reply);
    if (lines.empty()) return -1;
    const std::string& first = lines[0];
    const size_t start = first.find_first_not_of(' ');
    if (start == std::string::npos) return -1;
    const int status = std::atoi(first.c_str() + start);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        for (int k = 0; k < int(std::size(kUpdateKeys)); ++k) {
            const size_t n = std::strlen(kUpdateKeys[k]);
            if (!equal_nocase_prefix(line, kUpdateKeys[k])) continue;
            // The '=' must follow the key at once: "Major=2" is stored under 1, but "filename=x"
            // matches "file" and is then dropped. No key is the beginning of another, so the first
            // match settles the line.
            if (line.size() > n && line[n] == '=') g_update_entries.emplace(k, line.substr(n + 1));
            break;
        }
    }
    return status;
}

std::string update_version_text(const std::string& name, int major, int minor, int revision) {
    return foundation::safe_format(table_text(154), {name, major, minor, revision_letter(revision)});
}

// Checks the key, then the signature, and only then reads the signed lines. On false `why` holds
// the reason and `out` may hold part of the files, so it must be used only after true.
bool verify_update_manifest(const std::string& reply, const std::string& key_base64, update_manifest_t* out,
                            std::string* why) {
    *out = {};
    // sodium_init returns 1 when the library is already running, so only a negative value is a
    // failure.
    if (sodium_init() < 0) {
        *why = "the signature library cannot start";
        return false;
    }
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    size_t key_len = 0;
    // Blanks and line breaks inside the configured key are skipped. A longer key does not fit the
    // buffer and fails the call; a shorter one is caught by the length test.
    if (sodium_base642bin(key, sizeof key, key_base64.data(), key_base64.size(), " \r\n", &key_len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        key_len != sizeof key) {
        *why = "UpdateKey is no Base64 Ed25519 key";
        return false;
    }
    // The signature line is the last line; it signs every byte before it.
    size_t end = reply.size();
    while (end > 0 && (reply[end - 1] == '\n' || reply[end - 1] == '\r')) --end;
    // In "101 ok\nname=A\nsig=XYZ\n" the trimmed end is 21, the last line break before it is at
    // 13, and sig_at is 14. The signature then covers bytes 0 to 13, the line break before "sig="
    // included.
    const size_t line_start = reply.rfind('\n', end ? end - 1 : 0);
    const size_t sig_at = line_start == std::string::npos ? 0 : line_start + 1;
    if (end <= sig_at || !equal_nocase_prefix(reply.substr(sig_at, 4), "sig=")) {
        *why = "the reply has no signature line";
        return false;
    }
    const std::string sig_text = reply.substr(sig_at + 4, end - sig_at - 4);
    unsigned char sig[crypto_sign_BYTES];
    size_t sig_len = 0;
    // No characters are skipped here, so a blank inside the signature fails. The check runs over
    // the raw reply, so a change of line ends on the way breaks it too.
    if (sodium_base642bin(sig, sizeof sig, sig_text.data(), sig_text.size(), nullptr, &sig_len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        sig_len != sizeof sig ||
        crypto_sign_verify_detached(sig, reinterpret_cast<const unsigned char*>(reply.data()), sig_at, key) != 0) {
        *why = "the signature does not verify";
        return false;
    }
    // Only the signed part is read. The loop starts at 1 because the first line is the status.
    const std::vector<std::string> lines = reply_lines(reply.substr(0, sig_at));
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (equal_nocase_prefix(line, "file=")) {
            update_file_t f;
            // Each buffer is one byte larger than the width in the format below, for the
            // terminating zero. The four fields are name, size, digest and address, parted by
            // blanks.
            char name[80] = {}, size[24] = {}, digest[80] = {}, url[2048] = {};
            const std::string rest = line.substr(5);
            if (std::sscanf(rest.c_str(), "%79s %23s %79s %2047s", name, size, digest, url) != 4) {
                *why = "a file line is incomplete";
                return false;
            }
            f.name = name;
            f.sha256_hex = digest;
            f.url = url;
            char* stop = nullptr;
            f.size = std::strtoull(size, &stop, 10);
            if (!update_name_ok(f.name)) {
                *why = "a file name is not allowed";
                return false;
            }
            // strtoull takes "-1" and returns a huge number, so the sign is looked for in the
            // text. A leftover such as the 'k' of "12k" is refused; exactly 4 GiB still passes.
            if (*stop || size[0] == '-' || f.size > (uint64_t(1) << 32)) {
                *why = "a file size is wrong";
                return false;
            }
            // A SHA-256 digest has 32 bytes, hence 64 hex digits in either case.
            if (f.sha256_hex.size() != 64 || f.sha256_hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
                *why = "a file digest is wrong";
                return false;
            }
            if (!equal_nocase_prefix(f.url, "https://")) {
                *why = "a file address is not https";
                return false;
            }
            // Two files of one name would share one path, and the second could not be made as a
            // new file.
            for (const update_file_t& other : out->files)
                if (other.name == f.name) {
                    *why = "a file name occurs twice";
                    return false;
                }
            out->files.push_back(std::move(f));
        } else if (equal_nocase_prefix(line, "exec=")) {
            // With several "exec=" lines the last one counts.
            out->exec = line.substr(5);
        }
    }
    // The line is optional. Without it the manifest is valid, but offer_update deletes the
    // downloaded files and starts nothing.
    if (!out->exec.empty()) {
        bool listed = false;
        for (const update_file_t& f : out->files) listed = listed || f.name == out->exec;
        if (!update_name_ok(out->exec) || !listed) {
            *why = "the program to start is not one of the files";
            return false;
        }
    }
    return true;
}

// Runs on the dialog's worker thread and reports only through `p`. It stops at the first failure
// or when `cancel` is set, and sets `finished` on each of these ways out. Files already written
// stay; the caller removes the folder.
void download_update_files(const update_manifest_t& manifest, const std::string& folder, update_progress_t* p) {
    uint64_t total = 0;
    for (const update_file_t& f : manifest.files) total += f.size;
    p->total = total;
    auto fail = [&](int code, const std::string& name) {
        // The name is stored before the code, because the code is what a reader tests first.
        p->failed_name = name;
        p->failure = code;
    };
    std::vector<unsigned char> chunk(kChunkBytes);
    for (size_t i = 0; i < manifest.files.size() && !p->cancel && !p->failure; ++i) {
        const update_file_t& f = manifest.files[i];
        p->file_index = int(i);
        p->file_done = 0;
        p->file_size = f.size;
        // The folder is an engine path here, hence the backslash; offer_update uses the native
        // path of the same folder to start the program.
        const std::string path = folder + "\\" + f.name;
        // A new file only: an existing entry (a planted link among them) is never written through.
        file_handle_t file(path.c_str(), GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY);
        if (!file.is_open()) {
            log_printf("update: %s cannot be made (%d)", f.name.c_str(), int(file.last_error()));
            fail(159, f.name);
            break;
        }
        CHttpClient client;
        // These settings go on the root handle before OpenUrl makes the request. An empty file
        // asks for a cap of 1 instead of 0.
        InternetSetReplyCap(client.root(), f.size ? f.size : 1);
        // A minute, and a second for every 16 KiB: slow lines finish, a
        // server that stalls on purpose does not hold the download for good.
        InternetSetTimeLimit(client.root(), DWORD(60 + f.size / 16384));
        // The manifest check has seen only the first address, so the need for HTTPS is also set on
        // the client that makes the request.
        InternetRequireHttps(client.root());
        bool ok = client.root() && client.OpenUrl(f.url, kHttpRequestFlags);
        if (!ok) log_printf("Connect failed(%d) : %s", int(GetLastError()), f.url.c_str());
        crypto_hash_sha256_state hash;
        crypto_hash_sha256_init(&hash);
        uint64_t got_total = 0;
        while (ok && !p->cancel) {
            DWORD got = 0;
            if (!client.Read(chunk.data(), DWORD(chunk.size()), &got)) {
                log_printf("update: reading %s failed (%d)", f.name.c_str(), int(GetLastError()));
                ok = false;
                break;
            }
            // A successful read of no bytes is the end of the reply.
            if (got == 0) break;
            if (!file.write(chunk.data(), got)) {
                log_printf("update: writing %s failed (%d)", f.name.c_str(), int(GetLastError()));
                // `ok` stays true on a write failure: code 159 with the file's name is already
                // set, and code 158 with the address is kept for failed transfers and mismatches.
                fail(159, f.name);
                break;
            }
            crypto_hash_sha256_update(&hash, chunk.data(), got);
            got_total += got;
            p->file_done = got_total;
            // `done` runs on over all files for the overall share, while `file_done` starts again
            // with each file.
            p->done += got;
        }
        // close comes first in the condition, so it runs in every case. Its error counts only when
        // nothing failed before, so the first cause is the one reported.
        if (!file.close() && ok && !p->failure) {
            log_printf("update: %s cannot be completed (%d)", f.name.c_str(), int(GetLastError()));
            fail(159, f.name);
        }
        // A cancelled file leaves without a failure code, and a half-read one is not compared with
        // its digest.
        if (p->cancel || p->failure) break;
        if (ok) {
            unsigned char digest[crypto_hash_sha256_BYTES];
            crypto_hash_sha256_final(&hash, digest);
            char hex[crypto_hash_sha256_BYTES * 2 + 1];
            sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
            std::string expected = f.sha256_hex;
            // sodium_bin2hex writes lower-case digits, while the manifest may use upper case.
            for (char& c : expected) c = char(std::tolower(static_cast<unsigned char>(c)));
            if (got_total != f.size || expected != hex) {
                log_printf("update: %s does not match its size or digest; nothing is started", f.name.c_str());
                ok = false;
            }
        }
        if (!ok) fail(158, f.url);
    }
    // Stored last, after the failure code and name, because OnTimer reads the outcome once it sees
    // this flag.
    p->finished = true;
}

// Called while the worker still runs, so the numbers may be from slightly different moments.
// Before the total is known, only the name and the file's own sizes are shown.
std::string update_progress_text(const update_progress_t& p, const update_manifest_t& manifest) {
    const int index = p.file_index;
    const std::string name =
        index >= 0 && size_t(index) < manifest.files.size() ? manifest.files[size_t(index)].name : std::string();
    const std::string so_far = format_byte_size(int64_t(p.file_done.load()));
    const std::string size = format_byte_size(int64_t(p.file_size.load()));
    const uint64_t total = p.total;
    if (total == 0) return name + " (" + so_far + "/" + size + ")";
    // Tenths of a percent, split for the format: 345 of 1000 bytes gives 345, passed on as 34 and
    // 5.
    const int permille = int(p.done * 1000 / total);
    return foundation::safe_format(table_text(160), {name, so_far, size, permille / 10, permille % 10});
}

namespace {

// The update server's reply to `url` (on `base`); false (logged) when it
// cannot be had. Any thread: it touches only its own client.
bool fetch_update_reply(const std::string& base, const std::string& url, std::string* reply) {
    CHttpClient client;
    if (!client.root()) return false;
    if (!client.OpenUrl(url, kHttpRequestFlags) || !client.ReadReply(reply, kUpdateReplyLimit)) {
        log_printf("Connect failed(%d) : %s", int(GetLastError()), base.c_str());
        return false;
    }
    client.Close();
    return true;
}

// Everything after the reply: the question, the download and the installer's
// start (main thread). True when an installer was started.
bool offer_update(HWND owner, const std::string& base, const std::string& reply) {
    g_update_entries.clear();
    // 101 is the only status that leads to an offer.
    if (read_update_reply(reply) != 101) return false;
    const std::string name = last_entry(kUpdateName);
    if (name.empty()) {
        log_printf("update: the reply names no update; nothing is offered");
        g_update_entries.clear();
        return false;
    }
    const int major = to_int16(last_entry(kUpdateMajor)), minor = to_int16(last_entry(kUpdateMinor));
    // The revision is not cut to 16 bits; revision_letter turns any value outside 1 to 26 into a
    // blank.
    const int revision = std::atoi(last_entry(kUpdateRevision).c_str());
    const std::string found = update_version_text(name, major, minor, revision);
    const std::string key = NetSetting("UpdateKey");
    if (key.empty()) {
        // Nothing is downloaded without a key to check it: the version is
        // reported and the update server's page offered.
        const std::string first_line = found.substr(0, found.find('\n'));
        log_printf("update: %s (no UpdateKey: only its page is offered)", first_line.c_str());
        if (AskConsentA(owner, (first_line + "\n" + base).c_str(), table_text(2),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES)
            ShellExecuteA(owner, "open", base.c_str(), nullptr, nullptr, 1);
        g_update_entries.clear();
        return false;
    }
    update_manifest_t manifest;
    std::string why;
    // The manifest is verified before the user is asked, so a refused update shows up only in the
    // log.
    if (!verify_update_manifest(reply, key, &manifest, &why)) {
        log_printf("update: the update is refused: %s", why.c_str());
        g_update_entries.clear();
        return false;
    }
    if (AskConsentA(owner, found.c_str(), table_text(2), MB_YESNO | MB_ICONQUESTION) != IDYES) {
        MessageBoxA(owner, table_text(155), table_text(3), MB_OK | MB_ICONINFORMATION);
        g_update_entries.clear();
        return false;
    }
    const std::string folder = make_private_folder();
    if (folder.empty()) {
        log_printf("update: no private folder for the download can be made");
        g_update_entries.clear();
        return false;
    }
    const std::string title =
        foundation::safe_format(table_text(156), {name, major, minor, revision_letter(revision)});
    // One folder with two names: the native path makes, removes and starts things, and the engine
    // path is what the download's file handles take.
    const std::string engine_folder = temporary_engine_path(folder);
    if (engine_folder.empty()) {
        log_printf("update: the private folder for the download cannot be named");
        remove_folder(folder);
        g_update_entries.clear();
        return false;
    }
    // The dialog is modal, so the manifest and the controller on this stack frame live until the
    // worker has been joined.
    UpdateDownloadController controller(manifest, engine_folder, title);
    const INT_PTR result = DialogBoxParamA(nullptr, kUpdateDownloadDialog, owner, controller, 0);
    g_update_entries.clear();
    // Any result but 1 means that the download was cancelled or failed, or that the dialog did not
    // run; its files are of no use then.
    if (result != 1 || manifest.exec.empty()) {
        remove_folder(folder);
        clear_temporary_folder();
        return false;
    }
    // The owner needs the execute permission for the start below. The folder is not removed after
    // it, since the installer runs from there.
    const std::string program = folder + "/" + manifest.exec;
    ::chmod(program.c_str(), 0700);
    long id = 0;
    if (!win::backend::shell().Start(program, {}, &id)) {
        log_printf("update: %s could not be started", manifest.exec.c_str());
        return false;
    }
    return true;
}

// The start-up's check under way: its exchange runs on a thread of its own.
struct startup_check_t {
    // Guards the three fields below. The thread fills `ok` and `reply` before it sets `done`, so a
    // waiter that sees `done` finds both complete.
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool ok = false;
    std::string reply;
};

struct startup_check_state_t {
    std::shared_ptr<startup_check_t> check;  // null: none under way
    // Kept apart from the check because poll_startup_update_check still needs it after the check
    // has been taken and reset.
    std::string base;
    std::thread thread;
    // A thread never joined (an end that skipped the shut-down) is left to
    // the process's end rather than ending it here.
    ~startup_check_state_t() {
        if (thread.joinable()) thread.detach();
    }
};

startup_check_state_t& startup_check() {
    static startup_check_state_t s;
    return s;
}

// Takes the finished exchange's reply and joins its thread; false while the
// exchange goes on (or when none runs).
bool take_startup_reply(std::chrono::milliseconds wait, bool* ok, std::string* reply) {
    startup_check_state_t& s = startup_check();
    if (!s.check) return false;
    {
        std::unique_lock<std::mutex> hold(s.check->lock);
        // A wait of 0 looks at `done` once and returns, which lets the frame poll call this
        // without holding up the game.
        if (!s.check->changed.wait_for(hold, wait, [&] { return s.check->done; })) return false;
        *ok = s.check->ok;
        *reply = std::move(s.check->reply);
    }
    // `done` is set at the very end of the thread, so this join is short. The mutex is released by
    // now, which matters because the reset below can destroy it together with the check.
    if (s.thread.joinable()) s.thread.join();
    s.check.reset();
    return true;
}

}  // namespace

bool check_for_update(HWND owner) {
    // Each check starts empty: entries of an earlier check never carry over.
    g_update_entries.clear();
    const std::string base = NetSetting("UpdateServer");
    if (base.empty()) return false;
    // What an earlier check left in the update folder goes first.
    clear_temporary_folder();
    std::string reply;
    // Blocks the calling thread until the reply is complete or has failed, unlike the start-up
    // check.
    if (!fetch_update_reply(base, base + "?" + build_service_query(), &reply)) return false;
    return offer_update(owner, base, reply);
}

int run_update_check() {
    g_update_entries.clear();
    // An earlier check must be joined or detached first: assigning to a std::thread that is still
    // joinable ends the program.
    end_startup_update_check();
    const std::string base = NetSetting("UpdateServer");
    if (base.empty()) return 0;
    // What an earlier check left in the update folder goes first.
    clear_temporary_folder();
    startup_check_state_t& s = startup_check();
    s.base = base;
    s.check = std::make_shared<startup_check_t>();
    // Everything is captured by value, as this function may return while the exchange goes on. The
    // query is built here on the calling thread, and the copied shared_ptr keeps the check alive
    // for the thread.
    s.thread = std::thread([check = s.check, base, url = base + "?" + build_service_query()] {
        std::string reply;
        const bool ok = fetch_update_reply(base, url, &reply);
        std::lock_guard<std::mutex> hold(check->lock);
        check->ok = ok;
        check->reply = std::move(reply);
        check->done = true;
        check->changed.notify_all();
    });
    // A server that answers at once is heard before anything is shown; a
    // slow one does not hold the start: its reply is taken in the frames.
    bool ok = false;
    std::string reply;
    if (!take_startup_reply(std::chrono::milliseconds(kUpdateReplyGraceMs), &ok, &reply)) {
        log_printf("update: the update server has not answered yet; the game starts meanwhile");
        return 0;
    }
    // 1 means that an installer was started; no update, a refusal and a failed exchange all give
    // 0.
    return ok && offer_update(nullptr, base, reply) ? 1 : 0;
}

// A reply is handled once: taking it resets the check, so later calls return 0 until a new check
// starts. The question and the download dialog run inside this call.
int poll_startup_update_check(HWND owner) {
    bool ok = false;
    std::string reply;
    if (!take_startup_reply(std::chrono::milliseconds(0), &ok, &reply)) return 0;
    return ok && offer_update(owner, startup_check().base, reply) ? 1 : 0;
}

// Ends a running check and throws its reply away; without one it does nothing. A check that is
// already done is simply joined, and only one still under way has its transfers cancelled.
void end_startup_update_check() {
    startup_check_state_t& s = startup_check();
    if (!s.check) return;
    bool ok = false;
    std::string reply;
    if (take_startup_reply(std::chrono::milliseconds(0), &ok, &reply)) return;
    // The exchange is cut off at its next wait; a thread that still does not
    // end is left to the program's end (it holds its own state).
    InternetSetTransfersCancelled(true);
    if (take_startup_reply(std::chrono::milliseconds(kUpdateEndWaitMs), &ok, &reply)) return;
    log_printf("update: the update check did not end; it is left to the program's end");
    // Detached so that a later run_update_check can put a new thread in this place.
    if (s.thread.joinable()) s.thread.detach();
    s.check.reset();
}

int run_update_check_for(HWND owner) { return check_for_update(owner) ? 1 : 0; }

}  // namespace shell
