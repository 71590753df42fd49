/*
 * Draws Dear ImGui output with OpenGL and prepares the font atlas that it samples. Create compiles
 * one shader program and wires one vertex array to two buffers, which Render refills for each draw
 * list. Texture names travel through ImGui as ImTextureID values: UploadFontAtlas and Picture hand
 * them out, and Render casts them back to bind them. The font helpers need no GL: NoteTextGlyphs
 * gathers characters, MapJapaneseFont supplies the font bytes and BuildFontAtlas rasterises them,
 * after which UploadFontAtlas makes the texture. The renderer's methods that call GL need the
 * context in which Create ran to be current.
 */
#include "platform/dialogs/real/imgui_gl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <imgui_internal.h>

#include <cstdint>
#include <mutex>

#include "platform/win32/debug.h"

namespace win::dialogs_real {

namespace {

// Tried in this order; the first file that can be mapped is used.
const char* const kJapaneseFontFiles[] = {
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf",
};

// Returns the shader's name, or 0 after logging the driver's message with `who` in front; 0 is
// never a valid shader, so callers can test for it.
GLuint CompileImGuiShader(GLenum kind, const char* source, const char* who) {
    GLuint sh = glCreateShader(kind);
    glShaderSource(sh, 1, &source, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[512] = {};
        glGetShaderInfoLog(sh, sizeof info, nullptr, info);
        log_printf("%s shader: %s", who, info);
        glDeleteShader(sh);
        return 0;
    }
    return sh;
}

// Maps a whole font file read-only; false when it cannot be opened or is empty.
bool MapFontFile(const char* path, void** data, size_t* size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    void* p = MAP_FAILED;
    // mmap refuses a length of 0, and the upper limit keeps the size within the int that
    // BuildFontAtlas passes to ImGui.
    if (fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size <= INT32_MAX)
        p = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (p == MAP_FAILED) return false;
    *data = p;
    *size = size_t(st.st_size);
    return true;
}

}  // namespace

bool ImGuiGlRenderer::Create(const char* who) {
    static const char* kVertex =
        "#version 330 core\n"
        "layout(location = 0) in vec2 position;\n"
        "layout(location = 1) in vec2 uv;\n"
        "layout(location = 2) in vec4 colour;\n"
        "uniform mat4 projection;\n"
        "out vec2 frag_uv;\n"
        "out vec4 frag_colour;\n"
        "void main() { frag_uv = uv; frag_colour = colour; gl_Position = projection * vec4(position, 0.0, 1.0); }\n";
    static const char* kFragment =
        "#version 330 core\n"
        "in vec2 frag_uv;\n"
        "in vec4 frag_colour;\n"
        "uniform sampler2D atlas;\n"
        "out vec4 out_colour;\n"
        "void main() { out_colour = frag_colour * texture(atlas, frag_uv); }\n";
    GLuint vs = CompileImGuiShader(GL_VERTEX_SHADER, kVertex, who);
    GLuint fs = CompileImGuiShader(GL_FRAGMENT_SHADER, kFragment, who);
    if (!vs || !fs) return false;
    program_ = glCreateProgram();
    glAttachShader(program_, vs);
    glAttachShader(program_, fs);
    glLinkProgram(program_);
    // An attached shader is only flagged for deletion here; GL frees it when the program goes.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &ok);
    if (!ok) {
        log_printf("%s shader: link failed", who);
        glDeleteProgram(program_);
        // A program_ of 0 is what makes created() answer false.
        program_ = 0;
        return false;
    }
    tex_location_ = glGetUniformLocation(program_, "atlas");
    proj_location_ = glGetUniformLocation(program_, "projection");
    glCreateVertexArrays(1, &vao_);
    glCreateBuffers(1, &vbo_);
    glCreateBuffers(1, &ibo_);
    // The vertex array refers to the buffers by name, so Render can give them new contents and
    // sizes without wiring them again. The stride is one whole ImDrawVert, since position, uv and
    // colour are interleaved.
    glVertexArrayVertexBuffer(vao_, 0, vbo_, 0, sizeof(ImDrawVert));
    glVertexArrayElementBuffer(vao_, ibo_);
    // The three attributes are the shader's locations 0 to 2, all fed from binding point 0.
    for (GLuint a = 0; a < 3; ++a) {
        glEnableVertexArrayAttrib(vao_, a);
        glVertexArrayAttribBinding(vao_, a, 0);
    }
    glVertexArrayAttribFormat(vao_, 0, 2, GL_FLOAT, GL_FALSE, GLuint(offsetof(ImDrawVert, pos)));
    glVertexArrayAttribFormat(vao_, 1, 2, GL_FLOAT, GL_FALSE, GLuint(offsetof(ImDrawVert, uv)));
    // Normalised: a colour byte of 255 reaches the shader as 1.0, and 0 as 0.0.
    glVertexArrayAttribFormat(vao_, 2, 4, GL_UNSIGNED_BYTE, GL_TRUE, GLuint(offsetof(ImDrawVert, col)));
    return true;
}

void ImGuiGlRenderer::UploadFontAtlas() {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // The atlas is coverage only: one byte a texel, read as white with that
    // alpha (a quarter of the memory of the same texels as RGBA).
    ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&pixels, &w, &h);
    // Storage made by glTextureStorage2D cannot be resized, so a rebuilt atlas gets a new texture
    // in place of the old one.
    if (font_) glDeleteTextures(1, &font_);
    glCreateTextures(GL_TEXTURE_2D, 1, &font_);
    glTextureParameteri(font_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(font_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(font_, GL_TEXTURE_MAX_LEVEL, 0);
    // The shader multiplies by all four channels, so the single red channel must be read as (1, 1,
    // 1, coverage) for the text to keep its vertex colour.
    const GLint white_with_alpha[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTextureParameteriv(font_, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
    glTextureStorage2D(font_, 1, GL_R8, w, h);
    // Rows are packed with one byte a texel. With an alignment of 4, a row of 510 texels would be
    // read as 512 bytes and the picture would slant, so 1 is set for the upload and the former
    // value put back.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTextureSubImage2D(font_, 0, 0, 0, w, h, GL_RED, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    // ImGui stores this name in the draw commands that use the font, where Render finds it.
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t(font_)));
    // The texture holds the pixels now; a later build makes them again.
    ImGui::GetIO().Fonts->ClearTexData();
}

void ImGuiGlRenderer::Render(const ImDrawData* data, int width, int height) {
    // The current state is read first, so that this can run in the middle of other drawing in the
    // same context.
    GLint program = 0, vao = 0, texture = 0, viewport[4] = {}, scissor[4] = {};
    GLint blend_src_rgb = 0, blend_dst_rgb = 0, blend_src_a = 0, blend_dst_a = 0, eq_rgb = 0, eq_a = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_SCISSOR_BOX, scissor);
    glGetIntegerv(GL_BLEND_SRC_RGB, &blend_src_rgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &blend_dst_rgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &blend_src_a);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &blend_dst_a);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq_rgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eq_a);
    const GLboolean blend = glIsEnabled(GL_BLEND), cull = glIsEnabled(GL_CULL_FACE);
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST), stencil = glIsEnabled(GL_STENCIL_TEST);
    const GLboolean scissor_on = glIsEnabled(GL_SCISSOR_TEST);

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has factors of its own so that the target's coverage adds up: 0.5 drawn over 0.5 gives
    // 0.5 + 0.5 * 0.5 = 0.75, and an opaque target stays at 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    const float l = data->DisplayPos.x, rr = data->DisplayPos.x + data->DisplaySize.x;
    const float t = data->DisplayPos.y, b = data->DisplayPos.y + data->DisplaySize.y;
    // Column by column, this maps ImGui's display rectangle, with y downwards, to clip space, with
    // y upwards. For a display of 800 by 600 at (0, 0), x = 800 gives 2 - 1 = 1, y = 0 gives 1
    // (the top) and y = 600 gives -2 + 1 = -1.
    const float projection[16] = {2.0f / (rr - l), 0, 0, 0, 0, 2.0f / (t - b), 0, 0, 0, 0, -1.0f, 0,
                                  (rr + l) / (l - rr), (t + b) / (b - t), 0, 1.0f};
    glUseProgram(program_);
    glUniform1i(tex_location_, 0);
    glUniformMatrix4fv(proj_location_, 1, GL_FALSE, projection);
    glBindVertexArray(vao_);
    // ImDrawIdx can be set to 32 bits when ImGui is configured, so the index type follows its
    // size.
    const GLenum index_type = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        // Each list replaces the contents of the same two buffers; GL keeps the old data for draws
        // already issued.
        glNamedBufferData(vbo_, GLsizeiptr(list->VtxBuffer.Size) * GLsizeiptr(sizeof(ImDrawVert)), list->VtxBuffer.Data,
                          GL_STREAM_DRAW);
        glNamedBufferData(ibo_, GLsizeiptr(list->IdxBuffer.Size) * GLsizeiptr(sizeof(ImDrawIdx)), list->IdxBuffer.Data,
                          GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            // Callbacks are not run by this renderer; such a command draws nothing.
            if (cmd.UserCallback) continue;
            const float x0 = cmd.ClipRect.x - l, y0 = cmd.ClipRect.y - t;
            const float x1 = cmd.ClipRect.z - l, y1 = cmd.ClipRect.w - t;
            // An empty rectangle shows nothing, and glScissor rejects a negative size, which would
            // leave the previous command's box in force.
            if (x1 <= x0 || y1 <= y0) continue;
            // GL counts scissor rows from the bottom. With a height of 600, a clip from y 100 to
            // 150 becomes a box starting at 600 - 150 = 450, 50 rows high.
            glScissor(GLint(x0), GLint(float(height) - y1), GLsizei(x1 - x0), GLsizei(y1 - y0));
            glBindTexture(GL_TEXTURE_2D, GLuint(reinterpret_cast<intptr_t>(cmd.GetTexID())));
            // The index offset is passed in bytes: an IdxOffset of 300 with 2-byte indices is 600.
            // VtxOffset is added to each index, which lets 16-bit indices reach vertices past
            // 65535.
            glDrawElementsBaseVertex(GL_TRIANGLES, GLsizei(cmd.ElemCount), index_type,
                                     reinterpret_cast<void*>(size_t(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                                     GLint(cmd.VtxOffset));
        }
    }

    glUseProgram(GLuint(program));
    glBindVertexArray(GLuint(vao));
    glBindTexture(GL_TEXTURE_2D, GLuint(texture));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glScissor(scissor[0], scissor[1], scissor[2], scissor[3]);
    glBlendEquationSeparate(GLenum(eq_rgb), GLenum(eq_a));
    glBlendFuncSeparate(GLenum(blend_src_rgb), GLenum(blend_dst_rgb), GLenum(blend_src_a), GLenum(blend_dst_a));
    auto put = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
    put(GL_BLEND, blend);
    put(GL_CULL_FACE, cull);
    put(GL_DEPTH_TEST, depth);
    put(GL_STENCIL_TEST, stencil);
    put(GL_SCISSOR_TEST, scissor_on);
}

