// The real text raster: faces found through fontconfig, glyphs from FreeType.
// The engine's Japanese face names map to the IPA fonts (fixed-pitch gothic
// and mincho, proportional gothic and mincho); other names go through
// fontconfig with lang=ja; the last resort is Noto Sans CJK JP. Each font
// keeps its own FreeType library and face under its own lock, so fonts may be
// used from any thread.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/gdiplus/text_raster.h"
#include "platform/win32/background_task.h"
#include "platform/win32/text.h"

namespace win::backend {
namespace {

// The outcome of one name lookup: Match fills it, Resolve caches it and FreeTypeFont::Open reads
// it.
struct FaceFile {
    std::string path;
    // Which face to take from a file that holds several, as font collections do; handed on to
    // FT_Open_Face.
    int index = 0;
    bool variable_pitch = true;
    // Whether the file's own design is already bold, and below already slanted. Open synthesizes
    // just the style that was asked for and that the file lacks.
    bool bold = false;
    bool italic = false;
};

struct MapEntry {
    const char* name;    // UTF-8, as the engine writes it (CP932 there)
    const char* family;  // installed family
    bool variable_pitch;
};
// The pitch given here overrides what fontconfig reports, even when the fallback family stands in
// for a missing one. Faces lists these names first without checking that their families are
// installed.
const MapEntry kFaceMap[] = {
    {"Arial", "IPAPGothic", true},
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "IPAGothic", false},  // MS Gothic
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE6\x98\x8E\xE6\x9C\x9D", "IPAPMincho", true},            // MS PMincho
    {"\xE3\x83\xA1\xE3\x82\xA4\xE3\x83\xAA\xE3\x82\xAA", "IPAPGothic", true},                           // Meiryo
    {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "IPAMincho", false},                          // MS Mincho
};
const char kFallbackFamily[] = "Noto Sans CJK JP";

// Guards g_resolved as well as fontconfig. It isn't recursive, so code that holds it must not call
// Resolve.
std::mutex g_fc_lock;
std::map<std::string, FaceFile> g_resolved;

// Folds case for ASCII bytes alone and compares the rest exactly, so "ARIAL" equals "Arial" but
// the full-width letters of the Japanese names must match byte for byte.
bool AsciiEqualNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = (unsigned char)a[i], y = (unsigned char)b[i];
        if (x < 0x80 && y < 0x80) {
            if (std::tolower(x) != std::tolower(y)) return false;
        } else if (x != y) {
            return false;
        }
    }
    return true;
}

// Fontconfig's best match for a family with Japanese coverage. exact: only
// accept a match whose family is the one asked for.
bool Match(const std::string& family, bool exact, FaceFile* out) {
    // The caller must hold g_fc_lock, since nothing in here takes it. On failure *out is left
    // untouched, which lets Resolve try one candidate after another with the same FaceFile.
    if (!FcInit()) return false;
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have run on the pattern; without them the
    // configured aliases and the defaults would play no part in the match.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pat, &result);
    FcPatternDestroy(pat);
    if (!match) return false;
    bool ok = false;
    FcChar8* file = nullptr;
    FcChar8* got_family = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        // Fontconfig answers with its nearest font even when the family isn't installed, so an
        // exact request has to check the name itself.
        bool family_ok = !exact;
        // A font may carry several family names, for example one per language. The loop runs until
        // the index passes the last one and accepts a hit on any.
        for (int i = 0; exact && FcPatternGetString(match, FC_FAMILY, i, &got_family) == FcResultMatch; ++i)
            if (family == reinterpret_cast<const char*>(got_family)) family_ok = true;
        if (family_ok) {
            // The path is copied here because file points into match, which is destroyed below.
            out->path = reinterpret_cast<const char*>(file);
            int index = 0, spacing = 0, weight = 0, slant = 0;
            if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch) out->index = index;
            // A pattern without a spacing value counts as variable pitch; just mono and dual
            // spacing count as fixed.
            out->variable_pitch = !(FcPatternGetInteger(match, FC_SPACING, 0, &spacing) == FcResultMatch &&
                                    (spacing == FC_MONO || spacing == FC_DUAL));
            // A face lighter than FC_WEIGHT_BOLD, such as a demibold one, counts as not bold and
            // is thickened when a weight of 600 or more is asked for.
            if (FcPatternGetInteger(match, FC_WEIGHT, 0, &weight) == FcResultMatch) out->bold = weight >= FC_WEIGHT_BOLD;
            if (FcPatternGetInteger(match, FC_SLANT, 0, &slant) == FcResultMatch) out->italic = slant != FC_SLANT_ROMAN;
            ok = true;
        }
    }
    FcPatternDestroy(match);
    return ok;
}

