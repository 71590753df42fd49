// The baseline of bench_text: a bare SDL + OpenGL program doing the driver
// work of the warm message frame. Each frame clears a 1024x576 off-screen
// picture, draws the glyph quads from a two-channel glyph texture in one
// blended draw, and reads the picture back, which makes the driver finish
// the frame; the empty frame leaves the draw out. It prints the median frame
// time of both and their difference, the text's own cost. It links SDL and
// OpenGL only.
//   bench_baseline_text -      the quads from standard input, one a line:
//                              TEXTURE_SIZE SL ST SR SB DL DT DR DB (source
//                              texels, destination pixels), as bench_text
//                              gives them: the inked boxes the engine draws
//   bench_baseline_text [WIDTH HEIGHT [COUNT]]   COUNT whole cells of
//                              WIDTH x HEIGHT in lines of 40 from a 512 x 512
//                              texture (24 24 400 when not given)
#include "bare_gl.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char* const kVertex =
    "#version 450\n"
    "layout(location = 0) in vec4 position;\n"
    "layout(location = 1) in vec4 colour;\n"
    "layout(location = 2) in vec2 uv;\n"
    "out vec4 v_colour;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "    gl_Position = vec4(position.x / 512.0 - 1.0, 1.0 - position.y / 288.0, 0.0, 1.0);\n"
    "    v_colour = colour;\n"
    "    v_uv = uv;\n"
    "}\n";
const char* const kFragment =
    "#version 450\n"
    "in vec4 v_colour;\n"
    "in vec2 v_uv;\n"
    "layout(binding = 0) uniform sampler2D glyphs;\n"
    "layout(location = 0) out vec4 colour;\n"
    "void main() { colour = texture(glyphs, v_uv) * v_colour; }\n";

