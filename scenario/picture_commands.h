// The picture commands of the scenario scripts: pictures and colour planes,
// captures, sprites, stand pictures at their standard positions, renames and
// priorities, and the action queues that _effect builds for them.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/win32/types.h"

#include "scenario/scene_list.h"

namespace scenario {

// One row of the stand position table: x and y as fractions of the view,
// the scale and the priority.
struct StandPlacement {
    double x = 0, y = 0, scale = 0;
    int priority = 0;
};
inline constexpr int kStandCodes = 12;
// The row of `code`; false for codes outside the table.
bool StandPlacementOf(int code, StandPlacement* out);

void ShowLayer(const char* file, const char* name, int alpha, int red, int green, int blue, int priority, double p,
               double q);
// Copies the picture into the layer's texture with its top-left corner at
// (x, y), clipped to the texture; false when nothing was copied.
bool PatchLayer(const char* file, const char* layer, int x, int y);
// The part of a width x height picture at (x, y) inside the texture: where it
// goes and which part of the picture; false when nothing lies inside.
bool ClipPatch(int x, int y, uint32_t width, uint32_t height, uint32_t texture_width, uint32_t texture_height,
               win::RECT* dest, win::RECT* source);
// A rule transition on the first entry whose name begins with `target`: the
// rule picture "trans\<rule>" and, with a smoothness above 0 where pixel
// shaders 2.0 run, the shader effect; an empty rule removes both.
void SetTransition(const char* target, const char* rule, double smoothness);
void CaptureScene(const char* name, const char* source, int priority, double scale, double interval);
void ClearScene(const char* name);
void ShowSprite(const char* file, const char* name, double x, double y, const char* animation, bool loop);
void SetEntryPriority(const char* name, int priority);
void RenameEntry(const char* name, const char* new_name);
void ShowStand(const char* name, int code, double seconds, int easing);
// Kinds 1..16 queue one action; kind 0 hands the queue to its target.
void QueueEffect(int kind, double a, double b, int c, int d, int e, int f, const char* text, double seconds,
                 int easing);
std::vector<SceneAction>& pending_actions();

}  // namespace scenario
