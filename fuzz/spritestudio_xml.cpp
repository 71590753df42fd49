// Fuzz target: the part-animation XML readers. The first byte picks the file
// kind (project, anime pack, cell map); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "foundation/system/log.h"
#include "sprite/spritestudio/ss_interpolate.h"
#include "sprite/spritestudio/ss_model.h"

// Logging is switched off once, before the first input. Each input is then parsed as XML and read
// into one of three models through an archiver opened at the root element that kind expects. For
// an anime pack the keys around the middle frame are also looked up and interpolated.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    set_logging_enabled(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The remainder gives every byte value a kind: 0 project, 1 anime pack, 2 cell map. A first
    // byte of 97 gives 1.
    const int kind = data[0] % 3;
    SsXmlFile file;
    if (!file.Parse(reinterpret_cast<const char*>(data + 1), size - 1)) return 0;
    if (kind == 0) {
        SsProject project;
        SsXmlIArchiver ar(file.Root("SpriteStudioProject"));
        project.Serialize(ar);
        (void)project.GetAnimePackPath(0);
        (void)project.GetCellMapPath(0);
    } else if (kind == 1) {
        SsAnimePack pack;
        SsXmlIArchiver ar(file.Root("SpriteStudioAnimePack"));
        pack.Serialize(ar);
        for (auto& anim : pack.animeList)
            for (auto& part : anim->partAnimes)
                for (auto& attr : part->attributes) {
                    const SsKeyframe* a = attr->FindKeyAtOrBefore(anim->settings.frameCount / 2);
                    const SsKeyframe* b = attr->FindKeyAfter(anim->settings.frameCount / 2);
                    if (a && b) {
                        // A copy, because the key times are overwritten with those of the two keys
                        // found; the loaded key stays as read.
                        SsCurve c = a->curve;
                        c.startKeyTime = float(a->time);
                        c.endKeyTime = float(b->time);
                        (void)SsInterpolate(a->ipType, 0.5f, 0.0f, 1.0f, c);
                    }
                }
    } else {
        SsCellMap map;
        SsXmlIArchiver ar(file.Root("SpriteStudioCellMap"));
        map.Serialize(ar);
    }
    return 0;
}
