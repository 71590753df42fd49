// meshtool, run as a user would (skipped when the tool was not built).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>

#include "platform/d3dx/image_codec.h"
#include "tests/media/mesh/mesh_fixtures.h"
#include "tests/support/fake_platform.h"
#include "tests/support/run_command.h"
#include "tests/media/d3d/image_fixtures.h"
#include "tools/common/json.h"

namespace {

using testsupport::RunCommand;
using toolsjson::value;

using testsupport::ToolPath;

// True for anything stat can reach, a folder included; a path that cannot be examined for some
// other cause counts as absent too. SetUp uses it to find the tool, and the box test to show that
// a refused command left no file behind.
bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Gives the first member of that name, or null when there is none. The pointer leads into `v`, so
// the parsed value has to outlive it: the tests keep what Info returns in a local before taking
// members from it.
const value* Member(const value& v, const std::string& name) {
    for (const auto& [key, m] : v.members)
        if (key == name) return &m;
    return nullptr;
}

// The red, green and blue (0 to 1, as "info" prints them) of a mesh's
// material `k`.
std::string Diffuse(const value& mesh, size_t k) {
    // `at` throws when the mesh has fewer materials or the colour fewer parts, so a short list
    // ends the test instead of reading past it. The numbers stay as the text the tool printed, so
    // "1" and "1.0" would compare as different.
    const value& d = *Member(Member(mesh, "materials")->items.at(k), "diffuse");
    return d.items.at(0).text + " " + d.items.at(1).text + " " + d.items.at(2).text;
}

// A white box of side 2 centred on (x, y, z), each face with its own normal.
std::string CubeText(float x, float y, float z) {
    // Four pieces of the text grow together, one entry a face: vertices, faces, normals and the
    // faces' normal indices. Corners are not shared between faces, which is why 8 corners of a box
    // become 6 * 4 = 24 vertices.
    std::string v, f, n, fn;
    // Per face: the normal axis and sign, then four corners wound around it.
    const int faces[6][3] = {{0, 1, 0}, {0, -1, 0}, {1, 1, 0}, {1, -1, 0}, {2, 1, 0}, {2, -1, 0}};
    for (int k = 0; k < 6; ++k) {
        int axis = faces[k][0], sign = faces[k][1];
        // The two axes lying in the face, taken cyclically after the normal's: axis 1 gives u = 2
        // and w = 0.
        int u = (axis + 1) % 3, w = (axis + 2) % 3;
        // Neighbours in this list differ in one coordinate only, so the four corners go round the
        // square and never cross it.
        const int corners[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
        for (const auto& c : corners) {
            float p[3] = {x, y, z};
            // Moves from the centre to the face, one unit along its normal. For the box at (40,
            // -25, 12) and k = 1 (axis 0, sign -1), x becomes 39, and the first corner is (39,
            // -26, 11).
            p[axis] += float(sign);
            p[u] += float(c[0]);
            p[w] += float(c[1]);
            v += std::to_string(p[0]) + ";" + std::to_string(p[1]) + ";" + std::to_string(p[2]) + ";" +
                 (v.size() || k || &c != corners ? "," : ",");
        }
        float nv[3] = {0, 0, 0};
        nv[axis] = float(sign);
        n += std::to_string(nv[0]) + ";" + std::to_string(nv[1]) + ";" + std::to_string(nv[2]) + ";" +
             (k == 5 ? ";" : ",");
        // Vertices were appended four a face, so face k owns 4k to 4k + 3: face 2 is "8,9,10,11".
        // Changing the number of corners above means changing this too.
        std::string q = std::to_string(4 * k) + "," + std::to_string(4 * k + 1) + "," + std::to_string(4 * k + 2) +
                        "," + std::to_string(4 * k + 3);
        f += "4;" + q + ";" + (k == 5 ? ";" : ",");
        std::string kk = std::to_string(k);
        // All four corners of a face point to normal k, so each face is lit evenly. The render
        // test counts on that to find one colour a face.
        fn += "4;" + kk + "," + kk + "," + kk + "," + kk + ";" + (k == 5 ? ";" : ",");
    }
    // The last vertex left a comma, which would promise another one; it becomes a semicolon so
    // that the list can end.
    v.back() = ';';
    v += ";";
    // The counts 24 and 6 are written out and must agree with the loop above. Frame Box has no
    // matrix, so the mesh's coordinates are also its place in the model, and all six faces use
    // material 0.
    return "xof 0303txt 0032\nFrame Box {\n Mesh Cube {\n  24;\n  " + v + "\n  6;\n  " + f +
           "\n  MeshNormals { 6; " + n + " 6; " + fn +
           " }\n  MeshMaterialList { 1; 6; 0,0,0,0,0,0;;\n"
           "   Material { 1.0;1.0;1.0;1.0;; 0.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; } }\n }\n}\n";
}

// Googletest builds a new fixture for each test, so every test has its own scratch directory and
// file names may repeat between tests.
class MeshtoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        tool_ = ToolPath("meshtool");
        // A skip raised in SetUp keeps the test's body from running, so no test has to ask again
        // whether the tool is there.
        if (!FileExists(tool_)) GTEST_SKIP() << "meshtool not built";
    }
    // Runs "info" on a file in the scratch directory and parses what it prints as JSON. The last
    // argument to RunCommand keeps the tool's messages out of `out`, where a warning would spoil
    // the JSON. The checks are EXPECT because ASSERT cannot be used in a function that returns a
    // value; after a failure the caller still gets a value, perhaps an empty one.
    value Info(const std::string& file) {
        std::string out;
        EXPECT_EQ(RunCommand(tool_ + " info '" + dir_.path() + "/" + file + "'", &out, false), 0) << out;
        value v;
        std::string error;
        EXPECT_TRUE(toolsjson::parser(out).parse(v, error)) << error << "\n" << out;
        return v;
    }
    // Goes unquoted at the front of each shell command, while the paths of models and pictures are
    // put in single quotes.
    std::string tool_;
    testsupport::ScratchDir dir_;
};

