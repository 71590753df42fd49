/*
 * Plays sprite animations out of a compiled stream of 16-bit words and keeps the sprites in one
 * global list. Loading binds a sprite to reference-counted data shared by path; choosing an
 * animation then points its cursors at that animation's stream and runs a first update. Each
 * update adds scaled time to the sprite's clocks, reads further steps once the current frame list
 * has run out, and then shows the frames that have fallen due, moving the sprite and firing events
 * and cues on the way. Callbacks may destroy sprites in the middle of this, so each sprite has a
 * shared liveness token that outlives it.
 */
#include "sprite/sprite_object.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <limits>
#include <utility>
#include <vector>

#include "foundation/files/path_keys.h"
#include "foundation/values/numeric.h"
#include "media/sound/direct_sound.h"
#include "media/sound/sound_names.h"
#include "platform/win32/text.h"

namespace {

// Built on the first call, so a sprite constructed during static initialisation already finds a
// usable list.
std::list<ISprite*>& SpriteList() {
    static std::list<ISprite*> list;
    return list;
}

// Constructor and CopyTo both draw from this counter. Cloning the first sprite (serial 1) uses 2
// in the constructor and leaves the clone with 3.
int32_t g_serial = 0;
// On while PlayAnimation runs its first update: the step loop then runs once.
bool g_instant = false;

uint16_t Word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
// Copying the bytes avoids an unaligned read, since floats in the stream may start at any word.
float Float(const uint8_t* p) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

}  // namespace

ISprite::ISprite() : alive_(std::make_shared<bool>(true)) {
    pivot_y = std::numeric_limits<float>::quiet_NaN();
    serial = ++g_serial;
    // List iterators survive insertions and removals of other elements, so the destructor can
    // unlink the sprite without a search. The link lies outside SpriteFields, so copying fields
    // never disturbs it.
    link_ = SpriteList().insert(SpriteList().end(), this);
}

ISprite::~ISprite() {
    *alive_ = false;
    if (data) data->Release();
    data = nullptr;
    SpriteList().erase(link_);
}

ISprite* ISprite::Create(const char* name, unsigned mip_levels) {
    auto* sprite = new ISprite();
    if (!sprite->Load(name, mip_levels)) {
        delete sprite;
        return nullptr;
    }
    return sprite;
}

int ISprite::Release(ISprite* sprite) {
    delete sprite;
    return 0;
}

// Binds only once: a sprite that already has data refuses. On failure the sprite keeps its null
// data and its fields are untouched.
bool ISprite::Load(const char* name, unsigned mip_levels) {
    if (data || !name) return false;
    const char* path = make_path(11, name);
    if (!path || !*path) return false;
    SpriteData* found = nullptr;
    for (SpriteData* d : sprite_data_list()) {
        // Paths compare without regard to case, so differently spelled names of one file share one
        // SpriteData.
        if (win::lstrcmpiA(d->path.c_str(), path) == 0) {
            found = d;
            break;
        }
    }
    if (found) {
        found->AddRef();
    } else {
        found = new SpriteData();
        if (!LoadSpriteFile(path, found, mip_levels)) {
            found->Release();
            return false;
        }
    }
    data = found;
    scale[0] = scale[1] = scale[2] = 1.0f;
    color = 0xFFFFFFFFu;
    filter = 1;
    layer = 0;
    cue_count = found->cue_count;
    return true;
}

int ISprite::FindAnimationIndex(const char* name, int length) const {
    return data ? data->FindAnimation(name, length) : -1;
}

const SpriteAnimation* ISprite::FindAnimation(const char* name, int length) const {
    const int i = FindAnimationIndex(name, length);
    return i < 0 ? nullptr : &data->animations[size_t(i)];
}

bool ISprite::HasAnimation(const char* name, int length) const { return FindAnimationIndex(name, length) >= 0; }

double ISprite::GetAnimationLength(const char* name) const {
    // A null name asks about the animation now set.
    const SpriteAnimation* entry = FindAnimation(name ? name : this->name.c_str());
    return entry ? entry->total_ms * 0.001 : 0.0;
}