ImTextureID ImGuiGlRenderer::Picture(std::pair<int, int> key, int width, int height, const uint32_t* pixels) {
    PictureTexture& p = pictures_[key];
    // A change of size drops the kept texture even when no pixels come with the call: asking for
    // 48 by 48 where 32 by 32 was kept returns 0 until pixels are given.
    if (p.texture && (p.width != width || p.height != height)) {
        glDeleteTextures(1, &p.texture);
        p = PictureTexture{};
    }
    if (!pixels) return p.texture ? reinterpret_cast<ImTextureID>(intptr_t(p.texture)) : ImTextureID{};
    // Storage is made only for a new key or size; otherwise the upload below overwrites the
    // texture in place and its name stays the same.
    if (!p.texture) {
        glCreateTextures(GL_TEXTURE_2D, 1, &p.texture);
        glTextureParameteri(p.texture, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTextureParameteri(p.texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTextureParameteri(p.texture, GL_TEXTURE_MAX_LEVEL, 0);
        glTextureStorage2D(p.texture, 1, GL_RGBA8, width, height);
        p.width = width;
        p.height = height;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // 0xAARRGGBB words are B, G, R, A bytes in memory.
    glTextureSubImage2D(p.texture, 0, 0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    return reinterpret_cast<ImTextureID>(intptr_t(p.texture));
}

// Assigning a fresh object at the end zeroes the names and empties the pictures, so created() and
// has_font() answer false, a second call deletes nothing, and Create may be called again.
void ImGuiGlRenderer::Destroy() {
    for (auto& [key, p] : pictures_)
        if (p.texture) glDeleteTextures(1, &p.texture);
    if (font_) glDeleteTextures(1, &font_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (ibo_) glDeleteBuffers(1, &ibo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (program_) glDeleteProgram(program_);
    *this = ImGuiGlRenderer{};
}

bool MapJapaneseFont(void** data, size_t* size) {
    static std::once_flag once;
    static void* font_data = nullptr;
    static size_t font_size = 0;
    // A failed search is remembered too: later calls return false with null and 0, without looking
    // at the files again.
    std::call_once(once, [] {
        for (const char* f : kJapaneseFontFiles)
            if (MapFontFile(f, &font_data, &font_size)) break;
    });
    *data = font_data;
    *size = font_size;
    return font_data != nullptr;
}

void BuildFontAtlas(ImFontAtlas* atlas, const ImWchar* ranges, void* font_data, size_t font_size, float pixels) {
    atlas->Clear();
    ImFont* font = nullptr;
    if (font_data) {
        // Handed over as the atlas's own data, the mapping is not copied (the
        // atlas copies data it does not own); then it is marked as not the
        // atlas's, so that Clear leaves the mapping alone.
        ImFontConfig config;
        config.FontData = font_data;
        config.FontDataSize = int(font_size);
        config.FontDataOwnedByAtlas = true;
        config.SizePixels = pixels;
        // ImGui keeps this pointer and does not copy the array, so `ranges` must live as long as
        // the atlas may be built again.
        config.GlyphRanges = ranges;
        font = atlas->AddFont(&config);
        if (!atlas->ConfigData.empty()) atlas->ConfigData.back().FontDataOwnedByAtlas = false;
    }
    // Reached when there is no font data; the ranges are not used then, and ImGui's own font
    // brings its own set of characters.
    if (!font) {
        ImFontConfig config;
        config.SizePixels = pixels;
        atlas->AddFontDefault(&config);
    }
    unsigned char* pixels_out = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels is what makes ImGui build the atlas.
    atlas->GetTexDataAsAlpha8(&pixels_out, &w, &h);
    // The atlas holds its glyphs now: the pages of the font file its build
    // read are let go (a later build reads them from the file again).
    if (font && font_data) madvise(font_data, font_size, MADV_DONTNEED);
}

// Lets a caller rebuild the atlas only when needed: "ABA" with an empty builder adds A and B and
// returns true, and the same text again returns false.
bool NoteTextGlyphs(const std::string& utf8, ImFontGlyphRangesBuilder* have) {
    bool added = false;
    const char* p = utf8.c_str();
    const char* end = p + utf8.size();
    while (p < end) {
        unsigned int c = 0;
        int n = ImTextCharFromUtf8(&c, p, end);
        // Stops when the decoder consumes nothing, since the loop would otherwise never advance.
        if (n <= 0) break;
        p += n;
        // Characters from 0x10000 up are passed over: cut to a 16-bit ImWchar, 0x20BB7 would
        // become 0x0BB7, another character.
        if (c < 0x10000 && !have->GetBit(c)) {
            have->AddChar(ImWchar(c));
            added = true;
        }
    }
    return added;
}

}  // namespace win::dialogs_real
