/*
 * Carries out the scenario's picture commands: it puts pictures, colour fills, sprites and
 * character stands into the shared scene list, changes entries already there and queues effects
 * for them. PatchLayer, SetTransition and the running of effects fall back to last_layer_name()
 * when no target is given, and the showing commands set that name, so the order of commands
 * matters. Effects take two steps: QueueEffect with kinds 1 to 16 collects actions, then kind 0
 * hands the whole batch to one entry and empties it. A state reset drops the batch and restarts
 * the sprite numbering.
 */
#include "scenario/picture_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "contracts/menus.h"
#include "foundation/files/file_io.h"
#include "foundation/files/path_keys.h"
#include "foundation/files/resource_path.h"
#include "media/d3d/d3d_application.h"
#include "media/d3d/d3d_surface.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/graphic_objects.h"
#include "platform/d3dx/d3dx9effect.h"
#include "platform/d3dx/d3dx9tex.h"
#include "platform/win32/time.h"
#include "shell/game_settings.h"
#include "foundation/system/state_reset.h"
#include "platform/win32/files.h"
#include "scenario/save_snapshot.h"
#include "scenario/scenario_state.h"
#include "scenario/system_functions.h"
#include "scenario/text_commands.h"
#include "shell/volume_levels.h"

namespace scenario {

namespace {

constexpr int kPicturePathKey = 22;
constexpr int kUserFolderPathKey = 5;
constexpr int kShaderPathKey = 18;
constexpr char kTransitionEffect[] = "transition";
constexpr char kTransitionTechnique[] = "universal";
constexpr char kPatchMarkerFile[] = "LimitDifferenceCGCheck.dat";
constexpr int kStandSpritePriority = 110;
constexpr int kSystemFlagReplayKeepsTime = 20;

// Indexed by stand code. Each row gives x and y as fractions of the view, then scale and priority,
// so that larger figures stand in front: scale 1.0 has priority 120, scale 0.6 has 98 to 100. Rows
// 0, 1 and 11 are all zero; code 1 means "keep the character's place" and is turned into another
// place before its row would be read.
const StandPlacement kStandTable[kStandCodes] = {
    {0, 0, 0, 0},        {0, 0, 0, 0},        {0.5, 0.5, 1.0, 120}, {0.5, 0.45, 0.8, 110},
    {0.25, 0.45, 0.8, 108}, {0.75, 0.45, 0.8, 109}, {0.5, 0.5, 0.6, 100}, {0.2, 0.5, 0.6, 98},
    {0.8, 0.5, 0.6, 99},  {0.2, 0.45, 0.8, 106}, {0.8, 0.45, 0.8, 107}, {0, 0, 0, 0},
};

// Lives across commands: actions wait in pending until an effect of kind 0 consumes them, and
// sprite_counter numbers the sprites shown without a name.
struct picture_state_t {
    std::vector<SceneAction> pending;
    int sprite_counter = 0;
};
picture_state_t& pictures() {
    static picture_state_t p;
    return p;
}

const char* text_or_empty(const char* s) { return s ? s : ""; }

// The picture gallery of the menus notes each picture shown.
void mark_seen_in_gallery(const char* file) {
    if (!file || !*file || *file == '*' || *file == '#') return;
    contracts::menus().SetMeFlag(file, true);
}

bool effects_on() { return scenario_state().systemFlags[kEffectsFlag]; }

bool picture_exists(const std::string& path) {
    const resource_path_t p = resource_path_t::from_key(kPicturePathKey, path.c_str());
    return !p.empty() && locate_file(p);
}

// Whether `a` and `b` name the same character: they share their start and
// first differ at a character that is not a letter, or right after a digit.
bool same_character(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && std::tolower((unsigned char)a[i]) == std::tolower((unsigned char)b[i])) ++i;
    if (i == a.size() && i == b.size()) return true;
    const unsigned char at = i < a.size() ? (unsigned char)a[i] : 0;
    if (!std::isalpha(at)) return true;
    return i > 0 && std::isdigit((unsigned char)a[i - 1]);
}

bool has_prefix_nocase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
    return true;
}

