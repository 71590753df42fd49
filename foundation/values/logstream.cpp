/*
 * Gathers text written to one shared stream and passes it to log_write when the stream is flushed.
 * The line helpers write a whole message and flush at once, so each call delivers its line without
 * delay. A single recursive mutex guards the buffer.
 */
#include "foundation/values/logstream.h"

#include "foundation/system/log.h"

namespace ronsel {

namespace {
std::recursive_mutex& stream_lock() {
    static std::recursive_mutex m;
    return m;
}
}  // namespace

logstreambuf::logstreambuf() { buffer_.reserve(4096); }

logstreambuf::~logstreambuf() { sync(); }

logstreambuf::int_type logstreambuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    std::lock_guard<std::recursive_mutex> g(stream_lock());
    char ch = traits_type::to_char_type(c);
    // sync() hands the text over as a C string, so a stored null character would cut off
    // everything after it.
    if (ch != '\0') buffer_.push_back(ch);
    return c;
}

int logstreambuf::sync() {
    if (buffer_.empty()) return 0;
    std::lock_guard<std::recursive_mutex> g(stream_lock());
    if (!buffer_.empty()) {
        log_write(buffer_.c_str());
        buffer_.clear();
    }
    return 0;
}

// The base class is built before buf_ exists, so the buffer is attached in the body; rdbuf() also
// clears the error state left by the null buffer.
logstream::logstream() : std::ostream(nullptr) { rdbuf(&buf_); }

logstream& logstream::instance() {
    stream_lock();  // built first, so it outlives the stream's final flush at exit
    static logstream stream;
    return stream;
}

namespace {
// Made through its getter during static initialisation (its lock first), so the
// stream exists before the entry point.
[[maybe_unused]] logstream& g_stream_at_start = logstream::instance();
}  // namespace

void log_error_line(const char* source, int line, const std::string& text) {
    logstream& out = logstream::instance();
    out << source << '(' << line << "): error: " << text << "\r\n";
    out.flush();
}

void log_warning_line(const char* source, int line, const std::string& text) {
    logstream& out = logstream::instance();
    out << source << '(' << line << "): warning: " << text << "\r\n";
    out.flush();
}

std::string printable_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        // Without the unsigned cast, bytes from 0x80 up could be negative and be taken for control
        // characters. They pass through unchanged, while a tab becomes "\x09".
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            static const char kHex[] = "0123456789ABCDEF";
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace ronsel
