/*
 * Keeps one shared, ready-to-play project per path and one shared texture per image, both through
 * weak pointers, so the cache itself keeps nothing loaded. GetProject turns the path into a key,
 * returns a live project if there is one, and otherwise loads it and has CompleteProject fill in
 * the links, lookup maps and textures before it is stored. The maps, key prefixes and purge count
 * sit in one Cache object guarded by a recursive lock, because public functions call each other
 * while holding it. Dead entries stay until a purge, which GetProject starts once enough entries
 * have gathered.
 */
#include "foundation/files/resource_path.h"
#include "sprite/articulated/project_cache.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "foundation/files/path_keys.h"
#include "foundation/system/log.h"
#include "foundation/system/start_values.h"
#include "foundation/system/state_reset.h"
#include "media/d3d/d3d_texture.h"
#include "media/settings_view.h"
#include "platform/win32/text.h"
#include "sprite/spritestudio/ss_path.h"

namespace articulated::shared {
namespace {

struct Cache {
    // The process-wide part-animation cache lock, made before the entry point.
    std::recursive_mutex& lock = articulated_cache_lock();
    std::unordered_map<std::string, std::weak_ptr<SsProject>> projects;
    std::unordered_map<std::string, std::weak_ptr<D3DTexture>> textures;
    // The number of project entries left by the last purge; GetProject measures growth against it.
    size_t purge_count = 0;
    // The two folder prefixes of the cache keys, for the program folder they were made for.
    std::string prefix_program_folder;
    std::string prefix_articulated;
    std::string prefix_program;
};

Cache& cache() {
    // Created on first use and never deleted, so it stays usable while other static objects are
    // destroyed at exit.
    static Cache* c = new Cache;
    return *c;
}

std::string Lower(const std::string& s) { return win::text::FoldAscii(s); }

// The canonical folder of path key `key` (with a trailing '\').
std::string KeyFolder(int key) {
    char buffer[path_buffer_size];
    std::string path = make_path_into(buffer, key, "_");
    // The "_" only stands in as a file name, which GetDirectoryPart takes off again to leave the
    // folder.
    return CanonicalPath(GetDirectoryPart(path));
}

void UpdatePrefixes(Cache& c) {
    std::string program = program_folder_path();
    // An empty articulated prefix also forces a rebuild, which covers the first call and the first
    // one after reset_cache.
    if (program == c.prefix_program_folder && !c.prefix_articulated.empty()) return;
    c.prefix_program_folder = program;
    c.prefix_articulated = Lower(KeyFolder(20));
    c.prefix_program = Lower(KeyFolder(0));
}

// Takes over the caller's one reference without adding another; the last shared owner gives it
// back through Release.
std::shared_ptr<D3DTexture> ShareTexture(D3DTexture* texture) {
    return std::shared_ptr<D3DTexture>(texture, [](D3DTexture* t) { t->Release(); });
}

std::shared_ptr<D3DTexture> CreateTexture(const std::string& path, UINT mip_levels) {
    D3DTexture* texture = nullptr;
    HRESULT hr = D3D_CreateTextureFromFile(resource_path_t::program_built(path), &texture, 0, 0, D3DFMT_UNKNOWN,
                                           D3DPOOL_MANAGED, D3DX_FILTER_NONE, 0, mip_levels);
    if (FAILED(hr) || !texture) {
        if (texture) texture->Release();
        return nullptr;
    }
    return ShareTexture(texture);
}

// The cell map's texture, shared with every other cell map of the same image.
void AttachTexture(Cache& c, SsCellMap& map, const std::string& image_folder, unsigned mip_levels) {
    map.uvScale = SsFloat2{};
    std::string image_path = CombineFilePath(image_folder, map.imagePath);
    if (image_path.empty()) return;
    std::string key = MakeCacheKey(CanonicalPath(image_path));
    auto found = c.textures.find(key);
    // The entry may outlive its texture; lock() then gives null, and the image is loaded again and
    // the entry replaced. A texture still alive is shared as it is, whatever mip-level count is
    // asked for now.
    if (found != c.textures.end()) map.texture = found->second.lock();
    if (!map.texture) {
        const UINT levels = media_settings().mip_maps ? mip_levels : 1;
        // An image path with a folder part is first looked for by its bare file
        // name in the image folder (a project moved without its sub-folders).
        const std::string bare = GetDirectoryPart(map.imagePath).empty()
                                     ? std::string()
                                     : CombineFilePath(image_folder, D3D_FileNamePart(map.imagePath.c_str()));
        if (!bare.empty() && locate_file(resource_path_t::program_built(bare))) map.texture = CreateTexture(bare, levels);
        if (!map.texture) map.texture = CreateTexture(image_path, levels);
        // Stored under the key of the full image path even when the bare file was the one loaded,
        // so the next map naming the same image finds it.
        if (map.texture) c.textures[key] = map.texture;
    }
    if (const D3DTexture* t = map.texture.get()) {
        if (t->file_width && t->file_height && t->texture_width && t->texture_height) {
            // Turns pixels of the image file into texture coordinates, allowing for an image
            // resized on load. With file width 200, image width 100 and texture width 128 the
            // factor is 100 / 200 / 128, so file pixel 200 lands at 0.78125, which is 100 / 128.
            // The check above keeps out zero divisors.
            map.uvScale.x = (float(t->image_width) / float(t->file_width)) / float(t->texture_width);
            map.uvScale.y = (float(t->image_height) / float(t->file_height)) / float(t->texture_height);
        }
    }
}

// Nearest ancestor part of `anime`'s part that has a part animation in this animation.
SsPartAnime* FindParentAnime(const SsAnimePack& pack, const SsAnimation& animation, const SsPartAnime& anime) {
    int wanted = anime.part->parentIndex;
    // A malformed hierarchy can loop: no more steps than there are parts.
    for (size_t guard = 0; wanted != -1 && guard <= pack.model.partList.size(); ++guard) {
        // Matches by arrayIndex, not by place in the list. If part 5 has parent 3 without an
        // animation here, and the parent of 3 is part 1, the next round looks for part 1.
        for (auto& other : animation.partAnimes)
            if (other->part && other->part->arrayIndex == wanted) return other.get();
        const SsPart* ancestor = nullptr;
        for (auto& p : pack.model.partList)
            if (p->arrayIndex == wanted) {
                ancestor = p.get();
                break;
            }
        if (!ancestor) return nullptr;
        wanted = ancestor->parentIndex;
    }
    return nullptr;
}

// A cell map's file name without folder and extension, lower case: the key
// packs name their cell maps by.
std::string CellMapKey(const std::string& name) {
    // At most 255 characters are kept, so longer names that differ only after that share a key.
    std::string stem = name.substr(0, std::min<size_t>(name.size(), 255));
    const char* file = D3D_FileNamePart(stem.c_str());
    // The last dot is searched in the file name alone, so a dot in a folder name cuts nothing off.
    // "Hero.v2.ssce" gives "hero.v2".
    const char* dot = std::strrchr(file, '.');
    if (dot) stem.resize(static_cast<size_t>(dot - stem.c_str()));
    return Lower(stem);
}

// Runs once per load, before the project is shared. The lookup maps hold plain pointers into
// objects the project owns, and emplace keeps the first entry when names repeat.
void CompleteProject(Cache& c, SsProject& project, const std::string& path, unsigned mip_levels) {
    std::string image_folder =
        Lower(CombineFolderPath(GetDirectoryPart(path), project.settings.imageBaseDirectory));
    // Packs name cell maps by file; two maps may carry the same inner name, so
    // the file decides and the inner name is only the fallback.
    std::unordered_map<std::string, SsCellMap*> maps_by_file, maps_by_name;
    for (auto& map : project.cellMaps) {
        if (!map->fileName.empty()) maps_by_file.emplace(CellMapKey(map->fileName), map.get());
        maps_by_name.emplace(Lower(map->name), map.get());
        for (auto& cell : map->cells) map->cellByName.emplace(cell->name, cell.get());
        AttachTexture(c, *map, image_folder, mip_levels);
    }
    for (auto& pack : project.animePacks) {
        project.animePackByName.emplace(Lower(pack->name), pack.get());
        std::unordered_map<std::string, SsPart*> parts;
        for (auto& part : pack->model.partList) parts.emplace(part->name, part.get());
        for (auto& animation : pack->animeList) {
            pack->animationByName.emplace(Lower(animation->name), animation.get());
            for (auto& anime : animation->partAnimes) {
                // Moves the cell tracks to the front of each part animation; the stable form keeps
                // the order within both groups.
                std::stable_partition(anime->attributes.begin(), anime->attributes.end(),
                                      [](const std::unique_ptr<SsAttribute>& a) { return a->tag == SsTag_CELL; });
                auto part = parts.find(anime->partName);
                anime->part = part == parts.end() ? nullptr : part->second;
            }
            // A second pass, because FindParentAnime reads the part link of the other part
            // animations, and these must all be set first.
            for (auto& anime : animation->partAnimes)
                if (anime->part) anime->parentAnime = FindParentAnime(*pack, *animation, *anime);
        }
        // Skipped when the pack already has one entry per name.
        if (pack->packCellMaps.size() != pack->cellmapNames.size()) {
            pack->packCellMaps.clear();
            for (const std::string& name : pack->cellmapNames) {
                const std::string key = CellMapKey(name);
                SsCellMap* map = nullptr;
                if (auto by_file = maps_by_file.find(key); by_file != maps_by_file.end())
                    map = by_file->second;
                else if (auto by_name = maps_by_name.find(key); by_name != maps_by_name.end())
                    map = by_name->second;
                // A name that matches nothing still adds a null entry, so that positions in
                // packCellMaps keep matching those in cellmapNames; users must expect null.
                pack->packCellMaps.push_back(map);
            }
        }
    }
}

// The caller must hold the lock. Erasing through the returned iterator keeps the walk valid.
void PurgeLocked(Cache& c) {
    for (auto it = c.projects.begin(); it != c.projects.end();)
        it = it->second.expired() ? c.projects.erase(it) : std::next(it);
    for (auto it = c.textures.begin(); it != c.textures.end();)
        it = it->second.expired() ? c.textures.erase(it) : std::next(it);
    c.purge_count = c.projects.size();
}

}  // namespace

std::string CanonicalPath(const std::string& path) {
    std::string full = path;
    if (!path.empty() && !IsAbsoluteResourcePath(path)) {
        full = make_path(20, path.c_str());
        // An empty result from make_path is passed on as an empty path, which GetProject treats as
        // a failed load.
        if (full.empty()) return std::string();
    }
    // Letter case is kept: the file is loaded from the path as given, and only
    // the cache key is folded.
    return CanonicalizeResourcePath(full);
}

std::string MakeCacheKey(const std::string& canonical_path) {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    UpdatePrefixes(c);
    const std::string folded = Lower(canonical_path);
    // The articulated folder is tried first, so a file there gets the shorter key even when that
    // folder lies inside the program folder.
    for (const std::string* prefix : {&c.prefix_articulated, &c.prefix_program})
        if (!prefix->empty() && folded.compare(0, prefix->size(), *prefix) == 0) return folded.substr(prefix->size());
    return folded;
}

// The lock is held through the load, so a second thread asking for the same path waits and then
// receives the first one's project. `mip_levels` has no effect when the project is already live.
std::shared_ptr<SsProject> GetProject(const std::string& canonical_path, unsigned mip_levels) {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    std::string key = MakeCacheKey(canonical_path);
    // Looking up the key creates an empty entry, which remains if the load fails. It never yields
    // a live project, so the next call tries the load again.
    std::weak_ptr<SsProject>& entry = c.projects[key];
    if (auto live = entry.lock()) return live;
    std::shared_ptr<SsProject> project =
        canonical_path.empty() ? nullptr : std::shared_ptr<SsProject>(SsProject::Load(canonical_path.c_str()));
    if (!project) {
        log_printf("%s: error: %s \"%s\"", "articulated::shared::GetProject", "Articulated project load error.",
                   canonical_path.c_str());
        return nullptr;
    }
    CompleteProject(c, *project, canonical_path, mip_levels);
    c.projects[key] = project;
    size_t count = c.projects.size();
    size_t moved = count > c.purge_count ? count - c.purge_count : c.purge_count - count;
    // Purges when the entry count is more than 15 away from the last purge: with 10 left then, the
    // 26th entry starts the next one. The new project survives because `project` still holds it.
    if (moved > 15) PurgeLocked(c);
    return project;
}

void PurgeCache() {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    PurgeLocked(c);
}

size_t ProjectEntryCount() {
    std::lock_guard<std::recursive_mutex> hold(cache().lock);
    return cache().projects.size();
}

size_t TextureEntryCount() {
    std::lock_guard<std::recursive_mutex> hold(cache().lock);
    return cache().textures.size();
}

namespace {
// Empties both caches and the purge count.
void reset_cache() {
    Cache& c = cache();
    std::lock_guard<std::recursive_mutex> hold(c.lock);
    c.projects.clear();
    c.textures.clear();
    c.purge_count = 0;
    c.prefix_program_folder.clear();
    // Clearing this prefix is enough to make UpdatePrefixes rebuild both.
    c.prefix_articulated.clear();
}
const foundation::StateReset kCacheReset("sprite.articulated_cache", foundation::kSubsystemLayer, reset_cache);
}  // namespace

}  // namespace articulated::shared
