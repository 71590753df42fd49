// sampleassets OUTDIR SOURCEDIR: writes the sample game's generated files
// into OUTDIR from the descriptions in SOURCEDIR (the sample folder):
//   art/colours.json    the named colours the other descriptions use
//   art/pictures.json   the pictures (title, scene, battle, camp, menus,
//                       effects, save and load screens), drawn as PNG
//   art/figures.json    the characters' pose sheets with their sprite
//                       files, and the message window's frame sprite
//   art/sounds.json     sound effects, voices and music, synthesised as WAV
//   art/meshes.json     the field and dungeon meshes, boxes of colour
//   tables/*.json       the record files without a table header (title
//                       items, credits, dungeon units, name plates, cursors)
//   maps/*.txt          the dungeon maps, turned from UTF-8 into CP932
// The tables with a header are written by fldtool and vtree; the build runs
// all three for the sample game.
#include <cstdio>

#include "tools/sampleassets/art.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sampleassets OUTDIR SOURCEDIR\n");
        return 2;
    }
    sampleart::Output out(argv[1], argv[2]);
    sampleart::json colours;
    if (!out.ReadJson("art/colours.json", &colours)) return 1;
    try {
        for (const auto& [name, value] : colours.items()) {
            uint32_t c = 0;
            if (!sampleart::ParseColour(value, out.colours, &c)) {
                sampleart::Fault("art/colours.json", name + " is no colour");
                return 1;
            }
            out.colours[name] = c;
        }
    } catch (const std::exception& e) {
        sampleart::Fault("art/colours.json", e.what());
        return 1;
    }
    bool ok = sampleart::WritePictures(out);
    ok = sampleart::WriteFigures(out) && ok;
    ok = sampleart::WriteSounds(out) && ok;
    ok = sampleart::WriteMeshes(out) && ok;
    ok = sampleart::WriteRecords(out) && ok;
    return ok ? 0 : 1;
}