struct Vertex {
    float x, y, z, w;
    unsigned colour;
    float u, v;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// Reads the quads of standard input; false on a malformed line or a
// rectangle outside the texture or the picture.
bool ReadQuads(std::vector<Vertex>* vertices, int* texture_size) {
    int size = 0;
    float s[4], d[4];
    while (std::scanf("%d %f %f %f %f %f %f %f %f", &size, &s[0], &s[1], &s[2], &s[3], &d[0], &d[1], &d[2],
                      &d[3]) == 9) {
        if (size < 16 || size > 4096 || (*texture_size && size != *texture_size)) return false;
        *texture_size = size;
        for (int i = 0; i < 4; ++i)
            if (!(s[i] >= 0 && s[i] <= float(size)) || !(d[i] >= -1 && d[i] <= 1025)) return false;
        const float inv = 1.0f / float(size);
        const Vertex a{d[0], d[1], 0, 1, 0xFFFFFFFFu, s[0] * inv, s[1] * inv};
        const Vertex b{d[2], d[1], 0, 1, 0xFFFFFFFFu, s[2] * inv, s[1] * inv};
        const Vertex c{d[0], d[3], 0, 1, 0xFFFFFFFFu, s[0] * inv, s[3] * inv};
        const Vertex e{d[2], d[3], 0, 1, 0xFFFFFFFFu, s[2] * inv, s[3] * inv};
        for (const Vertex& corner : {a, b, c, c, b, e}) vertices->push_back(corner);
        if (vertices->size() > 6 * 4000) return false;
    }
    return std::feof(stdin) && !vertices->empty();
}

int main(int argc, char** argv) {
    const bool from_input = argc > 1 && std::strcmp(argv[1], "-") == 0;
    const int width = argc > 2 ? std::atoi(argv[1]) : 24, height = argc > 2 ? std::atoi(argv[2]) : 24;
    const int count = argc > 3 ? std::atoi(argv[3]) : 400;
    std::vector<Vertex> vertices;
    int texture_size = from_input ? 0 : 512;
    if (from_input) {
        if (!ReadQuads(&vertices, &texture_size)) {
            std::fprintf(stderr, "%s: malformed quad list on standard input\n", argv[0]);
            return 2;
        }
    } else if (width <= 0 || height <= 0 || width > 64 || height > 64 || count <= 0 || count > 4000) {
        std::fprintf(stderr, "usage: %s - | [WIDTH HEIGHT [COUNT]] (sizes 1 to 64, count 1 to 4000)\n", argv[0]);
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow("bare", 0, 0, 1024, 576, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;

    GLuint program = glCreateProgram();
    glAttachShader(program, baregl::Shader(GL_VERTEX_SHADER, kVertex));
    glAttachShader(program, baregl::Shader(GL_FRAGMENT_SHADER, kFragment));
    glLinkProgram(program);
    GLuint picture = 0, fbo = 0, glyphs = 0, vao = 0, vbo = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &picture);
    glTextureStorage2D(picture, 1, GL_RGBA8, 1024, 576);
    glCreateFramebuffers(1, &fbo);
    glNamedFramebufferTexture(fbo, GL_COLOR_ATTACHMENT0, picture, 0);
    // Coverage in the first channel, white in the second, as a glyph cache holds it.
    const size_t side = size_t(texture_size);
    std::vector<unsigned char> texels(side * side * 2);
    for (size_t i = 0; i < texels.size(); i += 2) {
        texels[i] = (i / 2 % 7) ? 0xFF : 0;
        texels[i + 1] = 0xFF;
    }
    glCreateTextures(GL_TEXTURE_2D, 1, &glyphs);
    glTextureStorage2D(glyphs, 1, GL_RG8, texture_size, texture_size);
    glTextureSubImage2D(glyphs, 0, 0, 0, texture_size, texture_size, GL_RG, GL_UNSIGNED_BYTE, texels.data());
    const GLint swizzle[4] = {GL_GREEN, GL_GREEN, GL_GREEN, GL_RED};
    glTextureParameteriv(glyphs, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glTextureParameteri(glyphs, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTextureParameteri(glyphs, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Without a quad list: lines of 40 from (16, 16), each from its own cell
    // of the texture.
    const int per_row = 512 / width;
    for (int i = 0; !from_input && i < count; ++i) {
        const float x = 16.0f + float(i % 40 * width), y = 16.0f + float(i / 40 * height);
        const int cell = i % (per_row * (512 / height));
        const float u = float(cell % per_row * width) / 512, v = float(cell / per_row * height) / 512;
        const float du = float(width) / 512, dv = float(height) / 512;
        const Vertex a{x, y, 0, 1, 0xFFFFFFFFu, u, v}, b{x + width, y, 0, 1, 0xFFFFFFFFu, u + du, v};
        const Vertex c{x, y + height, 0, 1, 0xFFFFFFFFu, u, v + dv};
        const Vertex d{x + width, y + height, 0, 1, 0xFFFFFFFFu, u + du, v + dv};
        for (const Vertex& corner : {a, b, c, c, b, d}) vertices.push_back(corner);
    }
    glCreateBuffers(1, &vbo);
    glNamedBufferStorage(vbo, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data(), 0);
    glCreateVertexArrays(1, &vao);
    glVertexArrayVertexBuffer(vao, 0, vbo, 0, sizeof(Vertex));
    glVertexArrayAttribFormat(vao, 0, 4, GL_FLOAT, GL_FALSE, 0);
    glVertexArrayAttribFormat(vao, 1, 4, GL_UNSIGNED_BYTE, GL_TRUE, 16);
    glVertexArrayAttribFormat(vao, 2, 2, GL_FLOAT, GL_FALSE, 20);
    for (GLuint a = 0; a < 3; ++a) {
        glVertexArrayAttribBinding(vao, a, 0);
        glEnableVertexArrayAttrib(vao, a);
    }

    std::vector<unsigned char> readback(1024 * 576 * 4);
    auto frame = [&](bool text) {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glViewport(0, 0, 1024, 576);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (text) {
            glUseProgram(program);
            glBindVertexArray(vao);
            glBindTextureUnit(0, glyphs);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices.size()));
            glDisable(GL_BLEND);
        }
        glReadPixels(0, 0, 1024, 576, GL_BGRA, GL_UNSIGNED_BYTE, readback.data());
    };
    // The two kinds of frame take turns, so that both see the same load.
    std::vector<double> empty_us, text_us;
    for (int i = 0; i < 20; ++i) frame(i % 2 != 0);
    for (int i = 0; i < 600; ++i) {
        const bool text = i % 2 != 0;
        const auto start = std::chrono::steady_clock::now();
        frame(text);
        const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        (text ? text_us : empty_us).push_back(us);
    }
    const double empty = Median(empty_us), with_text = Median(text_us);
    if (from_input)
        std::printf("bare GL: empty frame %.0f us, with the %zu inked glyph quads %.0f us, the text %.0f us\n", empty,
                    vertices.size() / 6, with_text, with_text - empty);
    else
        std::printf("bare GL: empty frame %.0f us, with %d quads of %dx%d %.0f us, the text %.0f us\n", empty, count,
                    width, height, with_text, with_text - empty);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