// True only for entries with a layer, which is why the stand code below uses e->layer without a
// null check. The name must start with "s_" in either case; a picture shown under another name is
// never found again as a stand to move or replace.
bool is_stand_entry(const SceneEntry& e) {
    return e.layer && e.name.size() >= 2 && (e.name[0] == 's' || e.name[0] == 'S') && e.name[1] == '_';
}

// Compares addresses, not names, so entries that share a name are left alone. The caller must not
// use the entry's contents afterwards.
void remove_entry(SceneEntry* entry) {
    SceneList& list = scene_list();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& e) { return e.get() == entry; }), list.end());
}

}  // namespace

// On false, *out keeps what it held. A true answer does not mean a useful place, since the
// all-zero rows are copied too.
bool StandPlacementOf(int code, StandPlacement* out) {
    if (code < 0 || code >= kStandCodes) return false;
    *out = kStandTable[code];
    return true;
}

std::vector<SceneAction>& pending_actions() { return pictures().pending; }

void ShowLayer(const char* file, const char* name, int alpha, int red, int green, int blue, int priority, double p,
               double q) {
    std::string n = text_or_empty(name);
    if (n.empty()) n = "BG";
    if (priority < 0) priority = n == "BG" ? 0 : 1;
    file = text_or_empty(file);
    if (*file) {
        std::string path = file;
        // Names with '#' are passed on without the folder and are not noted in the gallery; a lone
        // "#" becomes "#BG".
        if (file[0] != '#') {
            mark_seen_in_gallery(file);
            path = std::string("visual\\") + file;
        } else if (file[1] == 0) {
            path = "#BG";
        }
        CreatePictureLayer(0, n.c_str(), path.c_str(), priority, p >= 0 ? float(p) : 1.0f, q >= 0 ? float(q) : 1.0f);
    } else {
        // Each part keeps only its low eight bits, so 256 becomes 0 and -1 becomes 255. Alpha 255
        // with red 255 and no green or blue gives 0xFFFF0000.
        const D3DCOLOR colour = D3DCOLOR(uint32_t(alpha & 0xFF) << 24 | uint32_t(red & 0xFF) << 16 |
                                         uint32_t(green & 0xFF) << 8 | uint32_t(blue & 0xFF));
        CreateColorLayer(n.c_str(), colour, priority, p >= 0 ? int(p) : 1024, q >= 0 ? int(q) : 576);
    }
    last_layer_name() = n;
}

// Cuts a picture placed at (x, y) to the texture and gives the matching part of the picture, so
// both rectangles have the same size. With x = -10, a width of 100 and a texture 1024 wide, dest
// runs from 0 to 90 and source from 10 to 100. Without overlap it returns false and writes neither
// rectangle.
bool ClipPatch(int x, int y, uint32_t width, uint32_t height, uint32_t texture_width, uint32_t texture_height,
               win::RECT* dest, win::RECT* source) {
    // 64-bit arithmetic keeps a negative x from turning into a huge unsigned number and keeps x +
    // width from wrapping.
    const long long left = std::max<long long>(x, 0), top = std::max<long long>(y, 0);
    const long long right = std::min<long long>((long long)x + width, texture_width);
    const long long bottom = std::min<long long>((long long)y + height, texture_height);
    if (left >= right || top >= bottom) return false;
    *dest = win::RECT{int(left), int(top), int(right), int(bottom)};
    *source = win::RECT{int(left - x), int(top - y), int(right - x), int(bottom - y)};
    return true;
}

