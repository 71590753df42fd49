// animtool: what the game's part-animation loader and player make of a project.
//   animtool info PROJECT.sspj [--game-dir DIR]
// prints the project as JSON on stdout: settings, each anime pack (model parts,
// animations with their tracks and key counts) and each cell map (image, size,
// cells). Files named by the project that cannot be read (missing, a folder,
// a link to nothing, damaged) are reported on stderr and skipped, as the game
// skips them, and make the exit status 1; render refuses such a project.
//   animtool render PROJECT.sspj PACK ANIMATION FRAME OUT.png [--size WxH] [--game-dir DIR]
// draws one frame through the game's part player and Direct3D device layer
// (OpenGL, offscreen) into a PNG, the figure centred by its bounds. This
// program reads and checks; the drawing is done by its drawing half,
// animtool_render beside it, so that info starts without the graphics
// libraries.
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/resource_path.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/version.h"
#include "platform/d3dx/image_codec.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/files.h"
#include "platform/win32/real/native_path.h"
#include "platform/win32/text.h"
#include "sprite/spritestudio/ss_archive.h"
#include "sprite/spritestudio/ss_model.h"
#include "sprite/spritestudio/ss_path.h"
#include "tools/common/drawing_half.h"
#include "tools/common/json.h"
#include "tools/animtool/shown_path.h"

