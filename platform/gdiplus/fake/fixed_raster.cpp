/*
 * Stands in for a real text raster with faces whose metrics follow from the requested height, so
 * that layouts can be checked to the pixel. FixedRaster keeps the call log, the failure counters
 * and the options of each face under one mutex. CreateFont copies the options into a FixedFont, so
 * later option changes or a Reset leave existing fonts as they are. Each FixedFont reports its
 * renders back through Record. TextRaster hands out one shared instance, whose state lasts until
 * Reset.
 */
#include "platform/gdiplus/fake/fixed_raster.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace platform::fake {

namespace {

bool SingleByte(char32_t c) { return c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F); }
bool White(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Holds a plain pointer to the raster that made it, so that raster must outlive the font.
class FixedFont final : public win::backend::RasterFont {
public:
    FixedFont(FixedRaster* owner, const win::LOGFONTA& lf, const FakeFaceOptions& o) : owner_(owner) {
        // The sign of the height is dropped: -16 and 16 both give em 16, and 0 falls back to 16.
        int h = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
        if (h == 0) h = 16;
        m_.em = h;
        // For em 16 this is floor(12.8 + 0.5) = 13, and the descent takes the remaining 3, so the
        // two sum to the line height.
        m_.ascent = std::floor(0.8 * h + 0.5);
        m_.descent = h - m_.ascent;
        m_.line_height = h;
        m_.ave_char_width = int(std::floor(h / 2.0 + 0.5));
        m_.max_char_width = o.narrow_max ? m_.ave_char_width : h;
        m_.variable_pitch = o.variable_pitch;
        m_.world_unit = o.world_unit;
        m_.weight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
        m_.italic = lf.lfItalic != 0;
        m_.units_per_em = 1000;
        m_.ascender_units = 800;
        m_.descender_units = -200;
        m_.line_gap_units = 0;
        // The name may fill the whole array without a terminator, hence the bounded length.
        m_.family.assign(lf.lfFaceName, strnlen(lf.lfFaceName, win::LF_FACESIZE));
        m_.style = m_.weight >= 600 ? "Bold" : "Regular";
    }
    const win::backend::RasterFontMetrics& Metrics() const override { return m_; }
    double Advance(char32_t ch, bool grid_fit) override {
        // For em 15 a single-byte character advances 7.5, or 8 when grid-fitted.
        double a = SingleByte(ch) ? m_.em / 2.0 : m_.em;
        return grid_fit ? std::floor(a + 0.5) : a;
    }
    bool Render(char32_t ch, bool, win::backend::GlyphCoverage* out) override {
        char buf[32];
        std::snprintf(buf, sizeof buf, "Render U+%04X", unsigned(ch));
        // Recorded before the white space test, so blanks count as renders too.
        owner_->Record(buf);
        out->left = 0;
        out->top = int(m_.ascent);
        // The box width is rounded whatever the hint: at em 15 an "A" is 8 wide even where its
        // advance is 7.5.
        out->width = int(std::floor(Advance(ch, false) + 0.5));
        out->rows = int(m_.em);
        // assign overwrites what an earlier glyph left in a reused buffer.
        out->coverage.assign(size_t(out->width) * size_t(out->rows), 0);
        if (White(ch)) return true;
        // An "A" at em 16 is 8 by 16 and gets columns 1 to 6 of rows 1 to 14. A box two pixels
        // wide or less is all border and stays empty.
        for (int y = 1; y + 1 < out->rows; ++y)
            for (int x = 1; x + 1 < out->width; ++x) out->coverage[size_t(y) * size_t(out->width) + size_t(x)] = 255;
        return true;
    }

private:
    FixedRaster* owner_;
    win::backend::RasterFontMetrics m_;
};

}  // namespace

int FixedRaster::Startup() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.push_back("Startup");
    // The call is logged first, so failed attempts show up in the log as well.
    if (fail_startup_times_ > 0) {
        --fail_startup_times_;
        return fail_startup_status_;
    }
    return 0;
}

void FixedRaster::Shutdown() { Record("Shutdown"); }

std::shared_ptr<win::backend::RasterFont> FixedRaster::CreateFont(const win::LOGFONTA& lf) {
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, win::LF_FACESIZE));
    FakeFaceOptions options;
    {
        std::lock_guard<std::mutex> hold(lock_);
        calls_.push_back("CreateFont " + face + " " + std::to_string(lf.lfHeight));
        // Only a matching face uses up a planned failure; other faces pass and leave the counter
        // alone.
        if (fail_create_times_ > 0 && (fail_create_face_.empty() || fail_create_face_ == face)) {
            --fail_create_times_;
            return nullptr;
        }
        auto it = faces_.find(face);
        options = it == faces_.end() ? default_face_ : it->second;
    }
    return std::make_shared<FixedFont>(this, lf, options);
}

std::vector<win::backend::RasterFace> FixedRaster::Faces() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<win::backend::RasterFace> out;
    // Lists only faces named through SetFace, in byte order of their names; the default options
    // add no entry.
    for (const auto& [face, o] : faces_) {
        bool ascii = true;
        for (unsigned char c : face) ascii = ascii && c < 0x80;
        out.push_back({face, win::BYTE(ascii ? 0 : 128), o.variable_pitch});
    }
    return out;
}

void FixedRaster::Reset() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
    faces_.clear();
    default_face_ = FakeFaceOptions{};
    fail_startup_status_ = fail_startup_times_ = 0;
    fail_create_face_.clear();
    fail_create_times_ = 0;
    renders_ = 0;
}

void FixedRaster::SetFace(const std::string& face, const FakeFaceOptions& options) {
    std::lock_guard<std::mutex> hold(lock_);
    faces_[face] = options;
}

void FixedRaster::SetDefaultFace(const FakeFaceOptions& options) {
    std::lock_guard<std::mutex> hold(lock_);
    default_face_ = options;
}

void FixedRaster::FailStartup(int status, int times) {
    std::lock_guard<std::mutex> hold(lock_);
    fail_startup_status_ = status;
    fail_startup_times_ = times;
}

void FixedRaster::FailCreateFont(const std::string& face, int times) {
    std::lock_guard<std::mutex> hold(lock_);
    fail_create_face_ = face;
    fail_create_times_ = times;
}

std::vector<std::string> FixedRaster::Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
}

void FixedRaster::ClearCalls() {
    std::lock_guard<std::mutex> hold(lock_);
    calls_.clear();
    // Zeroed with the log, so the count matches the renders still listed.
    renders_ = 0;
}

int FixedRaster::RenderCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return renders_;
}

// Takes the lock itself, and std::mutex is not recursive: code that already holds the lock must
// push to calls_ directly, as Startup and CreateFont do.
void FixedRaster::Record(std::string call) {
    std::lock_guard<std::mutex> hold(lock_);
    if (call.rfind("Render", 0) == 0) ++renders_;
    calls_.push_back(std::move(call));
}

FixedRaster& TextRaster() {
    static FixedRaster r;
    return r;
}

}  // namespace platform::fake