bool Resolve(const std::string& cp932_face, FaceFile* out) {
    std::lock_guard<std::mutex> hold(g_fc_lock);
    // The key is the name as the caller spelled it, so "arial" and "Arial" take one entry each
    // although both lead to the same map row.
    auto it = g_resolved.find(cp932_face);
    if (it != g_resolved.end()) {
        *out = it->second;
        return true;
    }
    std::string utf8 = win::text::Cp932ToUtf8(cp932_face);
    FaceFile f;
    bool found = false;
    for (const MapEntry& e : kFaceMap) {
        if (AsciiEqualNoCase(utf8, e.name)) {
            // The mapped family is tried exactly, then the fallback. Leaving the loop with found
            // still false lets the looser search for the name itself have a go.
            found = Match(e.family, true, &f);
            if (found) f.variable_pitch = e.variable_pitch;
            else if ((found = Match(kFallbackFamily, true, &f))) f.variable_pitch = e.variable_pitch;
            break;
        }
    }
    if (!found && !utf8.empty()) found = Match(utf8, false, &f);
    if (!found) found = Match(kFallbackFamily, true, &f);
    if (!found) return false;
    // Successes alone are cached, so a name that failed goes through fontconfig again on the next
    // request.
    g_resolved[cp932_face] = f;
    *out = f;
    return true;
}