// Draws a picture file straight into the texture of an existing layer, changing its pixels for
// good instead of adding an entry. True only when the pixels were written; a missing layer, file
// or overlap gives false.
bool PatchLayer(const char* file, const char* layer_name, int x, int y) {
    mark_seen_in_gallery(file);
    const std::string target = layer_name && *layer_name ? layer_name : last_layer_name();
    // With this setting on, patches that start at 512 or beyond on either axis are refused before
    // anything is touched.
    if (shell::game_settings().LimitDifferenceCG && (x >= 512 || y >= 512)) return false;
    CLayer* layer = FindLayer(target.c_str());
    if (!layer || !layer->texture || !layer->texture->plain() || !file || !*file) return false;
    // The marker shows, when left behind, that the program ended during a patch.
    const std::string marker = make_path(kUserFolderPathKey, kPatchMarkerFile);
    const uint32_t one = 1;
    if (!marker.empty()) save_file(marker.c_str(), &one, sizeof one);
    // Managed textures keep a copy in system memory and are uploaded again when next used, so this
    // frees video memory for the patch without losing pictures.
    if (IDirect3DDevice9* device = D3D_CurrentDevice()) device->EvictManagedResources();
    // From here to the deletion of the marker there is no early return: each failed step just
    // leaves done false, so the marker is removed on failure too.
    bool done = false;
    const resource_path_t path = resource_path_t::from_key(kPicturePathKey, (std::string("visual\\") + file).c_str());
    owned_file_buffer_t bytes = path.empty() ? owned_file_buffer_t{} : load_file_owned(path);
    D3DXIMAGE_INFO info{};
    D3DSURFACE_DESC desc{};
    if (bytes && SUCCEEDED(D3DXGetImageInfoFromFileInMemory(bytes.data(), bytes.size(), &info)) &&
        SUCCEEDED(layer->texture->plain()->GetLevelDesc(0, &desc))) {
        win::RECT dest, source;
        if (ClipPatch(x, y, info.Width, info.Height, desc.Width, desc.Height, &dest, &source)) {
            IDirect3DSurface9* surface = nullptr;
            if (SUCCEEDED(layer->texture->plain()->GetSurfaceLevel(0, &surface)) && surface) {
                // The rectangles are equal in size, so D3DX_FILTER_NONE copies pixel for pixel
                // without scaling. The 0 after it switches colour keying off.
                done = SUCCEEDED(D3DXLoadSurfaceFromFileInMemory(surface, nullptr, &dest, bytes.data(), bytes.size(),
                                                                 &source, D3DX_FILTER_NONE, 0, nullptr));
                // GetSurfaceLevel added a reference; without this release the texture could not be
                // freed.
                surface->Release();
            }
        }
    }
    win::Sleep(0);
    if (!marker.empty()) win::DeleteFileA(marker.c_str());
    return done;
}

// Sets up how an entry changes over. The shader effect needs a rule picture, a smoothness above 0
// and pixel shader 2; when one of these is lacking, the effect is dropped, but a given rule
// picture is still loaded.
void SetTransition(const char* target, const char* rule, double smoothness) {
    const std::string name = target && *target ? target : last_layer_name();
    SceneEntry* e = FindSceneEntry(name.c_str());
    if (!e) return;
    const bool with_rule = rule && *rule;
    if (with_rule && smoothness > 0 && ronsel::graphic::can_use_pixel_shader_2()) {
        if (!e->transition) {
            D3DEffect* fx = nullptr;
            const resource_path_t path = resource_path_t::from_key(kShaderPathKey, kTransitionEffect);
            if (!path.empty()) {
                // The entry owns one reference to its effect. An effect found already loaded
                // therefore gets an AddRef, matching the Release made when the transition is
                // dropped.
                if ((fx = D3D_FindEffect(path.c_str())) != nullptr) fx->AddRef();
                else if (FAILED(D3D_CreateEffect(&fx, path.c_str(), 0, nullptr))) fx = nullptr;
            }
            e->transition = fx;
        }
        // The technique belongs to the effect, so it is looked up again on each call and is null
        // when the effect could not be loaded.
        e->technique = e->transition && e->transition->effect
                           ? e->transition->effect->GetTechniqueByName(kTransitionTechnique)
                           : nullptr;
    } else {
        if (e->transition) e->transition->Release();
        e->transition = nullptr;
        e->technique = nullptr;
    }
    // The old rule goes before the new one is tried, so a failed load leaves the entry without a
    // rule, not with the previous one.
    if (e->rule) e->rule->Release();
    e->rule = nullptr;
    if (with_rule) {
        const resource_path_t path = resource_path_t::from_key(kPicturePathKey, (std::string("trans\\") + rule).c_str());
        D3DTexture* texture = nullptr;
        if (!path.empty() &&
            SUCCEEDED(D3D_CreateTextureFromFile(path, &texture, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, 1, 0, 1))) {
            e->rule = texture;
            if (e->layer) e->layer->rule_state = 1;
        }
    }
    e->smoothness = smoothness < 0 ? 0.0f : float(smoothness);
}

