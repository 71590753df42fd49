// The framework's diagnostic stream into the log. Writers compose a line,
// end it with "\r\n" and flush; the flush hands the text to log_write.
// Error lines read: source path, "(", line, "): error: " or "): warning: ", text.
#pragma once
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace ronsel {

class logstreambuf : public std::streambuf {
public:
    logstreambuf();
    ~logstreambuf() override;

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    std::string buffer_;
};

class logstream : public std::ostream {
public:
    static logstream& instance();

private:
    logstream();
    logstreambuf buf_;
};

// Writes one framework error or warning line and flushes:
// "<source>(<line>): error: <text>\r\n".
void log_error_line(const char* source, int line, const std::string& text);
void log_warning_line(const char* source, int line, const std::string& text);

// Data text made safe for a log line: every control byte (below 0x20, and
// 0x7F) written as \xHH, so a file or script cannot break or forge lines.
// Backslashes stay as they are (CP932 trail bytes may be 0x5C).
std::string printable_log_text(std::string_view text);

}  // namespace ronsel
