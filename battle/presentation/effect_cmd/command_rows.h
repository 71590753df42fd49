// The row shapes of the battle effect command tables: each template is a
// command handler that reads its row's keys once, then calls its spawner
// (a member of command_spawners_t) once per mark of the marker that "to"
// selects, with the mark's located position P, the source point S and the
// per-mark scale s and direction of the row's parameters.
#pragma once
#include <bit>
#include <cstdint>
#include <limits>

#include "battle/presentation/effect_cmd/command_spawners.h"
#include "battle/presentation/effect_cmd/effect_commands.h"
#include "effect/effect_sound.h"

namespace ronsel::battle::effect::rows {

using V = win::D3DXVECTOR3;

inline constexpr float kDegreesPerRadian = 57.29578f;
// "angle" not given: a random angle is drawn when it is read.
inline constexpr float kNotGiven = std::numeric_limits<float>::quiet_NaN();

// Hands each mark of the marker that "to" selects to the step, in marker
// order; every parameter has been read before.
template <class Step>
void on_marks(command_context_t& c, Step&& step) {
    make_target_marker(c).for_each([&](mark_t& m) { step(m); });
}

// A row's fixed number, written as a float in the tables. A float template
// parameter holds it as its bits: compilers without float template
// parameters (clang before 18) take a class of an integer, and the value
// comes back exactly as written.
struct row_float {
    uint32_t bits;
    constexpr row_float(float value) : bits(std::bit_cast<uint32_t>(value)) {}
    constexpr operator float() const { return std::bit_cast<float>(bits); }
};

// Rows of the table by the arguments their spawners take (P: the located
// mark, s: the per-mark "scale" with the row's default).

// (P)
template <auto Spawner>
void at(command_context_t& c) {
    on_marks(c, [&](mark_t& m) { (command_spawners().*Spawner)(locate(c, m)); });
}

// (P, a fixed scale): the row reads no key.
template <auto Spawner, row_float Scale>
void at_fixed_scale(command_context_t& c) {
    on_marks(c, [&](mark_t& m) { (command_spawners().*Spawner)(locate(c, m), Scale); });
}

// (P, s)
template <auto Spawner, row_float Scale>
void scaled(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s);
    });
}

// (P, s, no drift)
template <auto Spawner, row_float Scale>
void scaled_still(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, nullptr);
    });
}

// (P, s, "color")
template <auto Spawner, row_float Scale>
void scaled_coloured(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const int32_t colour = c.read_color(0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, colour);
    });
}

// (P, "color")
template <auto Spawner>
void coloured(command_context_t& c) {
    const int32_t colour = c.read_color(0);
    on_marks(c, [&](mark_t& m) { (command_spawners().*Spawner)(locate(c, m), colour); });
}

// (P, s, "sound") : the spawner takes the flag itself.
template <auto Spawner, row_float Scale>
void scaled_sound(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const bool sound = c.read_sound();
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, sound);
    });
}

// (P, s, "angle" in radians)
template <auto Spawner, row_float Scale>
void scaled_angle(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const float angle = c.read_angle(kNotGiven);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, angle);
    });
}

// (P, s, dir)
template <auto Spawner, row_float Scale>
void scaled_dir(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const dir_param dir = param_dir(c, 0.0f);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const float d = mark_dir(dir, m);
        (command_spawners().*Spawner)(locate(c, m), s, d);
    });
}

// (P, s, no delay)
template <auto Spawner, row_float Scale>
void scaled_undelayed(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, 0.0);
    });
}

// (P, s, "angle" in degrees, dir)
template <auto Spawner, row_float Scale>
void scaled_degrees_dir(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const dir_param dir = param_dir(c, 0.0f);
    const float degrees = c.read_angle(kNotGiven) * kDegreesPerRadian;
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const float d = mark_dir(dir, m);
        (command_spawners().*Spawner)(locate(c, m), s, degrees, d);
    });
}

// (P, s, s("height"))
template <auto Spawner, row_float Scale, row_float Height>
void scaled_height(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const scale_param height = param_float(c, Height, "height");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const float h = mark_scale(height, m);
        (command_spawners().*Spawner)(locate(c, m), s, h);
    });
}

// (P, s, 1)
template <auto Spawner, row_float Scale>
void scaled_one(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, 1);
    });
}

// (P, s) with the sound switch: every mark spawns at effect sound volume 100
// when "sound" is true, 0 when false; the volume found is put back after.
template <auto Spawner, row_float Scale>
void sound_switched(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const bool sound = c.read_sound();
    const int32_t saved = GetEffectSoundVolume();
    SetEffectSoundVolume(sound ? 100 : 0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s);
    });
    SetEffectSoundVolume(saved);
}