// Puts a captured image into the scene as a layer. An interval above 0 also records the name and
// interval in live_capture(), replacing the record held there; with 0 or less this function leaves
// that record alone.
void CaptureScene(const char* name, const char* source, int priority, double scale, double interval) {
    std::string n = text_or_empty(name);
    if (n.empty()) n = "BG";
    const char* src = source && *source ? source : nullptr;
    CaptureLayer(n.c_str(), src, priority < 0 ? 1 : priority, float(scale));
    last_layer_name() = n;
    if (interval > 0) live_capture() = LiveCapture{n, interval, 0};
}

void ClearScene(const char* name) {
    // Requested for both forms of the command and before any entry is removed.
    RequestSnapshot();
    if (name && *name) {
        RemoveSceneEntries(name);
        return;
    }
    // Only a clear without a name resets the background, to opaque black; a named clear keeps its
    // colour.
    scenario_state().backgroundColour = 0xFF000000u;
    RemoveSceneEntries(nullptr);
}

void ShowSprite(const char* file, const char* name, double x, double y, const char* animation, bool loop) {
    std::string f = text_or_empty(file);
    for (char& c : f) c = char(std::toupper((unsigned char)c));
    std::string n = text_or_empty(name);
    if (n.empty()) {
        char buffer[32];
        // The counter moves on with each unnamed sprite, giving sp0000, sp0001 and so on, so such
        // sprites do not replace one another.
        std::snprintf(buffer, sizeof buffer, "sp%04d", pictures().sprite_counter++);
        n = buffer;
    }
    CSprite* sprite = CreateSceneSprite(n.c_str(), f.c_str(), kStandSpritePriority);
    if (sprite) {
        const SceneView v = scene_view();
        // x and y are fractions of a 1024 by 576 scene, scaled to the view and shifted to its
        // corner. With x = y = 0.5, a view scale of 1.25 and the corner at 0, the sprite lands at
        // (640, 360).
        sprite->position[0] = float(x * 1024 * v.scale + v.rect.left);
        sprite->position[1] = float(y * 576 * v.scale + v.rect.top);
        if (animation && *animation) sprite->SetAnimation(animation, loop ? 24u : 8u, 0);
    }
    last_layer_name() = n;
}

// A negative priority changes nothing but still makes the entry the default target of later
// commands. An unknown name leaves that target as it was.
void SetEntryPriority(const char* name, int priority) {
    SceneEntry* e = FindSceneEntry(text_or_empty(name));
    if (!e) return;
    if (priority >= 0) e->priority = priority;
    last_layer_name() = text_or_empty(name);
}

void RenameEntry(const char* name, const char* new_name) {
    SceneEntry* e = FindSceneEntry(text_or_empty(name));
    if (!e) return;
    // The name is stored in the entry and again in its layer or sprite. The copies must change
    // together, or lookups by layer name and by entry name would disagree.
    e->name = text_or_empty(new_name);
    if (e->layer) e->layer->SetName(e->name.c_str());
    if (e->sprite) e->sprite->entry_name = e->name;
    last_layer_name() = e->name;
}

