// Decoding of the current frame: attribute tracks evaluated at the frame,
// combined with the parent part's state, into vertices in the animation's
// own space, their colours and the drawing order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "sprite/articulated/articulated.h"
#include "sprite/spritestudio/ss_interpolate.h"

namespace articulated {
namespace {

using win::D3DXMATRIX;
using win::D3DXVECTOR3;

// A file angle of 90 becomes about -1.5708 radians. The sign goes together with the negated POSY
// below: both turn the file's upward y into the downward y used here, so changing one without the
// other would make rotation and position disagree.
constexpr float kDegreesToRadians = -0.017453292f;  // file angles turn the other way on the screen

// The scratch state arrays, shared by every player and reused (the most
// recently returned first, capacity kept).
struct StatePool {
    std::mutex lock;
    std::vector<std::vector<PartState>> free;
};

// Allocated once and not deleted, so the pool still exists if a player decodes while static
// objects are being destroyed at exit. The initialisation of the local static is thread-safe; the
// contents are guarded by the pool's own lock.
StatePool& Pool() {
    static StatePool* pool = new StatePool;
    return *pool;
}

// Gives an empty vector, with or without capacity, so the caller has to size it. The lock covers
// only the handover; decoding then works on an array that belongs to that call alone.
std::vector<PartState> TakeStates() {
    StatePool& p = Pool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.free.empty()) return {};
    std::vector<PartState> states = std::move(p.free.back());
    p.free.pop_back();
    return states;
}

// The elements are destroyed before the lock is taken, which keeps the locked part short. Clearing
// also matters to the next taker: its resize then builds every state afresh, and no value from an
// earlier frame shows through.
void ReturnStates(std::vector<PartState>&& states) {
    states.clear();
    StatePool& p = Pool();
    std::lock_guard<std::mutex> hold(p.lock);
    p.free.push_back(std::move(states));
}

// The keys around a frame and the ratio between them.
struct KeySpan {
    const SsKeyframe* left = nullptr;
    const SsKeyframe* right = nullptr;
    float ratio = 0;
    // A ratio of 0 means the left value holds exactly, so the right key need not be read.
    bool between() const { return right && ratio != 0; }
};

// Expects a track with at least one key, which ApplyTrack checks first. Before the first key that
// key's value is held, and after the last key there is no right key, so the last value is held.
// With linear keys at 10 and 20, frame 15 gives a ratio of 0.5.
KeySpan SpanAt(const SsAttribute& track, int frame) {
    KeySpan s;
    s.left = track.FindKeyAtOrBefore(frame);
    if (!s.left) {
        s.left = track.FirstKey();
        return s;
    }
    s.right = track.FindKeyAfter(frame);
    // A left key without interpolation makes a step: its value stays until the next key is
    // reached.
    if (!s.right || s.left->ipType == SsIpType_none) s.ratio = 0;
    else if (s.left->time < s.right->time)
        // In 64 bits: hostile key times can span more than an int.
        s.ratio = float(double(int64_t(frame) - s.left->time) / double(int64_t(s.right->time) - s.left->time));
    else
        s.ratio = 1;
    return s;
}

// A number track at the frame; false (out unchanged) when the left value is no number.
bool NumberAt(const KeySpan& s, float& out) {
    // The left value decides whether there is a result at all. If only the right value is no
    // number, the left one is held instead of failing.
    float left;
    if (!ReadFloat(s.left->value, left)) return false;
    float right;
    if (s.between() && ReadFloat(s.right->value, right))
        out = SsInterpolate(s.left->ipType, s.ratio, left, right, KeyCurve(*s.left, *s.right));
    else
        out = left;
    return true;
}

// Between two keys the flag is interpolated as a number and is on only above one half: going
// linearly from 0 to 1 it is still off at ratio 0.5 and on just after. Otherwise, or when the left
// value is no number, the left value itself is taken as a flag; one that does not convert leaves
// out unchanged.
void FlagAt(const KeySpan& s, bool& out) {
    float number;
    if (s.between() && NumberAt(s, number)) {
        out = number > 0.5f;
        return;
    }
    const dynamic_value& v = s.left->value;
    if (v.tag() == dynamic_value::kBool) {
        out = v.as_bool();
        return;
    }
    dynamic_value b = to_bool(v);
    if (b.tag() == dynamic_value::kBool) out = b.as_bool();
}

// The name may be the value itself or the "name" member of an object. It is taken from the raw
// form because a cell name made of digits would otherwise come back as a number. Any other shape
// gives an empty name.
std::string CellName(const SsKeyframe& key) {
    const dynamic_value& v = RawSource(key);
    if (v.tag() == dynamic_value::kString) return v.as_string();
    if (v.tag() == dynamic_value::kObject) {
        const dynamic_value& name = v["name"];
        if (name.tag() == dynamic_value::kString) return name.as_string();
    }
    return std::string();
}

const SsCell* CellIn(const SsCellMap* map, const std::string& name) {
    if (!map) return nullptr;
    auto it = map->cellByName.find(name);
    return it == map->cellByName.end() ? nullptr : it->second;
}

// Runs its lookup only when the key in force has changed since the last decode, recognised by its
// address. The slot's current cell map is searched before the pack's maps, so a name found in
// several maps stays on the current texture. A name found nowhere leaves the previous cell in
// place.
void ResolveCell(PartSlot& slot, const SsKeyframe& key, const SsAnimePack& pack) {
    if (&key == slot.lastCellKey) return;
    slot.lastCellKey = &key;
    const std::string name = CellName(key);
    if (slot.cell && slot.cell->name == name) return;
    if (const SsCell* cell = CellIn(slot.cellMap, name)) {
        slot.cell = cell;
        return;
    }
    for (const SsCellMap* map : pack.packCellMaps)
        if (const SsCell* cell = CellIn(map, name)) {
            slot.cellMap = map;
            slot.cell = cell;
            return;
        }
}

// Writes one track's value into the state. A track without keys, or one whose value cannot be
// read, leaves the state's default standing, which is why the readers report failure instead of
// writing a zero.
void ApplyTrack(PartSlot& slot, PartState& state, const SsAttribute& track, int frame, const SsAnimePack& pack) {
    if (track.keys.empty() || !track.FirstKey()) return;
    const KeySpan s = SpanAt(track, frame);
    float number;
    switch (track.tag) {
    case SsTag_CELL:
        ResolveCell(slot, *s.left, pack);
        break;
    case SsTag_POSX: NumberAt(s, state.posX); break;
    case SsTag_POSY:
        if (NumberAt(s, number)) state.posY = -number;
        break;
    case SsTag_POSZ: NumberAt(s, state.posZ); break;
    case SsTag_ROTX:
        if (NumberAt(s, number)) state.rotX = number * kDegreesToRadians;
        break;
    case SsTag_ROTY:
        if (NumberAt(s, number)) state.rotY = number * kDegreesToRadians;
        break;
    case SsTag_ROTZ:
        if (NumberAt(s, number)) state.rotZ = number * kDegreesToRadians;
        break;
    case SsTag_SCLX: NumberAt(s, state.sclX); break;
    case SsTag_SCLY: NumberAt(s, state.sclY); break;
    case SsTag_ALPH: NumberAt(s, state.alph); break;
    case SsTag_PRIO: NumberAt(s, state.prio); break;
    case SsTag_PVTX: NumberAt(s, state.pvtX); break;
    case SsTag_PVTY: NumberAt(s, state.pvtY); break;
    case SsTag_FLPH: FlagAt(s, state.flph); break;
    case SsTag_FLPV: FlagAt(s, state.flpv); break;
    case SsTag_HIDE: FlagAt(s, state.hide); break;
    case SsTag_IFLH: FlagAt(s, state.iflh); break;
    case SsTag_IFLV: FlagAt(s, state.iflv); break;
    case SsTag_VCOL:
        state.colorBlend = s.between() ? InterpolateColorBlend(*s.left, *s.right, s.ratio)
                                       : ReadColorBlendValue(RawSource(*s.left));
        break;
    case SsTag_VERT: {
        std::optional<VertexOffsets> v =
            s.between() ? InterpolateVertexOffsets(*s.left, *s.right, s.ratio) : ReadVertexOffsets(s.left->value);
        if (v) {
            // Offsets that are all zero count as none, so the part keeps the plain four-vertex
            // quad and does not need the five-vertex fan.
            bool all_zero = true;
            for (auto& corner : v->xy) all_zero = all_zero && corner[0] == 0 && corner[1] == 0;
            if (all_zero) v.reset();
        }
        state.vertexOffsets = v;
        break;
    }
    case SsTag_SIZX:
    case SsTag_SIZY:
        // NaN marks an axis that has no size of its own. Both axes are marked once, by whichever
        // size track comes first, so the second track does not wipe the first. With only SIZX at
        // 32 and a cell of 20 by 40, DecodeFrame ends up with 32 by 40.
        if (!state.hasSize) {
            state.hasSize = true;
            state.sizeW = state.sizeH = std::nanf("");
        }
        NumberAt(s, track.tag == SsTag_SIZX ? state.sizeW : state.sizeH);
        break;
    default:
        break;
    }
}

// These file numbers are not in the order of ColorBlendValue::blendType: here 1 is multiply and 2
// is add, there 2 is add and 4 is multiply. A number outside the list is treated like -1.
Blend BlendOf(const SsPart& part) {
    switch (int(part.alphaBlendType)) {
    case -1: return kBlendNone;
    case 0: return kBlendMix;
    case 1: return kBlendMul;
    case 2: return kBlendAdd;
    case 3: return kBlendSub;
    case 4: return kBlendKeep;
    default: return kBlendNone;
    }
}

D3DXMATRIX Scale(float x, float y) {
    D3DXMATRIX m;
    win::D3DXMatrixScaling(&m, x, y, 1.0f);
    return m;
}

D3DXMATRIX Move(float x, float y, float z) {
    D3DXMATRIX m;
    win::D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

// Fills the texture coordinates of all five vertices, whether or not the centre is drawn. With a
// uvScale of 1/256, a cell at x 64 and 32 wide spans u from 0.25 to 0.375.
void SetUvs(PartSlot& slot) {
    PartVertex* v = slot.vertices;
    if (!slot.cell || !slot.cellMap) {
        for (PartVertex& p : slot.vertices) p.u = p.v = 0;
        return;
    }
    const SsFloat2 k = slot.cellMap->uvScale;
    const SsCell& c = *slot.cell;
    const float l = k.x * c.pos.x, t = k.y * c.pos.y, r = k.x * (c.pos.x + c.size.x), b = k.y * (c.pos.y + c.size.y);
    // A rotated cell lies turned by a quarter in the texture: the part's top edge, LT to RT, runs
    // up the cell's left edge from bottom to top.
    if (c.rotated) {
        v[kCornerLT].u = l, v[kCornerLT].v = b;
        v[kCornerRT].u = l, v[kCornerRT].v = t;
        v[kCornerLB].u = r, v[kCornerLB].v = b;
        v[kCornerRB].u = r, v[kCornerRB].v = t;
    } else {
        v[kCornerLT].u = l, v[kCornerLT].v = t;
        v[kCornerRT].u = r, v[kCornerRT].v = t;
        v[kCornerLB].u = l, v[kCornerLB].v = b;
        v[kCornerRB].u = r, v[kCornerRB].v = b;
    }
    v[4].u = (l + r) / 2, v[4].v = (t + b) / 2;
}

}  // namespace

// Builds the slots in an order where a parent's index is lower than its children's, which lets
// DecodeFrame work in a single forward loop. Each slot's index equals its position in slots_.
// Clearing the slots also drops their remembered keys and cells, which point into the former pack.
void CArticulated::RebuildSlots() {
    decode_pending_ = true;
    slots_.clear();
    draw_list_.clear();
    if (!pack_ || !animation_) return;
    slots_.reserve(pack_->model.partList.size());
    const auto& animes = animation_->partAnimes;
    std::unordered_map<const SsPartAnime*, size_t> position;
    for (size_t i = 0; i < animes.size(); ++i) position.emplace(animes[i].get(), i);
    std::vector<char> placed(animes.size(), 0);
    auto is_placed = [&](const SsPartAnime* a) {
        auto it = position.find(a);
        return it != position.end() && placed[it->second];
    };
    // Passes over the list: a part animation is placed once its parent is, so
    // parents precede their children; a parent chain that never gets placed
    // (a cycle in the file) leaves its part animations out.
    for (bool waited = true, progress = true; waited && progress;) {
        // If a child is listed before its parent, the first pass places the parent and the second
        // the child. The loop ends when nothing waited, or when a whole pass placed nothing.
        waited = progress = false;
        for (size_t i = 0; i < animes.size(); ++i) {
            if (placed[i]) continue;
            const SsPartAnime* anime = animes[i].get();
            if (anime->parentAnime && !is_placed(anime->parentAnime)) {
                waited = true;
                continue;
            }
            // Marked before the check for a part, so an animation without a part gets no slot but
            // does not hold back its children.
            placed[i] = 1;
            progress = true;
            if (!anime->part) continue;
            PartSlot slot;
            slot.part = anime->part;
            slot.anime = anime;
            slot.index = int(slots_.size());
            if (anime->parentAnime && anime->parentAnime->part)
                for (const PartSlot& s : slots_)
                    if (s.part == anime->parentAnime->part) {
                        slot.parent = s.index;
                        break;
                    }
            slots_.push_back(std::move(slot));
        }
    }
}

// Evaluates the slots in order, each reading its parent's finished matrix, alpha and rates, then
// sorts the visible ones into the draw list. Vertices stay in the animation's own space, so
// placement is marked as pending.
void CArticulated::DecodeFrame() {
    decode_pending_ = false;
    draw_list_.clear();
    if (slots_.empty() || !pack_ || !animation_) {
        placement_pending_ = false;
        return;
    }
    placement_pending_ = true;
    std::vector<PartState> states = TakeStates();
    // Sized once before the loop, because references into the array are held while it runs.
    states.resize(slots_.size());

    for (PartSlot& slot : slots_) {
        PartState& state = states[size_t(slot.index)];
        PartSlot* parent = slot.parent >= 0 ? &slots_[size_t(slot.parent)] : nullptr;
        const PartState* parent_state = parent ? &states[size_t(slot.parent)] : nullptr;
        slot.inheritRates = parent && slot.part->inheritType == SsInheritType_parent ? parent->inheritRates
                                                                                      : slot.part->inheritRates;
        for (const auto& track : slot.anime->attributes) ApplyTrack(slot, state, *track, frame_, *pack_);

        const float width = state.hasSize && !std::isnan(state.sizeW) ? state.sizeW : slot.cell ? slot.cell->size.x : 0;
        const float height =
            state.hasSize && !std::isnan(state.sizeH) ? state.sizeH : slot.cell ? slot.cell->size.y : 0;

        D3DXMATRIX rotation;
        win::D3DXMatrixRotationYawPitchRoll(&rotation, state.rotY, state.rotX, state.rotZ);
        // Matrices apply from left to right: scale, rotation, move, then the parent's whole
        // matrix. Size, flips and pivot are kept out of state.matrix, since children multiply by
        // it.
        state.matrix = Scale(state.sclX, state.sclY) * rotation * Move(state.posX, state.posY, state.posZ);
        if (parent_state) state.matrix = state.matrix * parent_state->matrix;

        // Image flips mirror the cell within its rectangle, part flips about
        // the pivot; neither reaches the children.
        D3DXMATRIX m;
        win::D3DXMatrixIdentity(&m);
        // With a width of 40, x = 0 goes to -20, is mirrored to 20 and moved to 40, so the
        // rectangle keeps its place.
        if (state.iflh) m = m * Move(-width / 2, 0, 0) * Scale(-1, 1) * Move(width / 2, 0, 0);
        if (state.iflv) m = m * Move(0, -height / 2, 0) * Scale(1, -1) * Move(0, height / 2, 0);
        const float px = slot.cell ? slot.cell->pivot.x : 0, py = slot.cell ? slot.cell->pivot.y : 0;
        // A pivot of 0 is the middle: 40 by 20 is moved by (-20, -10). Pivot y counts upward, so
        // 0.5 puts the top edge on the origin. The part flips must follow this move to mirror
        // about the pivot.
        m = m * Move(-width * (state.pvtX + px + 0.5f), -height * (0.5f - py - state.pvtY), 0);
        if (state.flph) m = m * Scale(-1, 1);
        if (state.flpv) m = m * Scale(1, -1);
        slot.vertexMatrix = m * state.matrix;

        slot.blend = BlendOf(*slot.part);
        slot.colorBlend = std::move(state.colorBlend);
        state.colorBlend.reset();
        // Alpha multiplies down the chain: 0.5 under a parent at 0.5 gives 0.25.
        slot.alpha = parent ? state.alph * parent->alpha : state.alph;

        const bool hidden = parent_state && slot.inheritRates[SsTag_HIDE] > 0.5f ? parent_state->hide : state.hide;
        // Skipped only here, after matrix and alpha are set, because children of an undrawn part
        // still build on them.
        if (slot.part->show == 0 || !slot.cellMap || hidden) continue;

        // Must be set before UpdateSlotColors, which reads it to decide how many vertices to
        // colour.
        slot.hasCentre = state.vertexOffsets.has_value();
        UpdateSlotColors(slot);
        SetUvs(slot);
        D3DXVECTOR3* p = slot.local;
        p[kCornerLT] = D3DXVECTOR3(0, 0, 0);
        p[kCornerRT] = D3DXVECTOR3(width, 0, 0);
        p[kCornerLB] = D3DXVECTOR3(0, height, 0);
        p[kCornerRB] = D3DXVECTOR3(width, height, 0);
        // Added before the transform, so scale, rotation and flips act on the offsets as well.
        if (state.vertexOffsets)
            for (int i = 0; i < 4; ++i) p[i] += D3DXVECTOR3(state.vertexOffsets->xy[i][0], state.vertexOffsets->xy[i][1], 0);
        // The centre vertex is the middle of the sphere around the four moved corners, or the
        // middle of the rectangle if that computation fails.
        float radius = 0;
        if (win::FAILED(win::D3DXComputeBoundingSphere(p, 4, sizeof(D3DXVECTOR3), &p[4], &radius)))
            p[4] = D3DXVECTOR3(width / 2, height / 2, 0);
        win::D3DXVec3TransformCoordArray(p, sizeof(D3DXVECTOR3), p, sizeof(D3DXVECTOR3), &slot.vertexMatrix,
                                         slot.hasCentre ? 5 : 4);
        draw_list_.push_back(slot.index);
    }

    if (draw_list_.size() >= 2) {
        // The animation's own sort mode, else the pack's.
        int mode = animation_->settings.sortMode;
        if (mode == SsSortMode_invalid) mode = pack_->settings.sortMode;
        if (mode == SsSortMode_prio || mode == SsSortMode_z) {
            if (mode == SsSortMode_z)
                for (int i : draw_list_) {
                    // In z order the priority is replaced by the depth of the slot's local origin,
                    // so both modes share the sort below. Lower values come first and are drawn
                    // first.
                    const D3DXMATRIX& vm = slots_[size_t(i)].vertexMatrix;
                    D3DXVECTOR3 origin(0, 0, 0), z;
                    win::D3DXVec3TransformCoord(&z, &origin, &vm);
                    states[size_t(i)].prio = z.z;
                }
            // Stable: parts of equal priority keep the slot order.
            std::stable_sort(draw_list_.begin(), draw_list_.end(),
                             [&](int a, int b) { return states[size_t(a)].prio < states[size_t(b)].prio; });
        }
    }
    ReturnStates(std::move(states));
}

// Needs the slot's alpha, colour blend and hasCentre to be set already. A blend for the whole part
// gives one colour to all vertices, a blend per corner gives four, and without a usable blend the
// player's colour is taken with its alpha scaled.
void CArticulated::UpdateSlotColors(PartSlot& slot) {
    const float a = slot.alpha * alpha_;
    const uint32_t c = color_;
    const int count = slot.hasCentre ? 5 : 4;
    PartVertex* v = slot.vertices;
    if (slot.colorBlend && slot.colorBlend->target == 0) {
        const BlendColor& b = slot.colorBlend->colors[0];
        const uint32_t packed = PackColor(BlendVertexColor(ColorF{b.r, b.g, b.b, b.a}, c, a));
        for (int i = 0; i < count; ++i) v[i].diffuse = packed;
    } else if (slot.colorBlend && slot.colorBlend->target == 1) {
        ColorF sum{0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            const BlendColor& b = slot.colorBlend->colors[i];
            ColorF r = BlendVertexColor(ColorF{b.r, b.g, b.b, b.a}, c, a);
            v[i].diffuse = PackColor(r);
            sum.r += r.r, sum.g += r.g, sum.b += r.b, sum.a += r.a;
        }
        // Averaged from the unrounded corner colours, so rounding happens only once.
        if (slot.hasCentre) v[4].diffuse = PackColor(ColorF{sum.r / 4, sum.g / 4, sum.b / 4, sum.a / 4});
    } else {
        uint32_t packed = c;
        if (a != 1.0f) {
            // Rounds to the nearest byte and clamps: 255 at 0.5 gives 128. A NaN fails both
            // comparisons and becomes 0. At exactly 1 the colour is passed on untouched.
            const float scaled = float(c >> 24) * a + 0.5f;
            const uint32_t byte = scaled >= 255.0f ? 255u : scaled > 0.0f ? uint32_t(scaled) : 0u;
            packed = (c & 0x00FFFFFFu) | byte << 24;
        }
        for (int i = 0; i < count; ++i) v[i].diffuse = packed;
    }
}

}  // namespace articulated
