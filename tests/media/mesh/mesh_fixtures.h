// Hand-written ".x" texts and a writer of tokenised binary ".x" files for the mesh tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace meshtest {

// A frame "Root" (moved by 5 along x) holding frame "Body" with mesh "Quad":
// five positions, a four-corner face with material 0 and a triangle with
// material 1 (three triangles after splitting), one normal, texture
// coordinates. Material 0 is unnamed with texture `tex0`, material 1 is
// "Glass" with texture `tex1`; `extra` goes inside the mesh, `top` after the frame.
inline std::string QuadText(const std::string& tex0 = "stone#glow.png", const std::string& tex1 = "@glass.png",
                            const std::string& extra = "", const std::string& top = "") {
    return "xof 0303txt 0032\n"
           "// a hand-written model\n"
           "Frame Root {\n"
           " FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }\n"
           " Frame Body {\n"
           "  Mesh Quad {\n"
           "   5;\n   -1.0;-1.0;0.0;, -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;, 2.0;0.0;0.0;;\n"
           "   2;\n   4;0,1,2,3;, 3;3,2,4;;\n"
           "   MeshNormals { 1; 0.0;0.0;-1.0;; 2; 4;0,0,0,0;, 3;0,0,0;; }\n"
           "   MeshTextureCoords { 5; 0.0;1.0;, 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 1.0;0.5;; }\n"
           "   MeshMaterialList { 2; 2; 0, 1;;\n"
           "    Material { 1.0;1.0;1.0;1.0;; 10.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;;\n"
           "     TextureFilename { \"" + tex0 + "\"; } }\n"
           "    Material Glass { 0.5;0.5;0.5;0.5;; 5.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;;\n"
           "     TextureFilename { \"" + tex1 + "\"; } }\n"
           "   }\n" + extra +
           "  }\n"
           " }\n"
           "}\n" + top;
}

// Tokenised binary ".x" writer.
class BinaryX {
public:
    explicit BinaryX(int float_bits = 32) : bits_(float_bits) {
        std::string head = std::string("xof 0303bin ") + (float_bits == 64 ? "0064" : "0032");
        bytes_.assign(head.begin(), head.end());
    }
    BinaryX& Token(uint16_t t) {
        Put(&t, 2);
        return *this;
    }
    BinaryX& Name(const std::string& s) {
        Token(1);
        uint32_t n = uint32_t(s.size());
        Put(&n, 4);
        Put(s.data(), s.size());
        return *this;
    }
    BinaryX& String(const std::string& s) {
        Token(2);
        uint32_t n = uint32_t(s.size());
        Put(&n, 4);
        Put(s.data(), s.size());
        return Token(20);
    }
    BinaryX& Ints(const std::vector<uint32_t>& v, uint32_t count_override = 0xFFFFFFFFu) {
        Token(6);
        uint32_t n = count_override != 0xFFFFFFFFu ? count_override : uint32_t(v.size());
        Put(&n, 4);
        for (uint32_t x : v) Put(&x, 4);
        return *this;
    }
    BinaryX& Floats(const std::vector<double>& v) {
        Token(7);
        uint32_t n = uint32_t(v.size());
        Put(&n, 4);
        for (double d : v) {
            if (bits_ == 64) {
                Put(&d, 8);
            } else {
                float f = float(d);
                Put(&f, 4);
            }
        }
        return *this;
    }
    BinaryX& Open() { return Token(10); }
    BinaryX& Close() { return Token(11); }
    std::string bytes() const { return bytes_; }

private:
    void Put(const void* p, size_t n) { bytes_.append(static_cast<const char*>(p), n); }
    int bits_;
    std::string bytes_;
};

// The binary form of a frame "Root" with one triangle mesh "Tri" and one red material.
inline std::string TriangleBinary(int float_bits) {
    BinaryX x(float_bits);
    x.Name("Frame").Name("Root").Open();
    x.Name("Mesh").Name("Tri").Open();
    x.Ints({3}).Floats({0, 0, 0, 0, 1, 0, 1, 0, 0.5}).Ints({1, 3, 0, 1, 2});
    x.Name("MeshMaterialList").Open().Ints({1, 1, 0});
    x.Name("Material").Name("Red").Open().Floats({1, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0});
    x.Name("TextureFilename").Open().String("red.png").Close();
    x.Close().Close();
    x.Close().Close();
    return x.bytes();
}

// Four nested arrays of an empty template (elements that take no input),
// padded so that each count alone fits the bytes left: 10^12 records in all.
inline std::string NestedEmptyArraysText() {
    return "xof 0303txt 0032\n"
           "template Empty { <A0000000-0000-0000-0000-000000000001> }\n"
           "template Level1 { <A0000000-0000-0000-0000-000000000002> array Empty e[1000]; }\n"
           "template Level2 { <A0000000-0000-0000-0000-000000000003> array Level1 e[1000]; }\n"
           "template Level3 { <A0000000-0000-0000-0000-000000000004> array Level2 e[1000]; }\n"
           "template Level4 { <A0000000-0000-0000-0000-000000000005> array Level3 e[1000]; }\n"
           "Level4 { }\n" + std::string(1200, ' ') + "\n";
}

// A triangle mesh "Tri" whose one material is the top-level "Glass" (by
// reference), then `frames` frames F0, F1 ... each referencing the one
// before it twice (F0 references the mesh twice): 2^frames paths lead to
// the mesh, in a file of about 40 bytes a frame.
inline std::string DoublyReferencedFramesText(int frames) {
    std::string s = "xof 0303txt 0032\n"
                    "Material Glass { 0.5;0.5;0.5;0.5;; 5.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; }\n"
                    "Mesh Tri { 3; 0;0;0;, 0;1;0;, 1;0;0;; 1; 3;0,1,2;;\n"
                    " MeshMaterialList { 1; 1; 0;; {Glass} } }\n";
    for (int i = 0; i < frames; ++i) {
        const std::string before = i == 0 ? "Tri" : "F" + std::to_string(i - 1);
        s += "Frame F" + std::to_string(i) + " { {" + before + "} {" + before + "} }\n";
    }
    return s;
}

// One mesh of `vertices` points named Big, then a frame referencing it
// `references` times.
inline std::string ReferencedMeshText(int vertices, int references) {
    std::string s = "xof 0303txt 0032\nMesh Big {\n" + std::to_string(vertices) + ";\n";
    for (int i = 0; i < vertices; ++i) s += std::to_string(i) + ";0;0;" + (i + 1 < vertices ? "," : ";") + "\n";
    s += "1;\n3;0,1,2;;\n}\nFrame Root {\n";
    for (int i = 0; i < references; ++i) s += "{Big}\n";
    s += "}\n";
    return s;
}

}  // namespace meshtest
