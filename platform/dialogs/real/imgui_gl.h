// What the menu strip and the dialog windows share to draw with Dear ImGui:
// a small OpenGL renderer of ImGui's draw lists (through epoxy, since the
// library's own OpenGL backend loads its functions through GLX, which does
// not reach the EGL context of the offscreen driver), the Japanese font file
// and the building of a font atlas for the characters in use.
#pragma once
#include <epoxy/gl.h>
#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace win::dialogs_real {

inline constexpr float kImGuiFontPixels = 16.0f;

// One renderer per OpenGL context (its objects are not shared).
class ImGuiGlRenderer {
public:
    // False (and a log line naming `who`) when the shaders cannot be made.
    bool Create(const char* who);
    bool created() const { return program_ != 0; }
    bool has_font() const { return font_ != 0; }
    // Uploads the current ImGui context's atlas and hands its texture to it.
    void UploadFontAtlas();
    // Draws the lists into the bound framebuffer; puts back every state it touches.
    void Render(const ImDrawData* data, int width, int height);
    // A picture drawn by the program (an owner-drawn control), kept as a
    // texture under `key`: the pixels (32-bit 0xAARRGGBB, `width` per row)
    // replace the texture's when given, else the kept texture is returned
    // (0 when there is none of that size).
    ImTextureID Picture(std::pair<int, int> key, int width, int height, const uint32_t* pixels);
    // Deletes the GL objects (the context must be current).
    void Destroy();

private:
    struct PictureTexture {
        GLuint texture = 0;
        int width = 0, height = 0;
    };
    std::map<std::pair<int, int>, PictureTexture> pictures_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, ibo_ = 0, font_ = 0;
    GLint tex_location_ = -1, proj_location_ = -1;
};

// The first Japanese (IPA gothic) font file found, mapped read-only once for
// the life of the process; false when there is none.
bool MapJapaneseFont(void** data, size_t* size);

// Fills `atlas` with the font (or ImGui's own when there is no data) for the
// characters of `ranges` at `pixels`, and builds its picture. No GL and no
// ImGui context are needed.
void BuildFontAtlas(ImFontAtlas* atlas, const ImWchar* ranges, void* font_data, size_t font_size, float pixels);

// Adds the characters of a UTF-8 text to `have`; true when one was new.
bool NoteTextGlyphs(const std::string& utf8, ImFontGlyphRangesBuilder* have);

}  // namespace win::dialogs_real