// FreeType reads the face file through positional reads into its own
// buffers instead of mapping the whole file: a CJK face is several MiB, and
// the scattered glyphs a page uses would otherwise keep a 64 KiB run of the
// mapping resident for each, in every font made from the file.
unsigned long ReadFaceFile(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
    // FreeType takes a nonzero result as an error when count is 0, but takes the number of bytes
    // read otherwise. An offset equal to the size is still a valid seek.
    if (count == 0) return offset <= stream->size ? 0 : 1;  // a seek: 0 when it lies within the file
    const int fd = int(stream->descriptor.value);
    unsigned long done = 0;
    // pread may return fewer bytes than asked or be interrupted, so the loop goes on until the
    // count is met. End of file or an error ends it early, and the short total tells FreeType that
    // the read failed.
    while (done < count) {
        const ssize_t n = pread(fd, buffer + done, count - done, off_t(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<unsigned long>(n);
    }
    return done;
}

void CloseFaceFile(FT_Stream stream) {
    if (stream->descriptor.value >= 0) close(int(stream->descriptor.value));
    // The -1 turns a repeated call into a no-op. That happens on normal destruction: FT_Done_Face
    // gets here through the stream's close hook and the destructor then calls it again; a second
    // close could hit a descriptor reused elsewhere.
    stream->descriptor.value = -1;
}

// One face at one size, with its metrics fixed by Open and its glyph data filled in on demand. The
// FreeType face has a single glyph slot that each load overwrites, so Advance and Render both hold
// lock_ from loading to reading the result.
class FreeTypeFont final : public RasterFont {
public:
    ~FreeTypeFont() override {
        // The face goes before the library that owns its memory, and both go while stream_, a
        // member that the face reads through, still exists.
        if (face_) FT_Done_Face(face_);  // closes the stream
        if (lib_) FT_Done_FreeType(lib_);
        CloseFaceFile(&stream_);         // when no face was made from it
    }

    // Call this once, before the font is shared, as it writes the members without lock_. After a
    // false return the object is good just for destruction, which releases whatever had been
    // opened by then.
    bool Open(const LOGFONTA& lf, const FaceFile& file) {
        if (FT_Init_FreeType(&lib_) != 0) return false;
        if (!OpenStream(file.path)) return false;
        FT_Open_Args args{};
        args.flags = FT_OPEN_STREAM;
        args.stream = &stream_;
        if (FT_Open_Face(lib_, &args, file.index, &face_) != 0) return false;
        if (!FT_IS_SCALABLE(face_)) return false;
        double upem = face_->units_per_EM ? face_->units_per_EM : 2048;
        double asc_u = face_->ascender, desc_u = -face_->descender;
        int gap_u = 0;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2))) {
            // The Windows ascent and descent replace the face's general ones when they are set,
            // and so also decide the em size for a positive lfHeight.
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                asc_u = os2->usWinAscent;
                desc_u = os2->usWinDescent;
            }
            // Still in design units at this point; it becomes pixels once the scale is known.
            m_.ave_char_width = os2->xAvgCharWidth;
            gap_u = os2->sTypoLineGap;
        }
        double em;
        // A negative height is the em size itself, a positive one the whole cell. With 1000 units
        // per em, ascent 900 and descent 300, a height of -24 gives em 24, while 24 gives 24 *
        // 1000 / 1200 = 20.
        if (lf.lfHeight < 0) em = -double(lf.lfHeight);
        else if (lf.lfHeight > 0) em = lf.lfHeight * upem / (asc_u + desc_u);
        else em = 16;
        // At 72 dpi a point is a pixel, so the size goes in as pixels in 1/64 steps: em 12.5
        // becomes 800.
        if (FT_Set_Char_Size(face_, 0, FT_F26Dot6(std::lround(em * 64)), 72, 72) != 0) return false;
        double scale = em / upem;
        m_.em = em;
        m_.ascent = asc_u * scale;
        m_.descent = desc_u * scale;
        m_.line_height = m_.ascent + m_.descent;
        // Half an em stands in when the font states no average width.
        m_.ave_char_width = int(std::lround((m_.ave_char_width ? m_.ave_char_width : upem / 2) * scale));
        m_.max_char_width = int(std::lround(face_->max_advance_width * scale));
        m_.variable_pitch = file.variable_pitch;
        m_.weight = lf.lfWeight == 0 ? 400 : lf.lfWeight;
        m_.italic = lf.lfItalic != 0;
        m_.units_per_em = unsigned(upem);
        m_.ascender_units = int(asc_u);
        m_.descender_units = -int(desc_u);
        m_.line_gap_units = gap_u;
        // strnlen bounds the copy, as a name may fill the whole array without a terminator.
        m_.family.assign(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
        m_.style = m_.weight >= 600 ? (m_.italic ? "Bold Italic" : "Bold") : (m_.italic ? "Italic" : "Regular");
        synth_bold_ = m_.weight >= 600 && !file.bold;
        synth_italic_ = lf.lfItalic && !file.italic;
        // Extra width in 1/64 pixel: a 24th of the em, at least half a pixel. Em 24 gives 64, one
        // pixel; em 12 gives 32, and smaller sizes stay there. Advance and RenderLocked use the
        // same value, so glyph and advance widen together.
        bold_strength_ = synth_bold_ ? std::max<FT_Pos>(32, FT_Pos(std::lround(em * 64 / 24.0))) : 0;
        return true;
    }

    // Needs no lock, because m_ isn't written again after Open.
    const RasterFontMetrics& Metrics() const override { return m_; }

    double Advance(char32_t ch, bool grid_fit) override {
        std::lock_guard<std::mutex> hold(lock_);
        // The low bit holds grid_fit, so the two advances of a character have separate entries:
        // 'A' (65) uses 130 and 131.
        uint64_t key = (uint64_t(ch) << 1) | (grid_fit ? 1 : 0);
        auto it = advances_.find(key);
        if (it != advances_.end()) return it->second;
        double adv = 0;
        if (FT_Load_Char(face_, ch, grid_fit ? (FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP) : (FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) == 0) {
            // The hinted advance is in 1/64 pixel and is rounded after the bold width is added:
            // 512 + 43 is 8.67 pixels, which gives 9. The other branch reads the unhinted advance
            // in 1/65536 pixel and keeps the fraction.
            if (grid_fit) adv = std::floor((face_->glyph->advance.x + bold_strength_) / 64.0 + 0.5);
            else adv = face_->glyph->linearHoriAdvance / 65536.0 + bold_strength_ / 64.0;
        }
        // A character that fails to load is stored with advance 0, so it isn't tried again.
        advances_.emplace(key, adv);
        return adv;
    }

    bool Render(char32_t ch, bool mono, GlyphCoverage* out) override {
        std::lock_guard<std::mutex> hold(lock_);
        // The printable ASCII glyphs are kept once rendered.
        const bool ascii = ch >= kFirstAscii && ch <= kLastAscii;
        // The two modes are kept apart because their hinting and coverage differ. 'A' sits at
        // index 65 - 32 = 33.
        AsciiGlyph* kept = ascii ? &ascii_[mono ? 1 : 0][ch - kFirstAscii] : nullptr;
        if (kept && kept->state != AsciiGlyph::kUnknown) {
            if (kept->state == AsciiGlyph::kFailed) return false;
            *out = kept->coverage;
            return true;
        }
        const bool ok = RenderLocked(ch, mono, out);
        // Failure is remembered too, so a bad glyph costs one attempt per mode. Characters outside
        // the range are rendered anew on each call.
        if (kept) {
            kept->state = ok ? AsciiGlyph::kRendered : AsciiGlyph::kFailed;
            if (ok) kept->coverage = *out;
        }
        return ok;
    }

    static constexpr char32_t kFirstAscii = 32, kLastAscii = 126;

private:
    // The caller must hold lock_. *out is written only after rendering has succeeded, so a false
    // return leaves it as it was.
    bool RenderLocked(char32_t ch, bool mono, GlyphCoverage* out) {
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
        if (FT_Load_Char(face_, ch, flags) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (synth_italic_) {
                // Moves each point sideways by 0x366A / 0x10000, about 0.21, of its height: 10
                // pixels above the baseline shifts about 2.1 to the right. The baseline and the
                // heights stay put.
                FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
                FT_Outline_Transform(&slot->outline, &shear);
            }
            // Thickens horizontally alone, so the glyph keeps its height and still fits the
            // metrics.
            if (synth_bold_) FT_Outline_EmboldenXY(&slot->outline, bold_strength_, 0);
        }
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return false;
        const FT_Bitmap& b = slot->bitmap;
        out->left = slot->bitmap_left;
        out->top = slot->bitmap_top;
        out->width = int(b.width);
        out->rows = int(b.rows);
        // A blank glyph such as a space has no pixels: coverage ends up empty and the call still
        // succeeds.
        out->coverage.assign(size_t(b.width) * size_t(b.rows), 0);
        for (unsigned y = 0; y < b.rows; ++y) {
            // Rows are pitch bytes apart, which can differ from the width because of padding or,
            // in mono bitmaps, packed bits.
            const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
            for (unsigned x = 0; x < b.width; ++x) {
                unsigned v;
                // Mono rows hold eight pixels a byte, leftmost in the high bit: x = 10 tests 0x20
                // in byte 1. Gray values are stretched so that the top level becomes 255.
                if (b.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
                else if (b.pixel_mode == FT_PIXEL_MODE_GRAY) v = b.num_grays > 1 ? row[x] * 255u / (b.num_grays - 1u) : 0;
                else v = 0;
                out->coverage[size_t(y) * b.width + x] = uint8_t(v);
            }
        }
        return true;
    }

    struct AsciiGlyph {
        enum State { kUnknown, kRendered, kFailed } state = kUnknown;
        GlyphCoverage coverage;
    };

    std::mutex lock_;
    AsciiGlyph ascii_[2][kLastAscii - kFirstAscii + 1];  // [mono]
    bool OpenStream(const std::string& path) {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        struct stat st {};
        // Anything but a non-empty regular file below 2 GiB is refused. The descriptor enters
        // stream_ after these checks, so until then it must be closed here.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
            static_cast<unsigned long long>(st.st_size) > 0x7FFFFFFFull) {
            close(fd);
            return false;
        }
        stream_.descriptor.value = fd;
        stream_.size = static_cast<unsigned long>(st.st_size);
        stream_.read = &ReadFaceFile;
        stream_.close = &CloseFaceFile;
        return true;
    }

    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
    // A zeroed record would name descriptor 0, and destroying a font whose file never opened would
    // then close standard input.
    FT_StreamRec stream_ = [] {
        FT_StreamRec s{};
        s.descriptor.value = -1;
        return s;
    }();
    RasterFontMetrics m_;
    bool synth_bold_ = false, synth_italic_ = false;
    FT_Pos bold_strength_ = 0;
    std::unordered_map<uint64_t, double> advances_;
};

