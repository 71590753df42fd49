// Message text layout: one line of a scenario message at a time, broken by a
// column limit with the line-head rules of Japanese text (continuation lines
// of dialogue indented one full-width space, closing punctuation hanging at
// the end of a full line, the column doubled from the third line of a page),
// with colour tags "[rrggbb]" / "[aarrggbb]" / "[]", ruby groups
// "{base/ruby}", global words "#d" and line-break escapes. A line is drawn at
// once into the window's text texture, or its characters are queued and
// appear one by one at the text speed (the typing queue).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class D3DFont;

namespace scenario {

// Draws text at texture position (x, y): (x, y, font, colour, colourCarry, text).
using TextDrawCallback = void (*)(int x, int y, D3DFont* font, uint32_t colour, uint32_t* colour_carry,
                                  const char* text);

struct TextQueueEntry {
    double time = -1;  // -1 once drawn
    TextDrawCallback callback = nullptr;
    int x = 0, y = 0;
    D3DFont* font = nullptr;  // a reference is held while queued
    uint32_t colour = 0;
    std::string text;
};

inline constexpr int kNoDrawPoint = 0x7FFFFFFF;
// A line laid out without a right edge (beyond its column limit).
inline constexpr int kNoRightEdge = 0x7FFFFFFF;
inline constexpr int kDefaultTextColumn = 31;
inline constexpr size_t kLineBufferSize = 2048;
// The column is clamped so a line always fits the line buffer with its tags.
inline constexpr int kMaxTextColumn = 480;

struct TextQueue {
    std::vector<TextQueueEntry> entries;
    double pushTime = 0;
    double now = 0;
    int endX = 0, endY = 0;
    double drawTime = -1;
    double pageCharTime = -1;  // "TextSpeed"'s time, read once per page (-1: not yet)
    int drawPointX = kNoDrawPoint, drawPointY = kNoDrawPoint;
    int column = kDefaultTextColumn;
    TextQueue() { entries.reserve(256); }
};
TextQueue& text_queue();

// Auto-mode wait of the message in milliseconds.
uint32_t& auto_wait();

// The per-character seconds of a "TextSpeed" value (index clamped to 12).
double TextSpeedSeconds(int32_t text_speed);
// The "TextSpeed" setting's entry.
double CharacterTime();
double text_seconds_per_character();

// The system functions of the text.
void SetTextColumn(int count);
void SetTextDrawPoint(int x, int y);
void SetTextDrawTime(double seconds);

// Every "#" followed by decimal digits replaced by that global word.
std::string ExpandGlobalWords(const char* text);

bool LayoutMessageLine(const char* name, const char* text, int* counter, uint32_t* colour_carry, bool* page_start,
                       bool name_mode, D3DFont* font, bool first_of_message);
// The indent of a laid-out line whose text starts at `rest`: unless it opens
// with an opening bracket (a full-width space counts as one except on the
// first chunk of a text), the line buffer starts with one full-width space;
// otherwise, with a proportional font, the result is how far x moves right so
// that the bracket ends where the indent would. `buffer` is the empty line buffer.
int LineIndent(const char* rest, bool first_chunk, D3DFont* font, char* buffer);
// Whether the current window's next text row (in `font`, null: the window's)
// fits the text area: the first row of a page always does, and so does every
// row at a draw point.
bool NextMessageRowFits(D3DFont* font = nullptr);
// right_edge: where the target stops showing; a line also ends before a
// character that would reach past it (every line keeps at least one).
bool LayoutLine(int x, int y, const char* text, int* counter, char* buffer, uint32_t colour,
                uint32_t* colour_carry, bool breaks, TextDrawCallback callback, D3DFont* font, bool typing,
                int right_edge = kNoRightEdge);

void DrawMessageText(int x, int y, D3DFont* font, uint32_t colour, uint32_t* colour_carry, const char* text);

void QueueCharacter(TextDrawCallback callback, int x, int y, D3DFont* font, uint32_t colour, const char* text,
                    bool advance);
void NoteTextEnd(int x, int y, D3DFont* font, const char* text);
void FireDueTextEvents();
bool AllTextEventsFired();
void MakeTextEventsDue();
// Drops every queued character (their font references too) and sets both clocks to 0.
void ClearTextQueue();
// The queue after a game-state reset: empty, with the default time, point and column.
void ResetTextQueue();
// The column limit: 31 while a backlog view exists or a BacklogLayout
// measures, otherwise the script's column.
int TextColumn();
// While one lives, text is laid out as the backlog view lays it out (31
// columns) without moving the end of the message window's text.
class BacklogLayout {
public:
    BacklogLayout();
    ~BacklogLayout();
    BacklogLayout(const BacklogLayout&) = delete;
    BacklogLayout& operator=(const BacklogLayout&) = delete;

private:
    bool was_;
};
// The back buffer becomes the render target again after text was drawn into a window.
void FinishMessageTextDraw();
// The "_text" command's minimum: start is "MsgAutoInterval" when the page had
// no lines before the message, else the wait itself; a longer wait becomes
// start + max(wait - start, max(200, "MsgAutoInterval")).
void ApplyAutoWaitMinimum(bool page_had_no_lines);
void WaitMarkOffset(int* x, int* y);

// The width of text in the font, tags skipped (0 without a font).
int MeasureText(D3DFont* font, const char* begin, const char* end);

}  // namespace scenario