namespace {

using animtooltext::Shown;
using animtooltext::Utf8;
using toolsjson::make_number;
using toolsjson::make_string;
using toolsjson::value;

// Goes to stdout for --help and to stderr for a wrong call. The sizes named here repeat the
// default in main and the limit in ParseSize, so they have to change together.
const char kUsage[] =
    "Usage: animtool info PROJECT.sspj [--game-dir DIR]\n"
    "       animtool render PROJECT.sspj PACK ANIMATION FRAME OUT.png [--size WxH] [--game-dir DIR]\n"
    "\n"
    "info prints, as JSON, what the game's loader reads from a part-animation\n"
    "project: its settings, each anime pack (parts with name, parent index and\n"
    "type; the animations with name, fps, frame count and, per part, the attribute\n"
    "tags with their key counts) and each cell map (name, image path, image size\n"
    "when the image is found, cells with name, position, size and pivot).\n"
    "\n"
    "render draws frame FRAME (0 is the first) of animation ANIMATION of anime\n"
    "pack PACK as the game's part player draws it, on a black background, the\n"
    "figure centred by its bounds, and writes it to OUT.png. It needs no display\n"
    "(OpenGL through SDL's offscreen driver).\n"
    "\n"
    "  --game-dir DIR  the game's program folder; the project and every file it\n"
    "                  names must lie inside it (default: the project's folder)\n"
    "  --size WxH      the picture's size in pixels (default 256x256, at most\n"
    "                  4096 either way)\n"
    "  --help          this text\n"
    "  -V, --version   the version\n"
    "\n"
    "Exit status: 0 when the project was read (files it names that cannot be read\n"
    "are reported on stderr and left out) or the frame was written, 1 when the\n"
    "project, the animation or the picture could not be read, drawn or written,\n"
    "2 for wrong arguments.\n";

// Integers and counts go through double as well, which holds whole numbers exactly up to 2^53.
value Num(double v) { return toolsjson::make_real(v); }
value Object() { return toolsjson::make_object(); }
value Array() { return toolsjson::make_array(); }

value Pair(const SsFloat2& f) {
    value v = Array();
    v.items.push_back(Num(f.x));
    v.items.push_back(Num(f.y));
    return v;
}

// Appends without looking for an existing member of that name, so the order of the calls is the
// order of the members and a repeated name would be there twice.
void Put(value& object, const char* name, value v) { object.members.emplace_back(name, std::move(v)); }

// Walks the loaded pack and copies what it needs into a JSON tree, converting names from code page
// 932 to UTF-8 on the way. Nothing in the result refers back to the pack, so the caller may
// release it afterwards.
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
            // The tag's name becomes the member name and its number of keys the value; the keys
            // themselves are not printed.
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

// The cell map is described even when its image cannot be used; then only imageSize is left out.
// Reporting the bad image is left to CellMapsRead.
value CellMapJson(const SsCellMap& map, const std::string& image_folder) {
    value out = Object();
    Put(out, "name", make_string(Utf8(map.name)));
    Put(out, "imagePath", make_string(Shown(map.imagePath)));
    // imagePath is relative to the project's image folder. An empty result means there is no path
    // to load.
    std::string image = CombineFilePath(image_folder, map.imagePath);
    if (!image.empty()) {
        if (owned_file_buffer_t bytes = load_file_owned(resource_path_t::program_built(image))) {
            win::D3DXIMAGE_INFO info{};
            // Asks for the image's description only, as no texture or device is needed to learn
            // the width and height.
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
    // The reason is worked out after the load has failed, so the order of the tests matters: an
    // empty path has nothing to look up, a path that cannot be located is missing, and what
    // remains was found but did not load. In the first case the name is printed, since there is no
    // path to show.
    if (path.empty())
        std::fprintf(stderr, "animtool: %s \"%s\": the name leaves the game folder; skipped\n", kind,
                     Utf8(name).c_str());
    else if (!locate_file(resource_path_t::program_built(path)))
        std::fprintf(stderr, "animtool: %s %s: not found; skipped\n", kind, Shown(path).c_str());
    else
        std::fprintf(stderr, "animtool: %s %s: not a readable XML file; skipped\n", kind, Shown(path).c_str());
}

// Says on stderr which cell maps of the project, or their images, are
// missing or unreadable (a folder, a link to nothing, damaged data). True
// when every one reads.
bool CellMapsRead(const SsProject& project, const std::string& relative) {
    // The loop goes on after a failure, so that one run reports the trouble with each cell map.
    bool ok = true;
    // Image paths start from the project's own folder joined with its image base directory, as in
    // Info.
    const std::string image_folder = CombineFolderPath(GetDirectoryPart(relative), project.settings.imageBaseDirectory);
    for (size_t i = 0; i < project.cellmapNames.size(); ++i) {
        std::string path = project.GetCellMapPath(i);
        auto map = path.empty() ? nullptr : SsCellMap::Load(path.c_str());
        if (!map) {
            ReportSkipped("cell map", project.cellmapNames[i], path);
            ok = false;
            // Without the map its image path is unknown, so there is no image to check.
            continue;
        }
        std::string image = CombineFilePath(image_folder, map->imagePath);
        // Stays false when the path is empty, the file does not load or its data is not
        // recognised; one message serves the three cases.
        bool image_ok = false;
        if (!image.empty()) {
            if (owned_file_buffer_t bytes = load_file_owned(resource_path_t::program_built(image))) {
                win::D3DXIMAGE_INFO info{};
                image_ok = win::SUCCEEDED(win::D3DXGetImageInfoFromFileInMemory(bytes.data(), bytes.size(), &info));
            }
        }
        if (!image_ok) {
            // When no path could be formed, the name as written in the cell map is shown instead.
            std::fprintf(stderr, "animtool: cell map \"%s\": image %s is missing or not a readable image\n",
                         Utf8(map->name).c_str(), Shown(image.empty() ? map->imagePath : image).c_str());
            ok = false;
        }
    }
    return ok;
}

// Joins the argument to the current folder as text: in /work, "a/b.sspj" becomes "/work/a/b.sspj".
// If the current folder cannot be read, the argument comes back as given.
std::string AbsoluteNative(const std::string& arg) {
    if (!arg.empty() && arg[0] == '/') return arg;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return arg;
    return std::string(cwd) + "/" + arg;
}

// Makes the game folder the program folder; `relative` receives the
// project's path inside it in the engine's form, `folder` the folder's native
// path. 0, or the exit status.
int EnterGameFolder(const std::string& project_arg, std::string game_dir, std::string& relative,
                    std::string* folder = nullptr) {
    std::string project_native = AbsoluteNative(project_arg);
    // The project is tested first, so an unreadable one gives status 1 before the folder is looked
    // at. The message repeats the path as the user typed it.
    if (access(project_native.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "animtool: cannot read %s\n", project_arg.c_str());
        return 1;
    }
    // Without --game-dir the project's own folder serves, so the files it names must then lie
    // beside or below it.
    if (game_dir.empty()) {
        size_t slash = project_native.find_last_of('/');
        game_dir = project_native.substr(0, slash == 0 ? 1 : slash);
    }
    // A folder given by the user may be relative or end in slashes. Both are evened out here
    // because the comparison below adds exactly one slash.
    game_dir = AbsoluteNative(game_dir);
    while (game_dir.size() > 1 && game_dir.back() == '/') game_dir.pop_back();
    // The slash is part of the comparison so that a folder with a longer name does not match: with
    // /g/data as the game folder, /g/data2/p.sspj is refused. This counts as a wrong argument,
    // hence status 2.
    if (project_native.compare(0, game_dir.size() + 1, game_dir + "/") != 0) {
        std::fprintf(stderr, "animtool: %s is not inside the game folder %s\n", project_arg.c_str(),
                     game_dir.c_str());
        return 2;
    }
    // Has to come before the loading, since the callers open the project by its path relative to
    // this folder.
    win::backend::SetProgramFolderNative(game_dir);
    // Render asks for the folder to hand it to the drawing half; Info has no use for it.
    if (folder) *folder = game_dir;
    // The relative path inside the program folder, in the engine's form.
    relative = win::backend::EngineFromNative(project_native.substr(game_dir.size() + 1));
    while (!relative.empty() && relative[0] == '\\') relative.erase(0, 1);
    return 0;
}

// Builds the whole document in memory and prints it at the end, so a project that cannot be read
// leaves stdout empty. Packs and cell maps that fail to load are left out but do not stop the
// output; they only change the exit status.
int Info(const std::string& project_arg, const std::string& game_dir) {
    std::string relative;
    if (int status = EnterGameFolder(project_arg, game_dir, relative)) return status;
    // The engine reads a document of another kind (an animation file, say) as
    // an empty project; the tool refuses it instead.
    SsXmlFile document;
    // The root element is looked up only after the document has loaded; the project is then loaded
    // separately.
    const bool is_project = document.Load(relative.c_str()) && document.Root("SpriteStudioProject");
    auto project = is_project ? SsProject::Load(relative.c_str()) : nullptr;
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

    // Collects every reason for exit status 1 that still lets the JSON be printed.
    bool skipped = false;
    // Names past the loader's cap are not read: said here, not only in the log.
    const struct {
        // The count of names in the project file, which can be larger than the list the loader
        // kept. A count equal to the cap loses nothing and is not reported.
        size_t given;
        const char* kind;
    } capped[] = {{project->animepackNamesGiven, "anime packs"}, {project->cellmapNamesGiven, "cell maps"}};
    for (const auto& c : capped)
        if (c.given > SsProject::kMaxProjectFiles) {
            std::fprintf(stderr, "animtool: %s names %zu %s; only the first %zu are read (the loader's cap)\n",
                         project_arg.c_str(), c.given, c.kind, SsProject::kMaxProjectFiles);
            skipped = true;
        }
    value packs = Array();
    // The same index serves the name and its path, so the name can be reported when the path comes
    // back empty.
    for (size_t i = 0; i < project->animepackNames.size(); ++i) {
        std::string path = project->GetAnimePackPath(i);
        // An empty path is not passed to the loader; it is treated like a failed load and
        // explained by ReportSkipped.
        auto pack = path.empty() ? nullptr : SsAnimePack::Load(path.c_str());
        if (!pack) {
            ReportSkipped("anime pack", project->animepackNames[i], path);
            skipped = true;
            // A skipped pack leaves no gap, so positions in the printed array can differ from
            // those in the project.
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
            skipped = true;
            continue;
        }
        maps.items.push_back(CellMapJson(*map, image_folder));
    }
    Put(out, "cellMaps", std::move(maps));
    // Runs only when nothing has been skipped so far. The cell maps have then loaded once already,
    // and this pass is there for their images; after a skip it would report the same cell map a
    // second time.
    if (!skipped && !CellMapsRead(*project, relative)) skipped = true;

    std::string text;
    toolsjson::write(text, out);
    text += '\n';
    // Written by length in one call, so the text does not depend on a terminating zero.
    std::fwrite(text.data(), 1, text.size(), stdout);
    // What was left out is said above; damaged files make the exit status 1.
    return skipped ? 1 : 0;
}

// "WxH" with both sides in 1..4096.
bool ParseSize(const std::string& text, unsigned& w, unsigned& h) {
    // For "640x480" the first number stops at the x and the second has to reach the end of the
    // text. "x480", "640x" and "640x480p" are all refused.
    char* end = nullptr;
    unsigned long a = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || (*end != 'x' && *end != 'X')) return false;
    const char* second = end + 1;
    unsigned long b = std::strtoul(second, &end, 10);
    // strtoul accepts a minus sign and wraps the value round, so a leading one is refused by its
    // character.
    if (end == second || *end || text[0] == '-' || *second == '-') return false;
    // A number too large for strtoul comes back as ULONG_MAX and fails here too.
    if (a < 1 || b < 1 || a > 4096 || b > 4096) return false;
    // The outputs are set only on success, so a refused text leaves the caller's values alone.
    w = unsigned(a);
    h = unsigned(b);
    return true;
}

// The whole text must be a number: "12" passes, while "", "3a" and "-1" do not. Whether the
// animation has that many frames is checked by the drawing half, which knows the frame count.
bool ParseFrame(const std::string& text, int& frame) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end || v < 0 || v > INT_MAX) return false;
    frame = int(v);
    return true;
}

