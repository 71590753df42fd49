// A font device in memory: glyph textures are byte arrays of their format,
// every draw is recorded, formats can be refused and icon images scripted.
#pragma once
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "media/text/font_device.h"

namespace fonttest {

// Stands in for a font device with plain memory, so a test can look at texels and draws without a
// graphics backend. The device hands out glyph textures and icons, and both append their draws to
// the one log the device owns, in call order. They hold a raw pointer to that log, so the device
// must stay in place and outlive any draw made through them. Failures, refused formats and icon
// sizes are read from public fields at the moment of the call, so a test sets them beforehand.
struct DrawCall {
    std::string texture;  // texture or icon name
    float_rect_t source, destination;
    uint32_t colour = 0;
    // Only icon draws set these; glyph draws leave both false.
    bool point = false, mip = false;
};

class MemoryGlyphTexture final : public glyph_texture_t {
public:
    MemoryGlyphTexture(int size, uint32_t format, std::string name, std::vector<DrawCall>* log)
        : size_(size), format_(format), name_(std::move(name)), log_(log) {
        // Formats other than these two take 2 bytes a texel, so an A4L4 texture of size 64 holds
        // 4096 bytes and an A8R8G8B8 one 16384.
        bpp_ = format == glyph_format::A4L4 ? 1 : format == glyph_format::A8R8G8B8 ? 4 : 2;
        bytes_.assign(size_t(size) * size_t(size) * size_t(bpp_), 0);
    }
    uint32_t format() const override { return format_; }
    int width() const override { return size_; }
    int height() const override { return size_; }
    // A null rectangle means the whole texture. The pitch is that of a full row even for a part:
    // with size 64 and 2 bytes a texel, left 3 and top 2 start at byte (2 x 64 + 3) x 2 = 262,
    // pitch 128. A rejected rectangle leaves the outputs and the lock count alone.
    win::HRESULT lock(const win::RECT* r, void** bits, int* pitch) override {
        win::RECT whole{0, 0, size_, size_};
        const win::RECT& rect = r ? *r : whole;
        if (rect.left < 0 || rect.top < 0 || rect.right > size_ || rect.bottom > size_) return win::D3DERR_INVALIDCALL;
        *bits = bytes_.data() + (size_t(rect.top) * size_t(size_) + size_t(rect.left)) * size_t(bpp_);
        *pitch = size_ * bpp_;
        ++locks_;
        return 0;
    }
    win::HRESULT unlock() override { return 0; }
    win::HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t colour) override {
        // Recorded before the result is chosen, so a draw made to fail still shows in the log.
        log_->push_back({name_, s, d, colour});
        return fail_draws_ ? win::D3DERR_INVALIDCALL : 0;
    }
    // The texel value at (x, y) as an integer of the format's width.
    uint32_t Texel(int x, int y) const {
        // Zeroed first because a narrow format fills only the lowest bytes on a little-endian
        // machine.
        uint32_t v = 0;
        std::memcpy(&v, bytes_.data() + (size_t(y) * size_t(size_) + size_t(x)) * size_t(bpp_), size_t(bpp_));
        return v;
    }
    const std::string& name() const { return name_; }
    int locks() const { return locks_; }
    bool fail_draws_ = false;

private:
    int size_;
    uint32_t format_;
    std::string name_;
    std::vector<DrawCall>* log_;
    int bpp_;
    std::vector<uint8_t> bytes_;
    int locks_ = 0;
};

class MemoryIcon final : public icon_texture_t {
public:
    MemoryIcon(std::string name, int w, int h, std::vector<DrawCall>* log) : name_(std::move(name)), w_(w), h_(h), log_(log) {}
    int width() const override { return w_; }
    int height() const override { return h_; }
    const std::string& name() const override { return name_; }
    win::HRESULT draw(const float_rect_t& s, const float_rect_t& d, uint32_t colour, bool point, bool mip) override {
        log_->push_back({name_, s, d, colour, point, mip});
        return 0;
    }

private:
    std::string name_;
    int w_, h_;
    std::vector<DrawCall>* log_;
};

class MemoryFontDevice final : public font_device_t {
public:
    win::HRESULT create_texture(int size, uint32_t format, const std::string& name,
                                std::shared_ptr<glyph_texture_t>* out) override {
        // Logged before the refusals, so the formats a caller tried and fell back from can be read
        // in order.
        created_.push_back(name + "/" + std::to_string(format));
        if (fail_all_) return win::D3DERR_NOTAVAILABLE;
        if (refused_.count(format)) return win::D3DERR_WRONGTEXTUREFORMAT;
        auto t = std::make_shared<MemoryGlyphTexture>(size, format, name, &draws_);
        // The shared reference keeps the texels readable after the font has let go of its texture.
        textures_.push_back(t);
        *out = t;
        return 0;
    }
    win::HRESULT render_target_size(int* w, int* h) override {
        *w = target_w_;
        *h = target_h_;
        return 0;
    }
    win::HRESULT load_icon_image(const std::string& path, std::shared_ptr<icon_texture_t>* out) override {
        auto it = images_.find(path);
        if (it == images_.end()) return win::D3DERR_INVALIDCALL;
        *out = std::make_shared<MemoryIcon>(path, it->second.first, it->second.second, &draws_);
        return 0;
    }
    bool mip_map_setting() override { return mip_; }

    // Gives the earliest created texture whose name starts with the prefix, or null; an empty
    // prefix matches the first one.
    std::shared_ptr<MemoryGlyphTexture> Find(const std::string& prefix) const {
        for (const auto& t : textures_)
            if (t->name().rfind(prefix, 0) == 0) return t;
        return nullptr;
    }

    std::vector<DrawCall> draws_;
    std::vector<std::string> created_;
    std::vector<std::shared_ptr<MemoryGlyphTexture>> textures_;
    std::set<uint32_t> refused_;
    // Icon path to width and height; loading a path that has no entry fails.
    std::map<std::string, std::pair<int, int>> images_;
    bool fail_all_ = false;
    bool mip_ = false;
    int target_w_ = 1024, target_h_ = 576;
};

}  // namespace fonttest