TEST_F(MeshtoolTest, InfoReportsFramesMeshesMaterialsAndAnimations) {
    // The third argument lands inside the mesh, giving it one bone, and the fourth after the
    // frames. The animation has two keys of type 0 and one of type 2, which the report must call
    // rotation and position.
    dir_.Write("quad.x", meshtest::QuadText("stone#glow.png", "@glass.png",
                                            "   XSkinMeshHeader { 1; 1; 1; }\n"
                                            "   SkinWeights { \"Root\"; 1; 0; 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n",
                                            "AnimationSet Walk { Animation { { Body }\n"
                                            " AnimationKey { 0; 2; 0; 4; 1,0,0,0;;, 10; 4; 1,0,0,0;;; }\n"
                                            " AnimationKey { 2; 1; 0; 3; 0,0,0;;; } } }\n"));
    value v = Info("quad.x");
    EXPECT_EQ(Member(v, "format")->text, "text");
    const value& root = Member(v, "frames")->items.at(0);
    EXPECT_EQ(Member(root, "name")->text, "Root");
    // Element 12 of the 16 starts the fourth row, which holds the translation: the frame is moved
    // by 5 in x.
    EXPECT_EQ(Member(root, "matrix")->items.at(12).text, "5");
    EXPECT_EQ(Member(Member(root, "children")->items.at(0), "name")->text, "Body");
    const value& mesh = Member(v, "meshes")->items.at(0);
    EXPECT_EQ(Member(mesh, "frame")->text, "Body");
    EXPECT_EQ(Member(mesh, "vertices")->text, "5");
    // The model has two faces, one of them with four corners. That one is split into two
    // triangles, so 2 + 1 = 3.
    EXPECT_EQ(Member(mesh, "triangles")->text, "3");
    EXPECT_EQ(Member(mesh, "material_count")->text, "2");
    EXPECT_TRUE(Member(mesh, "normals")->b);
    EXPECT_TRUE(Member(mesh, "texture_coordinates")->b);
    EXPECT_FALSE(Member(mesh, "vertex_colors")->b);
    EXPECT_TRUE(Member(mesh, "skin_weights")->b);
    EXPECT_EQ(Member(mesh, "bones")->items.at(0).text, "Root");
    const value& materials = *Member(mesh, "materials");
    // This material has no name in the file; "glow" is taken from its texture's name, between the
    // "#" and the extension. The texture itself is still reported as written.
    EXPECT_EQ(Member(materials.items.at(0), "name")->text, "glow");
    EXPECT_EQ(Member(materials.items.at(0), "texture")->text, "stone#glow.png");
    // Here the file does name the material, and that name wins over whatever the texture
    // "@glass.png" could give.
    EXPECT_EQ(Member(materials.items.at(1), "name")->text, "Glass");
    EXPECT_EQ(Member(materials.items.at(1), "power")->text, "5");
    const value& set = Member(v, "animation_sets")->items.at(0);
    EXPECT_EQ(Member(set, "name")->text, "Walk");
    const value& anim = Member(set, "animations")->items.at(0);
    EXPECT_EQ(Member(anim, "frame")->text, "Body");
    EXPECT_EQ(Member(*Member(anim, "keys"), "rotation")->text, "2");
    EXPECT_EQ(Member(*Member(anim, "keys"), "position")->text, "1");
}

