// animtool: what the game's part-animation loader reads from a project.
//   animtool info PROJECT.sspj [--game-dir DIR]
// prints the project as JSON on stdout: settings, each anime pack (model parts,
// animations with their tracks and key counts) and each cell map (image, size,
// cells). Files named by the project that cannot be read are reported on
// stderr and skipped, as the game skips them.
#include <getopt.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <string>

#include "foundation/files/resource_path.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/version.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/text.h"
#include "sprite/spritestudio/ss_model.h"
#include "sprite/spritestudio/ss_path.h"
#include "tools/common/json.h"

namespace {

using toolsjson::make_number;
using toolsjson::make_string;
using toolsjson::value;

const char kUsage[] =
    "Usage: animtool info PROJECT.sspj [--game-dir DIR]\n"
    "\n"
    "Prints, as JSON, what the game's loader reads from a part-animation project:\n"
    "its settings, each anime pack (parts with name, parent index and type; the\n"
    "animations with name, fps, frame count and, per part, the attribute tags\n"
    "with their key counts) and each cell map (name, image path, image size when\n"
    "the image is found, cells with name, position, size and pivot).\n"
    "\n"
    "  --game-dir DIR  the game's program folder; the project and every file it\n"
    "                  names must lie inside it (default: the project's folder)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Exit status: 0 when the project was read (files it names that cannot be read\n"
    "are reported on stderr and left out), 1 when it could not be read, 2 for\n"
    "wrong arguments.\n";

std::string Utf8(const std::string& cp932) { return win::text::Cp932ToUtf8(cp932); }

std::string Shown(const std::string& cp932_path) {
    std::string s = Utf8(cp932_path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

value Num(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return make_number(buf);
}

value Object() {
    value v;
    v.kind = value::object;
    return v;
}

value Array() {
    value v;
    v.kind = value::array;
    return v;
}

value Pair(const SsFloat2& f) {
    value v = Array();
    v.items.push_back(Num(f.x));
    v.items.push_back(Num(f.y));
    return v;
}

void Put(value& object, const char* name, value v) { object.members.emplace_back(name, std::move(v)); }

value PackJson(const SsAnimePack& pack) {
    value out = Object();
    Put(out, "name", make_string(Utf8(pack.name)));
    value parts = Array();
    for (const auto& p : pack.model.partList) {
        value part = Object();
        Put(part, "name", make_string(Utf8(p->name)));
        Put(part, "index", Num(p->arrayIndex));
        Put(part, "parent", Num(p->parentIndex));
        Put(part, "type", Num(p->type));
        parts.items.push_back(std::move(part));
    }
    Put(out, "parts", std::move(parts));
    value animations = Array();
    for (const auto& a : pack.animeList) {
        value anim = Object();
        Put(anim, "name", make_string(Utf8(a->name)));
        Put(anim, "fps", Num(a->settings.fps));
        Put(anim, "frameCount", Num(a->settings.frameCount));
        value part_animes = Array();
        for (const auto& pa : a->partAnimes) {
            value entry = Object();
            Put(entry, "part", make_string(Utf8(pa->partName)));
            value tags = Object();
            for (const auto& attr : pa->attributes) Put(tags, SsTagName(attr->tag), Num(double(attr->keys.size())));
            Put(entry, "tracks", std::move(tags));
            part_animes.items.push_back(std::move(entry));
        }
        Put(anim, "parts", std::move(part_animes));
        animations.items.push_back(std::move(anim));
    }
    Put(out, "animations", std::move(animations));
    return out;
}

value CellMapJson(const SsCellMap& map, const std::string& image_folder) {
    value out = Object();
    Put(out, "name", make_string(Utf8(map.name)));
    Put(out, "imagePath", make_string(Shown(map.imagePath)));
    std::string image = CombineFilePath(image_folder, map.imagePath);
    if (!image.empty()) {
        if (owned_file_buffer_t bytes = load_file_owned(resource_path_t::program_built(image))) {
            win::D3DXIMAGE_INFO info{};
            if (win::SUCCEEDED(win::D3DXGetImageInfoFromFileInMemory(bytes.data(), bytes.size(), &info))) {
                value size = Array();
                size.items.push_back(Num(info.Width));
                size.items.push_back(Num(info.Height));
                Put(out, "imageSize", std::move(size));
            }
        }
    }
    value cells = Array();
    for (const auto& c : map.cells) {
        value cell = Object();
        Put(cell, "name", make_string(Utf8(c->name)));
        Put(cell, "pos", Pair(c->pos));
        Put(cell, "size", Pair(c->size));
        Put(cell, "pivot", Pair(c->pivot));
        cells.items.push_back(std::move(cell));
    }
    Put(out, "cells", std::move(cells));
    return out;
}

// Says on stderr why a file the project names was left out.
void ReportSkipped(const char* kind, const std::string& name, const std::string& path) {
    if (path.empty())
        std::fprintf(stderr, "animtool: %s \"%s\": the name leaves the game folder; skipped\n", kind,
                     Utf8(name).c_str());
    else if (!locate_file(resource_path_t::program_built(path)))
        std::fprintf(stderr, "animtool: %s %s: not found; skipped\n", kind, Shown(path).c_str());
    else
        std::fprintf(stderr, "animtool: %s %s: not a readable XML file; skipped\n", kind, Shown(path).c_str());
}

std::string AbsoluteNative(const std::string& arg) {
    if (!arg.empty() && arg[0] == '/') return arg;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return arg;
    return std::string(cwd) + "/" + arg;
}

int Info(const std::string& project_arg, std::string game_dir) {
    std::string project_native = AbsoluteNative(project_arg);
    if (access(project_native.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "animtool: cannot read %s\n", project_arg.c_str());
        return 1;
    }
    if (game_dir.empty()) {
        size_t slash = project_native.find_last_of('/');
        game_dir = project_native.substr(0, slash == 0 ? 1 : slash);
    }
    game_dir = AbsoluteNative(game_dir);
    while (game_dir.size() > 1 && game_dir.back() == '/') game_dir.pop_back();
    if (project_native.compare(0, game_dir.size() + 1, game_dir + "/") != 0) {
        std::fprintf(stderr, "animtool: %s is not inside the game folder %s\n", project_arg.c_str(),
                     game_dir.c_str());
        return 2;
    }
    win::backend::SetProgramFolderNative(game_dir);
    // The relative path inside the program folder, in the engine's form.
    std::string relative = win::backend::EngineFromNative(project_native.substr(game_dir.size() + 1));
    while (!relative.empty() && relative[0] == '\\') relative.erase(0, 1);

    auto project = SsProject::Load(relative.c_str());
    if (!project) {
        std::fprintf(stderr, "animtool: %s: not a readable part-animation project\n", project_arg.c_str());
        return 1;
    }
    value out = Object();
    value settings = Object();
    Put(settings, "animeBaseDirectory", make_string(Shown(project->settings.animeBaseDirectory)));
    Put(settings, "cellMapBaseDirectory", make_string(Shown(project->settings.cellMapBaseDirectory)));
    Put(settings, "imageBaseDirectory", make_string(Shown(project->settings.imageBaseDirectory)));
    Put(settings, "exportBaseDirectory", make_string(Shown(project->settings.exportBaseDirectory)));
    Put(settings, "wrapMode", Num(project->settings.wrapMode));
    Put(out, "settings", std::move(settings));

    value packs = Array();
    for (size_t i = 0; i < project->animepackNames.size(); ++i) {
        std::string path = project->GetAnimePackPath(i);
        auto pack = path.empty() ? nullptr : SsAnimePack::Load(path.c_str());
        if (!pack) {
            ReportSkipped("anime pack", project->animepackNames[i], path);
            continue;
        }
        packs.items.push_back(PackJson(*pack));
    }
    Put(out, "animePacks", std::move(packs));

    const std::string image_folder =
        CombineFolderPath(GetDirectoryPart(relative), project->settings.imageBaseDirectory);
    value maps = Array();
    for (size_t i = 0; i < project->cellmapNames.size(); ++i) {
        std::string path = project->GetCellMapPath(i);
        auto map = path.empty() ? nullptr : SsCellMap::Load(path.c_str());
        if (!map) {
            ReportSkipped("cell map", project->cellmapNames[i], path);
            continue;
        }
        maps.items.push_back(CellMapJson(*map, image_folder));
    }
    Put(out, "cellMaps", std::move(maps));

    std::string text;
    toolsjson::write(text, out);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The game's own log stays untouched: the tool reports on stderr.
    set_logging_enabled(0);
    static const option kOptions[] = {{"game-dir", required_argument, nullptr, 'g'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'v'},
                                      {nullptr, 0, nullptr, 0}};
    std::string game_dir;
    opterr = 0;
    int c;
    while ((c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'g':
            game_dir = optarg;
            break;
        case 'h':
            std::fputs(kUsage, stdout);
            return 0;
        case 'v':
            std::printf("animtool %d.%d.%d\n", ORVEN4_VERSION_MAJOR, ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH);
            return 0;
        default:
            if (optopt == 'g')
                std::fprintf(stderr, "animtool: --game-dir needs a folder\n");
            else
                std::fprintf(stderr, "animtool: unknown option %s\n", argv[optind - 1]);
            std::fputs("Try 'animtool --help'.\n", stderr);
            return 2;
        }
    }
    if (argc - optind != 2 || std::string(argv[optind]) != "info") {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return Info(argv[optind + 1], game_dir);
}