// Opens fonts on request and can have one ready ahead of time. PrepareFont records the key, warms
// the font on warming_ and publishes it in prepared_font_; CreateFont compares its request with
// that key and waits for the warming if they agree.
class FreeTypeRaster final : public TextRaster {
public:
    // Loading the font configuration reads the configuration files and the
    // font caches: done beside the rest of the start-up, under the lock that
    // every fontconfig call here takes.
    void Prepare() override {
        preparing_.StartOnce([] {
            std::lock_guard<std::mutex> fc(g_fc_lock);
            FcInit();
        });
    }

    int Startup() override {
        preparing_.Wait();
        std::lock_guard<std::mutex> hold(g_fc_lock);
        // Gives Startup its status, which the call in Prepare discards. With a configuration
        // already loaded FcInit just reports success.
        return FcInit() ? 0 : 1;
    }
    void Shutdown() override {}

    std::shared_ptr<RasterFont> CreateFont(const LOGFONTA& lf) override {
        bool prepared = false;
        {
            std::lock_guard<std::mutex> hold(prepared_lock_);
            prepared = preparing_font_ && SameOpenedFont(prepared_key_, lf);
        }
        if (prepared) {
            // The lock must be free while waiting: the warming task takes it to publish the font,
            // so holding it here would deadlock.
            warming_.Wait();
            std::lock_guard<std::mutex> hold(prepared_lock_);
            // Callers that match the key share this one font object. If warming produced none, the
            // request falls through to an ordinary open.
            if (prepared_font_) return prepared_font_;
        }
        return OpenFont(lf);
    }

