// The fake text raster: fixed metrics for exact layouts. A single-byte
// character (ASCII, half-width katakana) advances em/2, any other em; the
// ascent is round(0.8 em), the line height em; every visible glyph is a box
// of its advance by em with full coverage inside a one-pixel empty border;
// white space draws nothing. Calls are recorded; start-up and font creation
// can be made to fail.
#pragma once
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdiplus/text_raster.h"

namespace platform::fake {

struct FakeFaceOptions {
    bool variable_pitch = false;
    // The text metrics then report tmMaxCharWidth = tmAveCharWidth (a fixed
    // pitch that the atlas layout uses); otherwise max = em, average = em/2.
    bool narrow_max = false;
    bool world_unit = true;
};

class FixedRaster final : public win::backend::TextRaster {
public:
    int Startup() override;
    void Shutdown() override;
    std::shared_ptr<win::backend::RasterFont> CreateFont(const win::LOGFONTA& lf) override;
    std::vector<win::backend::RasterFace> Faces() override;

    // Back to the start state: no calls, no failures, default faces.
    void Reset();
    // Options of a face (CP932 name, exact bytes); other faces use the defaults.
    void SetFace(const std::string& face, const FakeFaceOptions& options);
    void SetDefaultFace(const FakeFaceOptions& options);
    // The next Startup calls return this status (0 = Ok) n times.
    void FailStartup(int status, int times = 1);
    // The next n font creations of the face ("" = any) fail.
    void FailCreateFont(const std::string& face, int times = 1);
    // "Startup", "Shutdown", "CreateFont <face bytes> <height>", "Render U+XXXX".
    std::vector<std::string> Calls();
    void ClearCalls();
    int RenderCount();

    void Record(std::string call);

private:
    std::mutex lock_;
    std::vector<std::string> calls_;
    std::map<std::string, FakeFaceOptions> faces_;
    FakeFaceOptions default_face_;
    int fail_startup_status_ = 0, fail_startup_times_ = 0;
    std::string fail_create_face_;
    int fail_create_times_ = 0;
    int renders_ = 0;
};

FixedRaster& TextRaster();

}  // namespace platform::fake