namespace {

// Works in three stages: a stand already shown under this name is at most moved; otherwise the
// entry to replace is sought, by character for code 1 or by position for the others; then the old
// picture goes and the new one is created in its place. An empty name stops after the removal,
// which clears that position.
void show_stand_picture(const std::string& name, int code, double time, int easing) {
    const SceneView v = scene_view();
    const double width = double(v.rect.right - v.rect.left), height = double(v.rect.bottom - v.rect.top);
    // An existing stand of this name or of the same character.
    SceneEntry* replaced = nullptr;
    for (auto& e : scene_list()) {
        // A prefix is enough, so "s_anna" finds a shown "s_anna1" and moves it rather than loading
        // a picture. The first match ends the search, whether or not it has to move.
        if (!is_stand_entry(*e) || name.empty() || !has_prefix_nocase(e->name, name)) continue;
        CLayer* layer = e->layer;
        if (code != 1 && layer->stand_position != code) {
            StandPlacement row;
            if (!StandPlacementOf(code, &row)) return;
            // Runs the layer's waiting actions before the list is read, so the loop below sees
            // only what is left after that.
            RunLayerActions(layer, -1.0);
            // The last alpha action still waiting gives the opacity the layer was heading for. It
            // is queued again below, in at most 0.3 seconds, so that a stand moved in the middle
            // of a fade still gets there.
            int alpha_target = -1;
            for (const SceneAction& a : layer->actions)
                if (a.kind == kActAlpha) alpha_target = a.value1.i;
            std::vector<SceneAction> actions;
            actions.push_back(MakeAction(kActMoveTo, width * row.x + v.rect.left, float(height * row.y + v.rect.top),
                                         -time, easing));
            // The action carries the row's scale alone, while the view's scale goes into
            // unit_scale. A new picture differs: its scale_x and scale_y get the product of both.
            actions.push_back(MakeAction(kActScale, row.scale, float(row.scale), time, easing));
            if (alpha_target >= 0) actions.push_back(MakeAction(kActAlpha, alpha_target, 0, std::min(time, 0.3), 0));
            AddLayerActions(layer, actions, 0);
            layer->unit_scale = float(v.scale);
            layer->stand_position = code;
            e->priority = row.priority;
        }
        return;
    }
    // Code 1 keeps the character where it stands, for example for a new expression. A character
    // not yet shown gets code 3, the middle at scale 0.8.
    if (code == 1) {
        for (auto& e : scene_list())
            if (is_stand_entry(*e) && !name.empty() && same_character(e->name, name)) {
                replaced = e.get();
                break;
            }
        if (!replaced) code = 3;
    }
    // One stand per position: whoever holds the wanted one is replaced.
    if (!replaced)
        for (auto& e : scene_list())
            if (is_stand_entry(*e) && e->layer->stand_position == code) {
                replaced = e.get();
                break;
            }
    // Where the new picture goes.
    float x, y, scale;
    int priority;
    int new_code = code;
    // The new picture takes over the old one's current place, scale and priority, and its position
    // code as well, so that later commands find it by its real position instead of by code 1.
    if (replaced && code == 1) {
        x = replaced->layer->x, y = replaced->layer->y, scale = replaced->layer->scale_x;
        priority = replaced->priority;
        new_code = replaced->layer->stand_position;
    } else {
        StandPlacement row;
        if (!StandPlacementOf(code, &row)) return;
        x = float(width * row.x + v.rect.left), y = float(height * row.y + v.rect.top);
        scale = float(row.scale * v.scale);
        priority = row.priority;
    }
    if (replaced) {
        // The cross-fade is started while the old picture is still in the scene list, then the
        // entry is removed. After this block `replaced` is only tested for null, as the entry may
        // be gone.
        if (!name.empty()) {
            CrossFadeSnapshot(float(time));
            remove_entry(replaced);
        } else if (time > 0) {
            // With no successor the old picture fades by itself; the remove action comes after the
            // fade and takes it away at the end.
            std::vector<SceneAction> fade{MakeAction(kActAlpha, 0, 0, time, 0), MakeAction(kActRemove, 0, 0, 0, 0)};
            AddLayerActions(replaced->layer, fade, 0);
        } else {
            remove_entry(replaced);
        }
    }
    if (name.empty()) return;
    std::string path = "stand\\" + name;
    // A picture without a file under its plain name is looked for with "r" or "l" added, by the
    // half of the view it stands in. In a view 1280 wide, an offset of 320 gives "l", while 640
    // and 960 give "r".
    if (!picture_exists(path)) path += (x - v.rect.left) >= float(int(width) / 2) ? "r" : "l";
    if (FAILED(CreatePictureLayer(1, name.c_str(), path.c_str(), priority, 1, 1))) return;
    CLayer* layer = FindLayer(name.c_str());
    if (!layer) return;
    layer->x = layer->base_x = x;
    layer->y = layer->base_y = y;
    layer->z = 0;
    layer->scale_x = layer->scale_y = scale;
    layer->stand_position = new_code;
    layer->unit_scale = float(v.scale);
    std::vector<SceneAction> fade_in;
    // Only a picture that replaces nothing fades in, since a replacement is already covered by the
    // cross-fade. The first action sets alpha to 0 at once, the second raises it to 255 over the
    // given time.
    if (time > 0 && !replaced) {
        fade_in.push_back(MakeAction(kActAlpha, 0, 0, 0, 0));
        fade_in.push_back(MakeAction(kActAlpha, 255, 0, time, 0));
    }
    AddLayerActions(layer, fade_in, 0);
}

}  // namespace

