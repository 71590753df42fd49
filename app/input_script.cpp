#include "app/input_script.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "foundation/system/log.h"
#include "foundation/system/state_reset.h"
#include "shell/shell_state.h"

namespace app {

namespace {

// A test script is small; anything larger is no script of ours.
constexpr long kMaxScriptBytes = 1 << 20;
constexpr int kMaxFrame = 1000000;

struct InputScriptState {
    bool read = false;
    std::vector<ScriptedInput> entries;
    size_t next = 0;
    int presented = 0;
    // Events held back for a later frame: a key's release, a click's press
    // (a frame after the pointer came) and its release.
    struct Pending {
        int frame;
        win::TestInputEvent event;
    };
    std::vector<Pending> pending;
    int pointer_x = 0, pointer_y = 0;  // where the script last put the pointer
};
InputScriptState& input_state() {
    static InputScriptState s;
    return s;
}

// A whole decimal number in [lo, hi].
bool read_int(const std::string& word, int lo, int hi, int* out) {
    if (word.empty() || word.size() > 9) return false;
    const bool negative = word[0] == '-';
    if (word.find_first_not_of("0123456789", negative ? 1 : 0) != std::string::npos || word.size() == (negative ? 1u : 0u))
        return false;
    const long v = std::strtol(word.c_str(), nullptr, 10);
    if (v < lo || v > hi) return false;
    *out = int(v);
    return true;
}

// The window system spells a few keys as one word ("PageDown") that people
// write as two ("Page Down"): the two-word form is taken as the key's name.
std::string window_system_key_name(const std::string& key) {
    static const char* const kOneWord[] = {"PageUp", "PageDown", "CapsLock", "PrintScreen", "ScrollLock"};
    std::string joined;
    for (char c : key)
        if (c != ' ') joined += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* name : kOneWord) {
        std::string lower = name;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (joined == lower) return name;
    }
    return key;
}

bool read_line(const std::string& line, ScriptedInput* out) {
    std::istringstream in(line);
    std::string frame, word;
    if (!(in >> frame >> word)) return false;
    if (!read_int(frame, 1, kMaxFrame, &out->frame)) return false;
    using Kind = win::TestInputEvent::Kind;
    win::TestInputEvent& e = out->event;
    std::string rest, extra;
    if (word == "click" || word == "rclick") {
        std::string x, y;
        if (!(in >> x >> y) || (in >> extra)) return false;
        if (!read_int(x, -32768, 32767, &e.x) || !read_int(y, -32768, 32767, &e.y)) return false;
        e.kind = Kind::button_down;
        e.button = word == "click" ? 1 : 3;
        return true;
    }
    // The pointer alone: "point X Y" moves it there; "hold X Y" moves it
    // there and holds the left button down (from the next frame on) until a
    // "letgo" line lets it go where the pointer then is.
    if (word == "point" || word == "hold") {
        std::string x, y;
        if (!(in >> x >> y) || (in >> extra)) return false;
        if (!read_int(x, -32768, 32767, &e.x) || !read_int(y, -32768, 32767, &e.y)) return false;
        e.kind = word == "point" ? Kind::mouse_move : Kind::button_down;
        out->release = word == "point" ? ScriptedInput::Release::next_frame : ScriptedInput::Release::by_line;
        return true;
    }
    if (word == "letgo") {
        if (in >> extra) return false;
        e.kind = Kind::button_up;
        return true;
    }
    if (word == "move") {
        std::string x, y;
        if (!(in >> x >> y) || (in >> extra)) return false;
        if (!read_int(x, -32768, 32767, &e.x) || !read_int(y, -32768, 32767, &e.y)) return false;
        e.kind = Kind::window_move;
        return true;
    }
    if (word == "close") {
        if (in >> extra) return false;
        e.kind = Kind::close;
        return true;
    }
    if (word == "wheel") {
        std::string n;
        if (!(in >> n) || (in >> extra)) return false;
        if (!read_int(n, -100, 100, &e.steps) || e.steps == 0) return false;
        e.kind = Kind::wheel;
        return true;
    }
    // A key name may hold spaces ("Page Down", "Left Shift").
    e.kind = Kind::key_down;
    using Release = ScriptedInput::Release;
    if (word == "tap" || word == "press" || word == "release") {
        if (word == "release") e.kind = Kind::key_up;
        out->release = word == "tap" ? Release::at_once : Release::by_line;
        if (!(in >> word)) return false;  // the key's name follows
    }
    std::getline(in, rest);
    e.key = word + rest;
    while (!e.key.empty() && (e.key.back() == ' ' || e.key.back() == '\t' || e.key.back() == '\r')) e.key.pop_back();
    e.key = window_system_key_name(e.key);
    return true;
}

void read_script() {
    InputScriptState& s = input_state();
    if (s.read) return;
    s.read = true;
    const char* path = std::getenv("ORVEN4_INPUT");
    if (!path || !*path) return;
    // A file of the machine the test runs on, not a game resource.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) {
        log_printf("ORVEN4_INPUT: %s cannot be read", path);
        return;
    }
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && long(text.size()) <= kMaxScriptBytes)
        text.append(buffer, n);
    std::fclose(f);
    if (long(text.size()) > kMaxScriptBytes) {
        log_printf("ORVEN4_INPUT: %s is larger than %ld bytes; no input is fed", path, kMaxScriptBytes);
        return;
    }
    s.entries = parse_input_script(text);
}