TEST_F(MeshtoolTest, InfoReadsBinaryFilesAndMaterialNameRecords) {
    dir_.Write("tri.x", meshtest::TriangleBinary(64));
    value v = Info("tri.x");
    EXPECT_EQ(Member(v, "format")->text, "binary");
    EXPECT_EQ(Member(v, "float_bits")->text, "64");
    const value& mesh = Member(v, "meshes")->items.at(0);
    EXPECT_EQ(Member(mesh, "triangles")->text, "1");
    EXPECT_EQ(Member(Member(mesh, "materials")->items.at(0), "name")->text, "Red");
    // The same model names its second material "Glass" itself. With a MeshMaterialName record in
    // the mesh, the record's second entry takes its place.
    dir_.Write("named.x", meshtest::QuadText("a.png", "b.png", "MeshMaterialName { 2; \"one\", \"two\"; }\n"));
    value info = Info("named.x");
    const value& named = Member(info, "meshes")->items.at(0);
    EXPECT_EQ(Member(Member(named, "materials")->items.at(1), "name")->text, "two");
}

TEST_F(MeshtoolTest, RefusedFilesGiveOneLineAndExitCodeOne) {
    // The header alone announces compressed text, so the eight bytes after it need not be real
    // compressed data.
    dir_.Write("zip.x", "xof 0303tzip0032\nxxxxxxxx");
    // Three hundred characters end inside the model, leaving its braces open.
    dir_.Write("cut.x", meshtest::QuadText().substr(0, 300));
    for (const char* file : {"zip.x", "cut.x", "missing.x"}) {
        SCOPED_TRACE(file);
        std::string out, err;
        // Nothing may reach standard output when a file is refused, or a script reading the JSON
        // would get half a report. The second run below collects the message as well.
        EXPECT_EQ(RunCommand(tool_ + " info '" + dir_.path() + "/" + file + "'", &out, false), 1);
        EXPECT_EQ(out, "");
        RunCommand(tool_ + " info '" + dir_.path() + "/" + file + "'", &err);
        // The first line break being the last character means exactly one line. An empty message
        // would also pass here, since npos equals 0 - 1 in size_t; the next check catches that
        // case.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test.
        EXPECT_EQ(err.rfind("meshtool: ", 0), 0u) << err;
    }
    std::string err;
    RunCommand(tool_ + " info '" + dir_.path() + "/zip.x'", &err);
    EXPECT_NE(err.find("compressed"), std::string::npos) << err;
    EXPECT_EQ(RunCommand(tool_ + " --help"), 0);
    EXPECT_EQ(RunCommand(tool_ + " --version", &err), 0);
    EXPECT_EQ(err.rfind("meshtool ", 0), 0u);
    // An unknown command has only to fail; its exact exit code is left open.
    EXPECT_NE(RunCommand(tool_ + " frobnicate x"), 0);
}

