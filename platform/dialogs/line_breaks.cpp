#include "platform/dialogs/line_breaks.h"

#include <algorithm>
#include <cstring>

namespace win {
namespace {

// The byte length of the UTF-8 character starting at `text[i]` (1 for a stray byte).
size_t CharLength(std::string_view text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return std::min(n, text.size() - i);
}

// Marks that close a phrase and may not begin a line.
bool ClosingMark(std::string_view ch) {
    static const char* const kMarks[] = {"。", "、", "，", "．", "・", "：", "；", "？", "！", "ー", "」", "』",
                                         "）", "】", "〕", "〉", "》", "’", "”", "…", "ぁ", "ぃ", "ぅ", "ぇ",
                                         "ぉ", "っ", "ゃ", "ゅ", "ょ", "ァ", "ィ", "ゥ", "ェ", "ォ", "ッ", "ャ",
                                         "ュ", "ョ", "々", "゛", "゜"};
    if (ch.size() == 1) return std::strchr(".,;:!?)]}%", ch[0]) != nullptr && ch[0] != '\0';
    for (const char* m : kMarks)
        if (ch == m) return true;
    return false;
}

bool LatinWordChar(std::string_view ch) {
    return ch.size() == 1 && ch[0] != ' ' && static_cast<unsigned char>(ch[0]) > 0x20;
}

// Breaks one paragraph (no line ends in it).
void BreakParagraph(std::string_view text, float width, const std::function<float(std::string_view)>& measure,
                    std::vector<std::string>* out) {
    size_t start = 0;
    while (start < text.size()) {
        // The longest run of whole characters from `start` that fits.
        size_t end = start, fit = start;
        while (end < text.size()) {
            const size_t next = end + CharLength(text, end);
            if (measure(text.substr(start, next - start)) > width && end > start) break;
            end = next;
            fit = end;
        }
        if (fit >= text.size()) {
            out->emplace_back(text.substr(start));
            return;
        }
        // Latin text breaks after its last space, where the line has one.
        size_t cut = fit;
        if (LatinWordChar(text.substr(fit, CharLength(text, fit)))) {
            const size_t space = text.substr(start, fit - start).rfind(' ');
            if (space != std::string_view::npos && space > 0) cut = start + space + 1;
        }
        // Closing marks stay with the line before.
        while (cut < text.size() && ClosingMark(text.substr(cut, CharLength(text, cut)))) cut += CharLength(text, cut);
        std::string line(text.substr(start, cut - start));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out->push_back(std::move(line));
        start = cut;
        while (start < text.size() && text[start] == ' ') ++start;
    }
}

}  // namespace

std::vector<std::string> BreakLines(std::string_view utf8, float width,
                                    const std::function<float(std::string_view)>& measure) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        const size_t nl = utf8.find('\n', start);
        std::string_view paragraph = utf8.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
        if (paragraph.empty()) lines.emplace_back();
        else BreakParagraph(paragraph, width, measure, &lines);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return lines;
}

}  // namespace win
