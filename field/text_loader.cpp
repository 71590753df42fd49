/*
 * Cuts a text into tokens in place and passes them to a subclass's Parse. ParseText keeps two
 * equal buffers: Tokenize writes zeros into work_, while lines_ stays whole so that SkipComments
 * and CurrentLine can find line ends at the same offsets. Token pointers lead into work_, so they
 * are valid only until Parse returns, and a parser must copy what it wants to keep.
 */
#include "field/text_loader.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/files/file_io.h"
#include "foundation/files/resource_path.h"
#include "platform/win32/text.h"

CTextLoader::CTextLoader(const char* name) : name_(name ? name : "") {}

CTextLoader::~CTextLoader() = default;

void CTextLoader::Output(const char* text) { log_printf("%s", text); }

const char* CTextLoader::Delimiters() { return ", \t\r\n"; }

int CTextLoader::IsComment(const char* token) { return token && token[0] == '/' && token[1] == '/'; }

int CTextLoader::IsKeyword(const char* token) { return token && token[0] == '@'; }

int CTextLoader::IsNumber(const char* token) {
    if (!token) return 0;
    char c = token[0];
    // Looks at the first character alone, so a lone "-" or "+x" also passes.
    return (c >= '0' && c <= '9') || c == '+' || c == '-';
}

int CTextLoader::IsReal(const char* token) { return token && (IsNumber(token) || token[0] == '.'); }

bool CTextLoader::Load(const resource_path_t& path) {
    if (path.empty()) return false;
    win::DWORD size = 0;
    owned_file_buffer_t data(load_file(path, &size), size);
    if (!data || size == 0) return false;
    // Set before parsing because ReportError prints it; a load that fails earlier keeps the
    // previous path.
    path_ = path.str();
    return ParseText(data.text(), size);
}

bool CTextLoader::ParseText(const char* data, size_t size) {
    if (!data) size = 0;
    work_.assign(data, data + size);
    work_.push_back('\0');
    work_.push_back('\0');
    // Copied before the first Tokenize call, which starts overwriting delimiters.
    lines_ = work_;
    text_ = work_.data();
    pushed_back_ = false;
    token_ = Tokenize(text_);
    SkipComments();
    bool ok = Parse(token_);
    // The working copy goes; the line copy stays for later error lines.
    work_.clear();
    work_.shrink_to_fit();
    text_ = nullptr;
    token_ = nullptr;
    continuation_ = nullptr;
    return ok;
}

char* CTextLoader::Tokenize(char* start) {
    // A null start resumes after the previous token. The text a, "b c" gives a and then b c, since
    // delimiters inside quotes do not split.
    char* p = start ? start : continuation_;
    if (!p) return nullptr;
    const char* delimiters = Delimiters();
    while (*p && std::strchr(delimiters, *p)) p = win::CharNextA(p);
    if (!*p) {
        continuation_ = nullptr;
        return nullptr;
    }
    char* token;
    char* end;
    if (*p == '"') {
        token = p + 1;
        end = token;
        while (*end && *end != '"') end = win::CharNextA(end);
        // An unclosed quote runs to the end of the text.
    } else {
        token = p;
        end = p;
        while (*end && !std::strchr(delimiters, *end)) ++end;
    }
    if (*end) {
        *end = '\0';
        continuation_ = end + 1;
    } else {
        continuation_ = end;  // at the final zero: the next search finds nothing
    }
    return token;
}

void CTextLoader::SkipComments() {
    while (token_ && IsComment(token_)) {
        // Restart at the line after the comment's, found in the untouched copy.
        size_t at = size_t(token_ - text_);
        // The line end may already be a zero in the working text, because it can be the delimiter
        // that ended this token.
        const char* q = lines_.data() + at;
        while (*q && *q != '\r' && *q != '\n') ++q;
        if (!*q) {
            token_ = nullptr;
            continuation_ = nullptr;
            return;
        }
        if (q[0] == '\r' && q[1] == '\n') ++q;
        ++q;
        token_ = Tokenize(text_ + (q - lines_.data()));
    }
}

const char* CTextLoader::NextToken() {
    // Holds one token: pushing back twice still returns it once.
    if (pushed_back_) {
        pushed_back_ = false;
        return token_;
    }
    token_ = Tokenize(nullptr);
    SkipComments();
    return token_;
}

bool CTextLoader::PushBack() {
    pushed_back_ = true;
    return true;
}

int CTextLoader::CurrentLine() const {
    const char* base = lines_.data();
    if (lines_.size() < 2) return 1;
    size_t length = std::strlen(base);
    size_t limit = length;
    if (token_ && text_) {
        limit = size_t(token_ - text_);
    } else if (length > 0 && (base[length - 1] == '\n' || base[length - 1] == '\r')) {
        // A final line end closes the last line; it opens none.
        limit = length - 1;
        if (limit > 0 && base[limit - 1] == '\r' && base[limit] == '\n') --limit;
    }
    int line = 1;
    for (size_t i = 0; i < limit; ++i) {
        if (base[i] == '\r') {
            if (i + 1 < limit && base[i + 1] == '\n') ++i;
            ++line;
        } else if (base[i] == '\n') {
            ++line;
        }
    }
    return line;
}

void CTextLoader::ReportError(const char* format, ...) {
    char message[4096];
    va_list args;
    va_start(args, format);
    // Messages longer than the buffer are cut, not overrun.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    char line[8192];
    std::snprintf(line, sizeof line, "%s: error: file(%s): line(%d): %s", name_.c_str(), path_.c_str(), CurrentLine(),
                  message);
    Output(line);
}