int ISprite::GetFramePointCount(int frame_number) const {
    if (!data || data->frame_points.empty()) return 0;
    // -1 picks the current frame. Other negative numbers turn into huge unsigned values and fail
    // the range check, as does the 0xFFFFFFFF a sprite holds before its first frame.
    const uint32_t f = frame_number == -1 ? frame : uint32_t(frame_number);
    if (f >= data->frame_points.size()) return 0;
    return data->frame_points[f].count;
}

bool ISprite::GetFramePoint(int* x, int* y, int index, int frame_number) const {
    if (!data || data->frame_points.empty()) return false;
    const uint32_t f = frame_number == -1 ? frame : uint32_t(frame_number);
    if (f >= data->frame_points.size()) return false;
    const SpriteFramePoints& fp = data->frame_points[f];
    if (index < 0 || index >= fp.count) return false;
    const uint32_t p = fp.points[index];
    // Both coordinates are signed halves of one word: 0xFFFE0003 gives x = 3 and y = -2.
    if (x) *x = int16_t(p & 0xFFFFu);
    if (y) *y = int16_t(p >> 16);
    return true;
}

void ISprite::GetRect(win::RECT* out) const {
    if (!out) return;
    *out = data ? rect : win::RECT{0, 0, -1, -1};
}

void ISprite::Assign(const ISprite& other) { static_cast<SpriteFields&>(*this) = other; }

ISprite* ISprite::CopyTo(ISprite* target) const {
    if (!target) return nullptr;
    target->Assign(*this);
    target->serial = ++g_serial;
    // The field copy brings over only the raw pointer, so the copy takes its own reference for its
    // destructor to release.
    if (target->data) target->data->AddRef();
    return target;
}

ISprite* ISprite::Clone() const { return CopyTo(new ISprite()); }

bool ISprite::SetAnimation(const char* animation, uint32_t new_flags, double start) {
    const SpriteAnimation* entry = FindAnimation(animation);
    return entry ? PlayAnimation(entry, new_flags, start) : false;
}

bool ISprite::PlayAnimation(const SpriteAnimation* entry, uint32_t new_flags, double start) {
    if (!data || !entry || !entry->block) return false;
    name = entry->name;
    // Skips one word and the name plus one byte, rounded up to whole words. Names of 4 and 5
    // letters both take 6 bytes, so the stream starts at byte 8.
    stream = entry->block + 2 + 2 * ((name.size() + 2) / 2);
    command_cursor = stream;
    list_cursor = nullptr;
    move[0] = move[1] = move[2] = 0;
    total_time = list_length = list_time = frame_clock = 0;
    frame = 0xFFFFFFFFu;
    frame_time = 20;
    speed = 1.0f;
    move_steps = moves_done = 0;
    in_list = 0;
    flags = new_flags;
    const bool saved = g_instant;
    // Lets Update run even when start is 0, so the first frame shows at once. The old value is
    // restored because a callback may start another animation inside this one. No member is
    // touched after Update, as an event callback may have deleted the sprite.
    g_instant = true;
    Update(start);
    g_instant = saved;
    return true;
}

bool ISprite::CallStep(const SpriteCallback& cb, double seconds, bool* gone) {
    if (!cb.function) return true;
    // The local copy keeps the flag readable after the callback has destroyed the sprite; no
    // member may be used until it has been checked.
    const std::shared_ptr<bool> token = alive_;
    const int r = cb.function(this, seconds, cb.user);
    if (!*token) {
        *gone = true;
        return false;
    }
    return r != 0;
}

bool ISprite::CallEvent(uint8_t event, bool* gone) {
    if (!on_event.function) return true;
    const std::shared_ptr<bool> token = alive_;
    const int r = on_event.function(this, event, on_event.user);
    if (!*token) {
        *gone = true;
        return false;
    }
    if (r == 0) {
        *gone = true;
        delete this;
        return false;
    }
    return true;
}