// Checks the frame number, the game folder and the project's cell maps, then
// runs the drawing half, which draws the frame and writes the picture.
int Render(const std::string& project_arg, const std::string& pack, const std::string& animation,
           const std::string& frame_arg, const std::string& out, const std::string& game_dir, unsigned w,
           unsigned h) {
    // The frame number is checked before a file is touched, so a wrong one gives status 2 whatever
    // state the project is in.
    int frame = 0;
    if (!ParseFrame(frame_arg, frame)) {
        std::fprintf(stderr, "animtool: FRAME must be a frame number from 0, not \"%s\"\n", frame_arg.c_str());
        return 2;
    }
    // The folder is needed as well as the relative path: the program folder set here holds for
    // this process, and the drawing half sets its own from its first argument.
    std::string relative, folder;
    if (int status = EnterGameFolder(project_arg, game_dir, relative, &folder)) return status;
    {
        // The block releases the project before the drawing half starts. A project that does not
        // load is passed over here, because the drawing half reports it itself and gives status 1.
        auto project = SsProject::Load(relative.c_str());
        if (project && !CellMapsRead(*project, relative)) return 1;
    }
    // The order has to match the arguments animtool_render reads: it expects exactly nine, with
    // the frame sixth and the width and height last. project_arg is sent along for its messages.
    return toolscli::run_drawing_half("animtool", "animtool_render",
                                      {folder, relative, project_arg, pack, animation, std::to_string(frame), out,
                                       std::to_string(w), std::to_string(h)});
}

}  // namespace

