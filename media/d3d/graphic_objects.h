// The scene framework's graphic objects: textures a drawer asks for when it
// draws (file textures load on first use), a recorder of device states that
// puts them back at the end of a drawing step, and the grey-scale state.
#pragma once
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/values/shared_string.h"
#include "media/d3d/d3d_texture.h"
#include "media/d3d/smart_ptr.h"
#include "platform/win32/windows.h"

namespace ronsel::graphic {

class texture_t {
public:
    virtual ~texture_t() = default;
    virtual void prepare() = 0;

    int state() const { return state_; }  // 0 not loaded, 1 loaded, -1 failed
    const std::shared_ptr<D3DTexture>& texture() const { return texture_; }
    IDirect3DBaseTexture9* d3d_texture() const { return d3d_texture_; }

protected:
    int state_ = 0;
    std::shared_ptr<D3DTexture> texture_;
    IDirect3DBaseTexture9* d3d_texture_ = nullptr;
};

// Loads its file once, on the first prepare, through the shared texture
// lookup (so one file is one texture for every user).
class file_texture_t final : public texture_t {
public:
    file_texture_t(ronsel::basic_string_t<char> file_name, int mip_levels);
    ~file_texture_t() override;
    void prepare() override;

private:
    ronsel::basic_string_t<char> file_name_;
    int mip_levels_;
    std::mutex lock_;
};

// Sets device states and remembers their previous values; end() restores
// texture-stage, sampler and render states, each from the last change back.
class auto_status_t {
public:
    virtual ~auto_status_t() = default;
    virtual void begin() = 0;
    virtual void end();

    void set_render_state(D3DRENDERSTATETYPE type, DWORD value);
    void set_texture_stage_state(D3DTEXTURESTAGESTATETYPE type, DWORD value, DWORD stage);

    struct saved_render_t { DWORD previous; D3DRENDERSTATETYPE type; };
    struct saved_sampler_t { DWORD previous; D3DSAMPLERSTATETYPE type; DWORD sampler; };
    struct saved_stage_t { DWORD previous; D3DTEXTURESTAGESTATETYPE type; DWORD stage; };
    const std::vector<saved_render_t>& saved_render_states() const { return render_; }
    const std::vector<saved_stage_t>& saved_stage_states() const { return stages_; }

protected:
    std::vector<saved_render_t> render_;
    std::vector<saved_sampler_t> samplers_;
    std::vector<saved_stage_t> stages_;
};

// Textured drawing in grey of adjustable strength (1 fully grey): a pixel
// shader where the device and the settings allow one, else a texture-stage
// blend, else plain colour.
class monochrome_t final : public auto_status_t {
public:
    explicit monochrome_t(float strength);
    ~monochrome_t() override;
    void begin() override;
    void end() override;
    // Stores a new strength and its byte (truncated, clamped to 0..255).
    void set_level(float level);
    void build_shader();
    static void on_lost_device(int phase, int success, void* self);

    // capability flags
    bool dot_product = false, multiply_add = false, lerp = false, per_stage_constant = false, temp_argument = false;
    bool three_stage = false, five_stage = false;
    int shader_state = 0;  // 0 none wanted, 1 to build, 2 building or failed, 3 ready
    IDirect3DPixelShader9* shader = nullptr;
    IDirect3DPixelShader9* previous_shader = nullptr;
    bool shader_set = false;
    bool callback_registered = false;
    float strength = 0;
    BYTE strength_byte = 0;
};

// The grey-scale shader text (117 bytes).
extern const char kMonochromeShaderText[];

// "ShaderEnable" is on and the device has pixel shader 2.0.
bool can_use_pixel_shader_2();
// "ShaderEnable" is on and the device has vertex shader 2.0.
bool can_use_vertex_shader_2();

}  // namespace ronsel::graphic
