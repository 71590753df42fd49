// The keyword texts of field meshes and scenes: any text is read to its end
// or to its first error without reading outside the text, and what the
// readers store stays within the ranges they promise.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "field/extension_texts.h"

namespace {

class QuietMeshText : public CXFileExtend {
public:
    void Output(const char*) override {}
};

class QuietFieldText : public CFieldExtend {
public:
    explicit QuietFieldText(SFieldMapInfo* info) : CFieldExtend(info) {}
    void Output(const char*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    QuietMeshText mesh;
    mesh.ParseText(text, size);
    for (const SXFileMaterial& e : mesh.entries) {
        if (e.drawOrder < 0 || e.drawOrder > 15 || e.blendMode < 0 || e.blendMode > 14) std::abort();
        if (e.scrollStages < 0 || e.scrollStages > 2) std::abort();
        if (e.animeFrames.size() > size_t(kMaxAnimeFrames)) std::abort();
        if (!(e.zBias >= 0 && e.zBias <= 16)) std::abort();
        if (!e.animeFrames.empty() && !(e.animeCycle > 0)) std::abort();
    }
    SFieldMapInfo info;
    QuietFieldText field(&info);
    field.ParseText(text, size);
    if (!std::isfinite(info.cameraMin.yaw) || !std::isfinite(info.cameraMax.yaw) ||
        info.cameraMax.yaw < info.cameraMin.yaw)
        std::abort();
    if (info.bgForm < 0 || info.bgForm > 3) std::abort();
    return 0;
}