// Reads the options first, then picks the command by its name and number of arguments. What Info
// or Render returns becomes the exit status.
int main(int argc, char** argv) {
    // The game's own log stays untouched: the tool reports on stderr.
    set_logging_enabled(0);
    // The letters are just the values getopt_long returns. The short option string holds V alone,
    // so -h is not a short form of --help.
    static const option kOptions[] = {{"game-dir", required_argument, nullptr, 'g'},
                                      {"size", required_argument, nullptr, 's'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, 'v'},
                                      {nullptr, 0, nullptr, 0}};
    std::string game_dir;
    unsigned width = 256, height = 256;
    // Silences getopt's own messages, since the default case below prints them in the tool's form.
    opterr = 0;
    int c;
    // GNU getopt moves plain arguments behind the options, so options may also follow the command.
    // A frame such as -1 is therefore taken for an option unless "--" comes before it.
    while ((c = getopt_long(argc, argv, "V", kOptions, nullptr)) != -1) {
        switch (c) {
        case 'g':
            // A repeated option replaces the earlier one, and an empty folder counts as none
            // given.
            game_dir = optarg;
            break;
        case 's':
            // Checked for either command, although info makes no use of the size.
            if (!ParseSize(optarg, width, height)) {
                std::fprintf(stderr, "animtool: --size takes WxH, each from 1 to 4096, not \"%s\"\n", optarg);
                return 2;
            }
            break;
        case 'h':
            // Returns at once, so neither a command nor the options after this one are looked at.
            std::fputs(kUsage, stdout);
            return 0;
        case 'v':
        case 'V':
            std::printf("animtool %d.%d.%d\n", ORVEN4_VERSION_MAJOR, ORVEN4_VERSION_MINOR, ORVEN4_VERSION_PATCH);
            return 0;
        default:
            // For an option without its value, getopt leaves that option's letter in optopt, which
            // tells the two cases apart.
            if (optopt == 'g')
                std::fprintf(stderr, "animtool: --game-dir needs a folder\n");
            else if (optopt == 's')
                std::fprintf(stderr, "animtool: --size needs WxH\n");
            else
                std::fprintf(stderr, "animtool: unknown option %s\n", argv[optind - 1]);
            std::fputs("Try 'animtool --help'.\n", stderr);
            return 2;
        }
    }
    // The count includes the command itself.
    const int args = argc - optind;
    const std::string command = args > 0 ? argv[optind] : "";
    // A mistyped command gets its own short message; a missing one falls through to the full usage
    // text.
    if (!command.empty() && command != "info" && command != "render") {
        std::fprintf(stderr, "animtool: unknown command '%s' (try 'animtool --help')\n", command.c_str());
        return 2;
    }
    // The project is the second of two arguments here; render takes five after its name, six in
    // all. Any other count ends in the usage text and status 2.
    if (command == "info" && args == 2) return Info(argv[optind + 1], game_dir);
    if (command == "render" && args == 6)
        return Render(argv[optind + 1], argv[optind + 2], argv[optind + 3], argv[optind + 4], argv[optind + 5],
                      game_dir, width, height);
    std::fputs(kUsage, stderr);
    return 2;
}