win::TestInputEvent release_of(const win::TestInputEvent& press) {
    win::TestInputEvent up = press;
    up.kind = press.kind == win::TestInputEvent::Kind::key_down ? win::TestInputEvent::Kind::key_up
                                                                : win::TestInputEvent::Kind::button_up;
    return up;
}

bool feed(win::HWND window, const win::TestInputEvent& e, int frame) {
    if (win::FeedTestInput(window, e)) return true;
    // A key or button let go once the window has closed (the game ended
    // itself on its press) has nothing left to reach: not worth a line.
    using Kind = win::TestInputEvent::Kind;
    if ((e.kind == Kind::key_up || e.kind == Kind::button_up) && !win::IsWindow(window)) return false;
    log_printf("ORVEN4_INPUT: the input of frame %d (%s) could not be fed", frame,
               e.kind == win::TestInputEvent::Kind::close ? "close" : e.key.empty() ? "mouse" : e.key.c_str());
    return false;
}

}  // namespace

std::vector<ScriptedInput> parse_input_script(const std::string& text) {
    std::vector<ScriptedInput> out;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        ScriptedInput entry;
        if (!read_line(line, &entry)) {
            log_printf("ORVEN4_INPUT: line %d is no \"FRAME KEY\", \"FRAME tap|press|release KEY\", "
                       "\"FRAME click X Y\", \"FRAME rclick X Y\", \"FRAME point|hold X Y\", \"FRAME letgo\", "
                       "\"FRAME wheel N\", \"FRAME close\" or "
                       "\"FRAME move X Y\" entry; "
                       "left out",
                       number);
            continue;
        }
        out.push_back(entry);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
    return out;
}

bool input_script_requested() {
    read_script();
    return !input_state().entries.empty();
}

void feed_scripted_input() {
    read_script();
    InputScriptState& s = input_state();
    if (s.entries.empty()) return;
    ++s.presented;
    const win::HWND window = shell::shell_state().main_window;
    std::vector<InputScriptState::Pending> due;
    std::erase_if(s.pending, [&](const InputScriptState::Pending& p) {
        if (p.frame > s.presented) return false;
        due.push_back(p);
        return true;
    });
    for (const auto& p : due) feed(window, p.event, p.frame);
    using Kind = win::TestInputEvent::Kind;
    while (s.next < s.entries.size() && s.entries[s.next].frame <= s.presented) {
        const ScriptedInput& entry = s.entries[s.next++];
        if (entry.frame != s.presented) continue;
        win::TestInputEvent e = entry.event;
        if (e.kind == Kind::mouse_move || e.kind == Kind::button_down) s.pointer_x = e.x, s.pointer_y = e.y;
        if (e.kind == Kind::button_up) {
            e.x = s.pointer_x, e.y = s.pointer_y;  // let go where the pointer is
            feed(window, e, entry.frame);
            continue;
        }
        if (e.kind == Kind::button_down) {
            // The pointer comes to the place first, as a hand moves it there;
            // the button goes down after the next frame and, for a click, up
            // after the one after.
            win::TestInputEvent move = e;
            move.kind = Kind::mouse_move;
            if (feed(window, move, entry.frame)) {
                s.pending.push_back({s.presented + 1, e});
                if (entry.release != ScriptedInput::Release::by_line)
                    s.pending.push_back({s.presented + 2, release_of(e)});
            }
            continue;
        }
        if (!feed(window, e, entry.frame) || e.kind != Kind::key_down) continue;
        // A tap goes up before the program reads its input again.
        if (entry.release == ScriptedInput::Release::at_once) feed(window, release_of(e), entry.frame);
        if (entry.release == ScriptedInput::Release::next_frame) s.pending.push_back({s.presented + 1, release_of(e)});
    }
}

namespace {
void reset_input_script() { input_state() = InputScriptState{}; }
const foundation::StateReset kInputScriptReset("app.input_script", foundation::kAppLayer, reset_input_script);
}  // namespace

}  // namespace app