TEST_F(MeshtoolTest, InfoRefusesNestedEmptyArraysAndReadsAmplifiedReferencesQuickly) {
    // Both once kept the tool busy for hours or took gigabytes: a CPU limit
    // turns any relapse into a failure instead of a stuck test.
    dir_.Write("nested.x", meshtest::NestedEmptyArraysText());
    // One mesh of 2000 vertices takes 24,024 bytes as a record. Copied for each of 12,000
    // references it would come to about 288 MB, so this finishes in time only while references
    // share the mesh.
    dir_.Write("refs.x", meshtest::ReferencedMeshText(2000, 12000));
    std::string err;
    // The limit counts seconds of processor time and is set in the shell that starts the tool, so
    // it does not touch the test program itself.
    EXPECT_EQ(RunCommand("ulimit -t 20; " + tool_ + " info '" + dir_.path() + "/nested.x'", &err), 1);
    EXPECT_NE(err.find("exceeds the file"), std::string::npos) << err;
    std::string out;
    // The report on so many meshes is thrown away; `out` then holds only messages, to be shown if
    // the command fails.
    EXPECT_EQ(RunCommand("ulimit -t 20; " + tool_ + " info '" + dir_.path() + "/refs.x' > /dev/null", &out), 0) << out;
}

TEST_F(MeshtoolTest, InfoRefusesWhatTheLoaderRefuses) {
    // Each model is well formed up to the one thing wrong with it. The material count is the
    // largest 32-bit number, and face index 7 points past three vertices, whose last index is 2.
    // The reason must name the offending number, so that a user can find it in the file.
    struct Case {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"bare.x", "xof 0303txt 0032\n", "no data objects"},
        {"materials.x",
         "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; "
         "MeshMaterialList { 4294967295; 1; 0;; } }\n",
         "material count 4294967295"},
        {"index.x", "xof 0303txt 0032\nMesh M { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,7;; }\n", "face index 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir_.Write(c.file, c.bytes);
        std::string err;
        EXPECT_EQ(RunCommand(tool_ + " info '" + dir_.path() + "/" + c.file + "'", &err), 1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
}

TEST_F(MeshtoolTest, InfoAndRenderNameTexturesTheLoaderWouldSkip) {
    // stone.png is missing, glass.png is damaged.
    dir_.Write("quad.x", meshtest::QuadText("stone#glow.png", "glass.png"));
    dir_.Write("glass.png", "not an image");
    for (const std::string& cmd : {tool_ + " info '" + dir_.path() + "/quad.x'",
                                   tool_ + " render '" + dir_.path() + "/quad.x' '" + dir_.path() + "/out.png'"}) {
        SCOPED_TRACE(cmd);
        std::string err;
        // The exit code is not checked, as this test is about the messages: both commands must
        // give the same two lines, one for a file that is absent and one for a file that is no
        // image.
        RunCommand(cmd, &err);
        EXPECT_NE(err.find("texture stone.png: not found beside the model; skipped"), std::string::npos) << err;
        EXPECT_NE(err.find("texture glass.png: not a readable image; skipped"), std::string::npos) << err;
    }
}

TEST_F(MeshtoolTest, AFifoIsRefusedInsteadOfWaitedFor) {
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here.
    ASSERT_EQ(mkfifo((dir_.path() + "/pipe.x").c_str(), 0600), 0);
    std::string err;
    // A process that waits uses no processor time, so ulimit alone would never end it; `timeout`
    // limits the real time. It reports 124 when it has to stop the tool, which fails the check for
    // 1.
    EXPECT_EQ(RunCommand("ulimit -t 20; timeout 20 " + tool_ + " info '" + dir_.path() + "/pipe.x'", &err), 1);
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
}

TEST_F(MeshtoolTest, RenderDrawsTheTexturedModelIntoAPicture) {
    dir_.Write("quad.x", meshtest::QuadText("green.png", "green.png"));
    // The colour is red 32, green 192, blue 64, the same in all 16 pixels, so the result does not
    // depend on which part of the texture a pixel shows.
    dir_.Write("green.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                             imagetest::Solid(4, 4, 0xFF20C040u), true)));
    std::string out;
    ASSERT_EQ(RunCommand(tool_ + " render '" + dir_.path() + "/quad.x' '" + dir_.path() + "/out.png' --size 48x32",
                         &out),
              0)
        << out;
    std::string png = dir_.Read("out.png");
    win::dximage::DecodedImage image;
    ASSERT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &image));
    ASSERT_EQ(image.width, 48u);
    ASSERT_EQ(image.height, 32u);
    // Rows follow each other without padding: row 16, column 24 of a picture 48 wide is pixel 16 *
    // 48 + 24 = 792.
    uint32_t centre = image.pixels[16 * 48 + 24];
    int r = (centre >> 16) & 0xFF, g = (centre >> 8) & 0xFF, b = centre & 0xFF;
    // The limits leave room for lighting and blending: green may fall from 192 to 151, while red
    // (32) and blue (64) have to stay low.
    EXPECT_GT(g, 150) << std::hex << centre;  // the lit green texture, not the background
    EXPECT_LT(r, 80);
    EXPECT_LT(b, 110);
    // A width of zero is refused, not turned into an empty picture.
    EXPECT_NE(RunCommand(tool_ + " render '" + dir_.path() + "/quad.x' x.png --size 0x9"), 0);
}

// The same model drawn as a field map: the field path draws it (green over the
// grey-blue background) and a missing model is refused.
TEST_F(MeshtoolTest, RenderFieldDrawsTheModelThroughTheFieldFrame) {
    dir_.Write("quad.x", meshtest::QuadText("green.png", "green.png"));
    dir_.Write("green.png", imagetest::Str(imagetest::Encode(win::dximage::kFilePng, 4, 4,
                                                             imagetest::Solid(4, 4, 0xFF20C040u), true)));
    std::string out;
    ASSERT_EQ(RunCommand(tool_ + " render --field '" + dir_.path() + "/quad.x' '" + dir_.path() +
                             "/field.png' --size 48x32",
                         &out),
              0)
        << out;
    std::string png = dir_.Read("field.png");
    win::dximage::DecodedImage image;
    ASSERT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &image));
    ASSERT_EQ(image.width, 48u);
    ASSERT_EQ(image.height, 32u);
    // The corner stands for the background, as the model does not reach it; the centre has to
    // differ from it in more than alpha.
    uint32_t centre = image.pixels[16 * 48 + 24], corner = image.pixels[0];
    int r = (centre >> 16) & 0xFF, g = (centre >> 8) & 0xFF, b = centre & 0xFF;
    // Only the lead of green is tested, not its value. In the texture it leads red by 160 and blue
    // by 128, so a lead of 20 survives a good deal of shading.
    EXPECT_GT(g, r + 20) << std::hex << centre;
    EXPECT_GT(g, b + 20) << std::hex << centre;
    EXPECT_NE(centre & 0xFFFFFF, corner & 0xFFFFFF);
    // The field path has its own way of opening a model, so a missing file is tried here too and
    // must give the same exit code 1.
    EXPECT_EQ(RunCommand(tool_ + " render --field '" + dir_.path() + "/none.x' '" + dir_.path() + "/x.png'"), 1);
}