    void PrepareFont(const LOGFONTA& lf) override {
        {
            std::lock_guard<std::mutex> hold(prepared_lock_);
            if (preparing_font_) return;
            // Flag and key are set before the task starts, so a CreateFont that follows at once
            // already recognizes the font.
            preparing_font_ = true;
            prepared_key_ = lf;
        }
        // lf is captured by value because the caller's LOGFONTA may be gone when the task runs.
        warming_.StartOnce([this, lf] {
            std::shared_ptr<FreeTypeFont> font = OpenFont(lf);
            if (!font) return;
            // Glyphs are warmed just in the mode that lfQuality suggests; those of the other mode
            // are rendered when first asked for.
            const bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
            GlyphCoverage glyph;
            for (char32_t ch = FreeTypeFont::kFirstAscii; ch <= FreeTypeFont::kLastAscii; ++ch) {
                font->Advance(ch, false);
                font->Advance(ch, true);
                font->Render(ch, mono, &glyph);
            }
            // The font is published after the loop, so whoever finds it here finds the ASCII
            // caches filled.
            std::lock_guard<std::mutex> hold(prepared_lock_);
            prepared_font_ = std::move(font);
        });
    }

    std::vector<RasterFace> Faces() override {
        std::vector<RasterFace> out;
        for (const MapEntry& e : kFaceMap) {
            std::string name = win::text::Utf8ToCp932(e.name);
            bool ascii = std::strcmp(e.name, "Arial") == 0;
            out.push_back({name, BYTE(ascii ? 0 : 128), e.variable_pitch});
        }
        std::lock_guard<std::mutex> hold(g_fc_lock);
        // Without fontconfig the mapped names are still returned.
        if (!FcInit()) return out;
        FcPattern* pat = FcPatternCreate();
        FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
        FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
        FcObjectSet* os = FcObjectSetBuild(FC_FAMILY, FC_SPACING, nullptr);
        FcFontSet* set = FcFontList(nullptr, pat, os);
        if (set) {
            for (int i = 0; i < set->nfont; ++i) {
                FcChar8* family = nullptr;
                if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
                bool exact = false;
                std::string name = win::text::Utf8ToCp932(reinterpret_cast<const char*>(family), &exact);
                // The name has to fit lfFaceName with its terminator, and a family whose
                // conversion isn't reported as exact is left out.
                if (!exact || name.empty() || name.size() >= size_t(LF_FACESIZE)) continue;
                bool dup = false;
                // The first entry for a name wins, so a mapped name keeps its own pitch when an
                // installed family is called the same.
                for (const RasterFace& f : out) dup = dup || f.face == name;
                if (dup) continue;
                int spacing = 0;
                bool variable = !(FcPatternGetInteger(set->fonts[i], FC_SPACING, 0, &spacing) == FcResultMatch &&
                                  (spacing == FC_MONO || spacing == FC_DUAL));
                out.push_back({name, 128, variable});
            }
            // The family strings belong to the set, which therefore lives until the loop has
            // converted them.
            FcFontSetDestroy(set);
        }
        FcObjectSetDestroy(os);
        FcPatternDestroy(pat);
        return out;
    }

private:
    // A font opens alike for two LOGFONTs that agree in these.
    static bool SameOpenedFont(const LOGFONTA& a, const LOGFONTA& b) {
        // Italic is compared as a yes or no, since Open just tests it for nonzero. Quality is left
        // out because it affects rendering calls, not how the font opens.
        return a.lfHeight == b.lfHeight && a.lfWeight == b.lfWeight && (a.lfItalic != 0) == (b.lfItalic != 0) &&
               std::strncmp(a.lfFaceName, b.lfFaceName, LF_FACESIZE) == 0;
    }

    // Uses no member state, so callers and the warming task can run it at the same time. Resolve
    // holds the fontconfig lock for the lookup alone; the FreeType work happens outside it.
    static std::shared_ptr<FreeTypeFont> OpenFont(const LOGFONTA& lf) {
        FaceFile file;
        if (!Resolve(std::string(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE)), &file)) return nullptr;
        auto font = std::make_shared<FreeTypeFont>();
        if (!font->Open(lf, file)) return nullptr;
        return font;
    }

    win::BackgroundTask preparing_;
    std::mutex prepared_lock_;  // the three below
    bool preparing_font_ = false;
    LOGFONTA prepared_key_{};
    std::shared_ptr<FreeTypeFont> prepared_font_;
    win::BackgroundTask warming_;  // last: joined before the members above go
};

}  // namespace

TextRaster& real_text_raster() {
    static FreeTypeRaster r;
    return r;
}

}  // namespace win::backend