void ISprite::PlayCue(uint16_t index) {
    if (!data || index >= kSpriteMaxCues || index >= data->cue_count) return;
    DSSound* sound = data->cues[index];
    std::lock_guard<std::recursive_mutex> lock(sound_lock());
    // Asked under the sound lock before the pointer is used, so a sound the device does not hold
    // is skipped.
    if (!sound || !g_directSound || !g_directSound->Contains(sound)) return;
    sound->SetVolume(ronsel::sound::effective_sound_volume() - 10000);
    sound->Play(0);
}

void ISprite::MoveStep(uint32_t steps) {
    if (!data || steps == 0) return;
    // Float data moves the world position, unmirrored and unrounded; other data moves the 2-D
    // position by whole units, with mirroring reversing the direction.
    if (data->is_float) {
        for (int i = 0; i < 3; ++i) world[i] += move[i] * float(steps);
        return;
    }
    const float mx = (flags & kSpriteMirrorX) ? -move[0] : move[0];
    const float my = (flags & kSpriteMirrorY) ? -move[1] : move[1];
    position[0] += float(trunc_to_int32(double(mx) * steps));
    position[1] += float(trunc_to_int32(double(my) * steps));
}

int ISprite::Update(double dt) {
    if (!data) return 0;
    // Cleared before the early return, so paused sprites can be drawn again too.
    drawn = 0;
    if ((dt == 0 && !g_instant) || !stream || !(flags & kSpritePlaying)) return 1;

    const double s = double(speed) * dt;
    total_time += s;
    list_time += s;
    frame_clock += s;
    bool started = false;
    bool gone = false;

    // Step loop: finish the running list, then read the next step (frame
    // time, frame list, move) while the list time has run past the list.
    for (bool first = true; g_instant ? first : list_time > list_length; first = false) {
        // Time has passed the end of this list: its remaining events still fire and its frames
        // still move the sprite, but its cues stay silent.
        while (in_list) {
            const uint16_t w = Word(list_cursor);
            if (w == kSpriteWordListEnd) {
                list_cursor += 2;
                in_list = 0;
            } else if (w == kSpriteWordEvent) {
                const auto event = uint8_t(Word(list_cursor + 2));
                list_cursor += 4;
                if (!CallEvent(event, &gone)) return 0;
            } else if (w == kSpriteWordCue) {
                list_cursor += 4;
            } else {
                frame = w;
                list_cursor += 2;
                if (moves_done < move_steps) {
                    MoveStep(1);
                    ++moves_done;
                }
            }
        }
        if (move_steps > moves_done) MoveStep(move_steps - moves_done);
        moves_done = 0;
        if (dt > 0) {
            // Carries the surplus into the next list: 0.13 s against a length of 0.1 s leaves 0.03
            // s on both clocks.
            list_time -= list_length;
            frame_clock = list_time;
        }

        uint16_t w = Word(command_cursor);
        if (w == kSpriteWordEnd) {
            // Runs before the rewind; an answer of 0 leaves the command cursor on the end word.
            if (!CallStep(on_end, list_time, &gone)) return 0;
            command_cursor = stream;
            frame_time = 20;
            list_length = 0;
            total_time = frame_clock = list_time;
            dt = list_time;
            // Without looping the sprite stops on its last frame, rewound, and this update makes
            // no step callback.
            if (!(flags & kSpriteLoop)) {
                flags &= ~kSpritePlaying;
                return 1;
            }
            w = Word(command_cursor);
        }
        if (w == kSpriteWordFrameTime) {
            frame_time = Word(command_cursor + 2);
            command_cursor += 4;
            w = Word(command_cursor);
        }
        uint32_t n = 0;
        if (w == kSpriteWordList) {
            list_cursor = command_cursor + 2;
            const uint8_t* p = list_cursor;
            // Counts frames only; events and cues take two words each and add no time. Three
            // frames of 50 ms make a list of 0.15 s.
            for (uint16_t item = Word(p); item != kSpriteWordListEnd; item = Word(p)) {
                if (item == kSpriteWordEvent || item == kSpriteWordCue) {
                    p += 4;
                } else {
                    ++n;
                    p += 2;
                }
            }
            command_cursor = p + 2;
            list_length = frame_time * double(n) * 0.001;
            // A list without its own move carries on with the previous per-frame move.
            move_steps = (move[0] != 0 || move[1] != 0 || move[2] != 0) ? n : 0;
            in_list = 1;
            w = Word(command_cursor);
        } else {
            move_steps = 0;
            in_list = 0;
        }
        moves_done = 0;
        if (w == kSpriteWordMove) {
            float m[3] = {0, 0, 0};
            if (data->is_float) {
                for (int i = 0; i < 3; ++i) m[i] = Float(command_cursor + 2 + 4 * i);
                command_cursor += 14;
            } else {
                m[0] = int16_t(Word(command_cursor + 2));
                m[1] = int16_t(Word(command_cursor + 4));
                command_cursor += 6;
            }
            // A move without frames to spread it over is no move.
            for (int i = 0; i < 3; ++i) move[i] = n ? m[i] / float(n) : 0.0f;
            // The total is spread evenly: 12 units over 4 frames gives 3 per frame in 4 steps.
            move_steps = (n && (m[0] != 0 || m[1] != 0 || m[2] != 0)) ? n : 0;
        }
        started = true;
        // A step without duration ends the loop, so an animation of length 0
        // cannot hold the update forever; the next update reads on.
        if (list_length <= 0) break;
    }

    // Gets the whole scaled time of the update, after new steps are read but before due frames are
    // shown.
    if (s > 0 && !CallStep(on_step, s, &gone)) return 0;

    // Frame loop: the first frame of a new list shows at once, every later
    // one when the frame clock passes one frame time.
    const double frame_seconds = frame_time * 0.001;
    while (in_list) {
        // A new list's first frame costs no time. With 20 ms frames and 0.05 s on the clock, a new
        // list shows three frames and a running one two, both leaving 0.01 s.
        if (!started && frame_clock <= frame_seconds) return 1;
        uint16_t w = Word(list_cursor);
        // Events and cues fire together with the frame they precede; those after the last frame
        // fire as the list closes.
        while (w == kSpriteWordEvent || w == kSpriteWordCue) {
            const uint16_t operand = Word(list_cursor + 2);
            list_cursor += 4;
            if (w == kSpriteWordEvent) {
                if (!CallEvent(uint8_t(operand), &gone)) return 0;
            } else {
                PlayCue(operand);
            }
            w = Word(list_cursor);
        }
        if (w == kSpriteWordListEnd) {
            list_cursor += 2;
            in_list = 0;
            return 1;
        }
        if (!started) frame_clock -= frame_seconds;
        frame = w;
        list_cursor += 2;
        if (moves_done < move_steps) {
            MoveStep(1);
            ++moves_done;
        }
        started = false;
    }
    return 1;
}

std::list<ISprite*>::iterator ISprite::GetListBegin() { return SpriteList().begin(); }
std::list<ISprite*>::iterator ISprite::GetListEnd() { return SpriteList().end(); }

void UpdateSprites(double seconds, int layer) {
    if (seconds == 0) {
        ResetSpriteDrawnFlags();
        return;
    }
    // A snapshot with each sprite's liveness token: callbacks may delete
    // sprites, their own or others, while the walk goes on.
    std::vector<std::pair<ISprite*, std::shared_ptr<bool>>> snapshot;
    // Sprites created by callbacks are not in the snapshot and wait for the next call.
    snapshot.reserve(SpriteList().size());
    for (ISprite* s : SpriteList()) snapshot.emplace_back(s, s->alive());
    for (auto& [sprite, alive] : snapshot)
        if (*alive && sprite->layer == layer) sprite->Update(seconds);
}

void ResetSpriteDrawnFlags() {
    for (ISprite* s : SpriteList()) s->drawn = 0;
}