// (spawn request): effect id 0, P, direction 0, s, no integer or float
// parameters, no target point.
template <auto Spawner, row_float Scale>
void requested(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    on_marks(c, [&](mark_t& m) {
        SpawnRequest r;
        r.scale = mark_scale(scale, m);
        r.position = locate(c, m);
        (command_spawners().*Spawner)(r);
    });
}

// (P, s, "area", "blue", not "box")
template <auto Spawner, row_float Scale>
void thunder_grid(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const int32_t area = c.read_area(1);
    const bool blue = c.read_blue();
    const bool unboxed = c.read_box();  // the reader gives the negation
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, area, blue, unboxed);
    });
}

// (P, dir)
template <auto Spawner>
void directed(command_context_t& c) {
    const dir_param dir = param_dir(c, 0.0f);
    on_marks(c, [&](mark_t& m) {
        const float d = mark_dir(dir, m);
        (command_spawners().*Spawner)(locate(c, m), d);
    });
}

// (time, S, P)
template <auto Spawner>
void travelling(command_context_t& c) {
    const double time = c.read_time(0.0);
    const V from = source_point(c);
    on_marks(c, [&](mark_t& m) { (command_spawners().*Spawner)(time, from, locate(c, m)); });
}

// (time, S, P, s("size"))
template <auto Spawner, row_float Size>
void sized_flight(command_context_t& c) {
    const double time = c.read_time(0.0);
    const V from = source_point(c);
    const scale_param size = param_float(c, Size, "size");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(size, m);
        (command_spawners().*Spawner)(time, from, locate(c, m), s);
    });
}

// (time, S, P, s("size"), "blue")
template <auto Spawner>
void arrow(command_context_t& c) {
    const double time = c.read_time(0.0);
    const V from = source_point(c);
    const scale_param size = param_float(c, 1.0f, "size");
    const bool blue = c.read_blue();
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(size, m);
        (command_spawners().*Spawner)(time, from, locate(c, m), s, blue);
    });
}

// (time, S, P, s("height"), s("size"))
template <auto Spawner, row_float Height>
void arc(command_context_t& c) {
    const double time = c.read_time(0.0);
    const V from = source_point(c);
    const scale_param height = param_float(c, Height, "height");
    const scale_param size = param_float(c, 1.0f, "size");
    on_marks(c, [&](mark_t& m) {
        const float h = mark_scale(height, m);
        const float s = mark_scale(size, m);
        (command_spawners().*Spawner)(time, from, locate(c, m), h, s);
    });
}

// (time, S, P, s("height"), s("size"), no delay)
template <auto Spawner, row_float Height>
void arc_undelayed(command_context_t& c) {
    const double time = c.read_time(0.0);
    const V from = source_point(c);
    const scale_param height = param_float(c, Height, "height");
    const scale_param size = param_float(c, 1.0f, "size");
    on_marks(c, [&](mark_t& m) {
        const float h = mark_scale(height, m);
        const float s = mark_scale(size, m);
        (command_spawners().*Spawner)(time, from, locate(c, m), h, s, 0.0);
    });
}

// (time, S, P, s)
template <auto Spawner, row_float Scale>
void scaled_flight(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const V from = source_point(c);
    const double time = c.read_time(0.0);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(time, from, locate(c, m), s);
    });
}

// (S, P, s)
template <auto Spawner, row_float Scale>
void from_source(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const V from = source_point(c);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(from, locate(c, m), s);
    });
}

// (P, S, s)
template <auto Spawner, row_float Scale>
void toward_source(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const V from = source_point(c);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), from, s);
    });
}

// (S, P)
template <auto Spawner>
void from_source_unscaled(command_context_t& c) {
    const V from = source_point(c);
    on_marks(c, [&](mark_t& m) { (command_spawners().*Spawner)(from, locate(c, m)); });
}


// (P, s("height"), s): height before scale.
template <auto Spawner, row_float Scale, row_float Height>
void height_scaled(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const scale_param height = param_float(c, Height, "height");
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const float h = mark_scale(height, m);
        (command_spawners().*Spawner)(locate(c, m), h, s);
    });
}

// (P, dir, s)
template <auto Spawner, row_float Scale>
void dir_scaled(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const dir_param dir = param_dir(c, 0.0f);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        const float d = mark_dir(dir, m);
        (command_spawners().*Spawner)(locate(c, m), d, s);
    });
}

// (P, s, "value" is not 0)
template <auto Spawner, row_float Scale>
void valued(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const bool flag = c.read_value(0) != 0;
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, flag);
    });
}

// (P, s, "angle" in radians with a fixed default)
template <auto Spawner, row_float Scale, row_float Angle>
void scaled_angle_or(command_context_t& c) {
    const scale_param scale = param_float(c, Scale, "scale");
    const float angle = c.read_angle(Angle);
    on_marks(c, [&](mark_t& m) {
        const float s = mark_scale(scale, m);
        (command_spawners().*Spawner)(locate(c, m), s, angle);
    });
}

}  // namespace ronsel::battle::effect::rows