// Pixels of the picture that are not the background (the top-left corner).
std::map<uint32_t, int> ModelColours(const win::dximage::DecodedImage& image, double* cx, double* cy) {
    std::map<uint32_t, int> count;
    uint32_t background = image.pixels[0] & 0xFFFFFF;
    double sx = 0, sy = 0;
    int n = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            uint32_t p = image.pixels[y * image.width + x] & 0xFFFFFF;
            if (p == background) continue;
            ++count[p];
            sx += x, sy += y, ++n;
        }
    *cx = n ? sx / n : -1;
    *cy = n ? sy / n : -1;
    return count;
}

// A box seen from the front, the side and above shows three faces, each lit
// differently; it sits in the middle of the picture wherever it stands.
TEST_F(MeshtoolTest, RenderShowsABoxFromAboveAtAnAngleCentredByItsBounds) {
    // The second box is the first one moved far off the origin. A camera aimed at the origin would
    // pass the first case and miss this one.
    struct Case {
        const char* file;
        float x, y, z;
    } cases[] = {{"origin.x", 0, 0, 0}, {"aside.x", 40, -25, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        dir_.Write(c.file, CubeText(c.x, c.y, c.z));
        std::string out;
        ASSERT_EQ(RunCommand(tool_ + " render '" + dir_.path() + "/" + c.file + "' '" + dir_.path() +
                                 "/box.png' --size 64x64",
                             &out),
                  0)
            << out;
        std::string png = dir_.Read("box.png");
        win::dximage::DecodedImage image;
        ASSERT_TRUE(win::dximage::DecodeImage(png.data(), png.size(), &image));
        double cx = 0, cy = 0;
        std::map<uint32_t, int> colours = ModelColours(image, &cx, &cy);
        int faces = 0;
        // 64 * 64 / 40 is 102 in whole numbers, so a colour counts as a face from 103 pixels on.
        // Colours blended along the edges stay below that.
        for (const auto& [colour, n] : colours)
            if (n > 64 * 64 / 40) ++faces;  // a face covers far more than a few edge pixels
        EXPECT_EQ(faces, 3);
        // Pixel indices run from 0 to 63, so the middle is 31.5. An empty picture gives -1 and
        // fails here as well.
        EXPECT_NEAR(cx, 31.5, 4.0);
        EXPECT_NEAR(cy, 31.5, 4.0);
    }
}

// "box" writes a model of boxes a game's floor tiles can be: the reader
// finds one mesh of 6 faces (12 triangles, 24 corners) a box, each box its
// material in its colour and its corners in that colour too (the field
// draws vertex colours); a wrong box is named with what is wrong.
TEST_F(MeshtoolTest, BoxWritesAModelOfColouredBoxes) {
    const std::string d = dir_.path() + "/";
    std::string out;
    // A box is two opposite corners and a colour, with no spaces. The "#" stands inside a word, so
    // the shell does not take it for the start of a comment.
    ASSERT_EQ(RunCommand(tool_ + " box '" + d + "wall.x' -2.5,0,-2.5,2.5,3,2.5,#6A5A48 -2.5,3,-2.5,2.5,3.2,2.5,#FF8000",
                         &out),
              0)
        << out;
    value v = Info("wall.x");
    const value& mesh = Member(v, "meshes")->items.at(0);
    // Two boxes of 24 corners and 12 triangles each: 48 and 24.
    EXPECT_EQ(Member(mesh, "vertices")->text, "48");
    EXPECT_EQ(Member(mesh, "triangles")->text, "24");
    EXPECT_EQ(Member(mesh, "material_count")->text, "2");
    EXPECT_TRUE(Member(mesh, "normals")->b);
    EXPECT_TRUE(Member(mesh, "vertex_colors")->b);
    // The second box's colour, #FF8000: red 1, blue 0.
    const std::string orange = Diffuse(mesh, 1);
    // Green is 128 / 255, a fraction whose printed digits are left open. Only the text before the
    // first space and after the last one is compared.
    EXPECT_EQ(orange.substr(0, 2), "1 ");
    EXPECT_EQ(orange.substr(orange.rfind(' ')), " 0");
    struct Case {
        const char* box;
        const char* reason;
    } cases[] = {
        {"0,0,0,1,1,1", "wants seven values"},
        {"0,0,0,1,1,x,#FFFFFF", "value 6 ('x') is not a number"},
        {"1,0,0,0,1,1,#FFFFFF", "the second corner must lie above the first"},
        {"0,0,0,1,1,1,FFFFFF", "the colour ('FFFFFF') is not #RRGGBB"},
        {"0,0,0,1,1,1,#FFFFFG", "the colour ('#FFFFFG') is not #RRGGBB"},
    };
    for (const Case& c : cases) {
        std::string err;
        // The first box is right, so the message has to count to the second. Wrong arguments give
        // exit code 2, unlike the 1 of a model that cannot be read.
        EXPECT_EQ(RunCommand(tool_ + " box '" + d + "bad.x' 0,0,0,1,1,1,#000000 '" + c.box + "'", &err), 2) << c.box;
        EXPECT_NE(err.find(std::string("box 2: ") + c.reason), std::string::npos) << err;
        // The good first box must not leave a file either: a command writes all its boxes or
        // nothing.
        EXPECT_FALSE(FileExists(d + "bad.x")) << c.box;
    }
}

// Boxes of one colour share its material, and their faces come one after
// another: a floor of many tiles in few colours is a few runs of faces,
// drawn as a few pieces. Three boxes, red, blue, red: two materials, red's
// 24 triangles (both red boxes) first, then blue's 12.
TEST_F(MeshtoolTest, BoxesOfOneColourShareAMaterialAndARunOfFaces) {
    const std::string d = dir_.path() + "/";
    std::string out;
    ASSERT_EQ(RunCommand(tool_ + " box '" + d + "tiles.x' 0,0,0,1,1,1,#FF0000 1,0,0,2,1,1,#0000FF 2,0,0,3,1,1,#FF0000",
                         &out),
              0)
        << out;
    value v = Info("tiles.x");
    const value& mesh = Member(v, "meshes")->items.at(0);
    // Sharing a material does not merge corners: three boxes still have 3 * 24 = 72 vertices and 3
    // * 12 = 36 triangles.
    EXPECT_EQ(Member(mesh, "vertices")->text, "72");
    EXPECT_EQ(Member(mesh, "triangles")->text, "36");
    EXPECT_EQ(Member(mesh, "material_count")->text, "2");
    EXPECT_EQ(Diffuse(mesh, 0), "1 0 0");
    EXPECT_EQ(Diffuse(mesh, 1), "0 0 1");
    // The material of each triangle, as the list after its two counts gives it.
    std::ifstream in(d + "tiles.x");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t at = text.find("MeshMaterialList {");
    ASSERT_NE(at, std::string::npos);
    at = text.find(';', at);                 // the material count
    at = text.find(';', at + 1);             // the triangle count
    // The text runs "2;36;0,0,...;", so the list lies between the second semicolon and the third.
    std::string list = text.substr(at + 1, text.find(';', at + 1) - at - 1);
    std::string attributes;
    // Dropping all but digits removes commas and line breaks. This works because two materials
    // have the indices 0 and 1, one digit each.
    for (char c : list)
        if (c >= '0' && c <= '9') attributes += c;
    // Kept in the order of the arguments, the boxes would give twelve 0s, twelve 1s and twelve 0s
    // again.
    EXPECT_EQ(attributes, std::string(24, '0') + std::string(12, '1'));
}

TEST_F(MeshtoolTest, FailuresNameTheirReasonNeverACode) {
    // The bone is named "Nobody", and no frame of the model has that name.
    dir_.Write("skin.x", meshtest::QuadText("a.png", "a.png",
                                            "   XSkinMeshHeader { 1; 1; 1; }\n"
                                            "   SkinWeights { \"Nobody\"; 1; 0; 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"));
    // A weight on vertex 9 of a mesh of 5 vertices: the game refuses it, and so does info.
    dir_.Write("farskin.x", meshtest::QuadText("a.png", "a.png",
                                               "   SkinWeights { \"Root\"; 1; 9; 1.0; 1,0,0,0, 0,1,0,0, 0,0,1,0, "
                                               "0,0,0,1;; }\n"));
    dir_.Write("cube.x", CubeText(0, 0, 0));
    // A folder stands where the picture should go, so the model loads and only the writing fails.
    ASSERT_EQ(mkdir((dir_.path() + "/folder.png").c_str(), 0700), 0);
    const std::string d = dir_.path() + "/";
    struct Case {
        std::string cmd;
        const char* reason;
    } cases[] = {
        {tool_ + " info '" + d + "skin.x'", "bone \"Nobody\""},
        {tool_ + " render '" + d + "skin.x' '" + d + "out.png'", "bone \"Nobody\""},
        {tool_ + " info '" + d + "farskin.x'", "the skin weights of bone \"Root\" name vertex 9 past the 5 vertices"},
        {tool_ + " render '" + d + "farskin.x' '" + d + "out.png'", "name vertex 9 past the 5 vertices"},
        {tool_ + " render '" + d + "none.x' '" + d + "out.png'", "No such file or directory"},
        {tool_ + " render --field '" + d + "none.x' '" + d + "out.png'", "No such file or directory"},
        {tool_ + " render '" + d + "cube.x' '" + d + "folder.png'", "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd);
        std::string err;
        EXPECT_EQ(RunCommand(c.cmd, &err), 1);
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
        // The reason has to be in words: none of these beginnings of error code names may show up
        // in the message.
        for (const char* code : {"E_FAIL", "D3DERR", "D3DXERR", "ERROR_"})
            EXPECT_EQ(err.find(code), std::string::npos) << err;
    }
}

// Goes on one character after the start of each match, so matches that overlap are all counted.
size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The model with its texture template spelt as written, every occurrence.
std::string Respelt(std::string model, const std::string& spelling) {
    for (size_t at = model.find("TextureFilename"); at != std::string::npos; at = model.find("TextureFilename"))
        model.replace(at, 15, spelling);
    return model;
}

TEST_F(MeshtoolTest, WarnsOncePerMissingTextureMaterialAndPerMiscasedTemplate) {
    dir_.Write("miscased.x", Respelt(meshtest::QuadText("stone.png", "stone.png"), "textureFILENAME"));
    dir_.Write("missing.x", meshtest::QuadText("stone.png", "stone.png"));
    std::string err;
    RunCommand(tool_ + " info '" + dir_.path() + "/miscased.x'", &err);
    // Both materials use the miscased template, yet it is named once. The message also gives the
    // right spelling, checked next.
    EXPECT_EQ(Count(err, "textureFILENAME"), 1u) << err;
    EXPECT_NE(err.find("TextureFilename"), std::string::npos) << err;
    RunCommand(tool_ + " render '" + dir_.path() + "/missing.x' '" + dir_.path() + "/out.png'", &err);
    // Here the count goes by material: both want the same missing file, so it is reported twice,
    // and "Glass" is named in just one of the two.
    EXPECT_EQ(Count(err, "texture stone.png: not found beside the model"), 2u) << err;
    EXPECT_EQ(Count(err, "material \"Glass\""), 1u) << err;
}

// Exporters write the texture template "TextureFileName" as well: its
// textures are read like those of "TextureFilename", with no warning.
TEST_F(MeshtoolTest, TheTextureTemplateIsReadInBothSpellings) {
    dir_.Write("upper.x", Respelt(meshtest::QuadText("stone.png", "glass.png"), "TextureFileName"));
    std::string err;
    // The report goes to /dev/null because only the warnings matter here; Info reads the same file
    // again for the values.
    RunCommand(tool_ + " info '" + dir_.path() + "/upper.x' >/dev/null", &err);
    EXPECT_EQ(err.find("TextureFileName"), std::string::npos) << err;
    const value v = Info("upper.x");
    const value& materials = *Member(Member(v, "meshes")->items.at(0), "materials");
    EXPECT_EQ(Member(materials.items.at(0), "texture")->text, "stone.png");
    EXPECT_EQ(Member(materials.items.at(1), "texture")->text, "glass.png");
}

}  // namespace