// Name and code together choose the action: a name shows or moves that character, an empty name
// with a code other than 1 clears that position, and an empty name with code 1 clears all stands.
void ShowStand(const char* name, int code, double seconds, int easing) {
    // Codes outside the table name no position: nothing happens.
    if (code < 0 || code >= kStandCodes) return;
    const ScenarioState& s = scenario_state();
    double time = seconds < 0 ? 0.3 : seconds;
    // A negative time means 0.3 seconds, but with effects off, in a replay or while skipping, the
    // change is immediate whatever was asked for.
    if (!effects_on() || s.replayMode || s.skipActive) time = 0;
    const std::string n = text_or_empty(name);
    if (!n.empty() || code != 1) {
        show_stand_picture(n, code, time, easing);
        last_layer_name() = n;
        return;
    }
    // As with a single stand, the cross-fade starts before the entries of kind 1 are erased.
    CrossFadeSnapshot(s.skipActive ? 0.0f : float(time));
    SceneList& list = scene_list();
    list.erase(std::remove_if(list.begin(), list.end(), [](const auto& e) { return e->kind == 1; }), list.end());
}

// Kinds 1 to 16 add one action to the batch and touch no entry; other kinds apart from 0 are
// ignored. What a to f and text mean depends on the kind.
void QueueEffect(int kind, double a, double b, int c, int d, int e, int f, const char* text, double seconds,
                 int easing) {
    std::vector<SceneAction>& pending = pictures().pending;
    // Kind 0 starts the batch: here text names the target and a is the mode passed along, with
    // anything below 1 counting as 0.
    if (kind == 0) {
        const std::string target = text && *text ? text : last_layer_name();
        const int mode = a >= 1 ? int(a) : 0;
        if (SceneEntry* entry = FindSceneEntry(target.c_str())) {
            int run = 0;
            if (entry->layer) {
                AddLayerActions(entry->layer, pending, mode);
                run = RunLayerActions(entry->layer, 0);
            } else if (entry->sprite) {
                AddSpriteActions(entry->sprite, pending, mode);
                run = RunSpriteActions(entry->sprite, 0);
            }
            // A result of 0 from running the actions means the entry is to go. Removal is by name
            // and waits until the layer or sprite is no longer used here.
            if (run == 0 && (entry->layer || entry->sprite)) RemoveSceneEntries(target.c_str());
        }
        // Emptied even when no target was found, so that leftover actions cannot reach the next
        // target.
        pending.clear();
        return;
    }
    if (kind < 1 || kind > 16) return;
    const SceneView v = scene_view();
    if (!effects_on()) seconds = 0;
    // 1000 counts as 0, both for the seconds and for the easing.
    if (seconds == 1000) seconds = 0;
    if (easing == 1000) easing = 0;
    // Remembered so that, outside the replay case tested at the end, any change made to this total
    // while the action is built can be undone.
    const double skipped = scenario_state().replaySkippedTime;
    SceneAction action;
    switch (kind) {
    case kActOrigin:
    case kActMoveBy:
        // A distance is scaled but not shifted to the view's corner, unlike the target of
        // kActMoveTo. With a = 0.5, scale 1 and the corner at 100, this gives 512 and kActMoveTo
        // gives 612.
        action = MakeAction(kind, a * 1024 * v.scale, float(b * 576 * v.scale), seconds, easing);
        break;
    case kActMoveTo:
        action = MakeAction(kind, a * 1024 * v.scale + v.rect.left, float(b * 576 * v.scale + v.rect.top), seconds,
                            easing);
        break;
    case kActAlpha:
        // Opacity comes as 0 to 1 and the fraction is cut off: 0.5 becomes 127.
        action = MakeAction(kind, double(int(a * 255)), 0, seconds, easing);
        break;
    case kActScale:
    case kActScroll:
        action = MakeAction(kind, a, float(b), seconds, easing);
        break;
    case kActRotate:
        // The angle comes in turns and is stored in degrees: 0.25 becomes 90.
        action = MakeAction(kind, a * 360, 0, seconds, easing);
        break;
    case kActShake:
        action = MakeAction(kind, v.scale * a, float(v.scale * b), seconds, easing);
        break;
    case kActBlend:
    case kActPriority:
        action = MakeAction(kind, double(int(a)), 0, seconds, easing);
        break;
    case kActAnimation:
        action = MakeAction(kind, double(int(a)), 0, seconds, easing);
        action.text = text_or_empty(text);
        break;
    case kActSound:
        // The volume is worked out when the action is queued, so a later change of the setting
        // does not affect it. A volume of 80 at level 50 gives 40; the 64-bit product cannot
        // overflow before the division.
        action = MakeAction(kind, double(int64_t(int(a)) * shell::sound_volume_level() / 100), 0, seconds, easing);
        action.text = text_or_empty(text);
        break;
    case kActColour:
        // c, d, e and f are alpha, red, green and blue, packed as in ShowLayer. A double holds
        // every 32-bit value exactly, so the colour survives the conversion.
        action = MakeAction(kind,
                            double(uint32_t(c & 0xFF) << 24 | uint32_t(d & 0xFF) << 16 | uint32_t(e & 0xFF) << 8 |
                                   uint32_t(f & 0xFF)),
                            0, seconds, easing);
        break;
    default:
        action = MakeAction(kind, a, float(b), seconds, easing);
        break;
    }
    // The replay skips the time of an action only while it is being replayed.
    const ScenarioState& s = scenario_state();
    if (!(s.replayMode && !s.systemFlags[kSystemFlagReplayKeepsTime])) scenario_state().replaySkippedTime = skipped;
    pending.push_back(action);
}

namespace {
// Replaces the whole state, so actions queued before a reset never run after it and unnamed
// sprites start again at sp0000.
void reset_pictures() { pictures() = picture_state_t{}; }
const foundation::StateReset kPicturesReset("scenario.picture_commands", foundation::kSubsystemLayer, reset_pictures);
}  // namespace

}  // namespace scenario
