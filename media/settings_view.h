// The game settings the media layer reads. The wiring installs the shell's
// view of its settings record at start-up; without one the defaults below hold.
#pragma once

struct media_settings_t {
    bool image_cache = true;   // "EnableImageCache": decoded pictures are kept
    bool shaders = true;       // "ShaderEnable": effect files are used
    bool mip_maps = true;      // "MipMap": textures get their mip levels
    bool voice_power = false;  // "VoicePower": voices play at double gain
};

using media_settings_source_t = media_settings_t (*)();
void set_media_settings_source(media_settings_source_t source);
// The current values, read at each call.
media_settings_t media_settings();
