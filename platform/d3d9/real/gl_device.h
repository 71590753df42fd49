// The OpenGL device: every render target (back buffer included) is a texture
// in a framebuffer object with row 0 at the top; Present blits to the window.
#pragma once
#include "platform/d3d9/real/gl_calls.h"

#include <array>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/core.h"
#include "platform/d3d9/frame_pacer.h"
#include "platform/d3d9/real/ff_program.h"
#include "platform/d3d9/real/gl_rehearsal.h"
#include "platform/d3d9/real/kept_frames.h"

struct SDL_Window;

namespace win::d3d9gl {

struct GLFormat {
    GLenum internal = 0, format = 0, type = 0;
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool compressed = false;
    bool expand_a4l4 = false;
    bool renderable = false;
};
bool GLFormatFor(D3DFORMAT f, GLFormat* out);
GLenum GLDepthFormatFor(D3DFORMAT f);  // 0 when GL has none
// The samples of a multisample type (0 for none; the non-maskable type takes
// 4, or fewer where the driver has fewer); 0 when the driver cannot render
// `format` (colour or depth) with them. GL thread only.
int GLSamplesFor(D3DFORMAT format, D3DMULTISAMPLE_TYPE type);

class GLDevice final : public d3d9core::CoreDevice {
public:
    GLDevice(IDirect3D9* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behavior,
             const D3DPRESENT_PARAMETERS& params, const D3DCAPS9& caps, SDL_Window* window);
    ~GLDevice() override;
    HRESULT Init();
    // The window's menu strip changed while no frame is presented: the last
    // frame goes to the window again with the strip as it is now.
    void RepaintMenuStrip(HWND hwnd);

    HRESULT SyncToCpu(d3d9core::Level& level, d3d9core::Surface* s) override;
    void FinishHeldOperations() override;

protected:
    bool OnDeviceThread() const override;
    HRESULT DoClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT DoDraw(const d3d9core::DrawCall& call) override;
    HRESULT DoRehearseDraw(const d3d9core::DrawCall& call) override;
    void DoBeginRehearsal() override;
    void DoEndRehearsal() override;
    void DoEndScene() override;
    HRESULT DoPresent(const RECT* source, const RECT* dest, HWND override_window) override;
    HRESULT DoReset(const D3DPRESENT_PARAMETERS& params) override;
    void DoCursorChanged() override;
    UINT DoAvailableTextureMem() override;
    bool SupportsFormat(D3DFORMAT format, DWORD usage, D3DRESOURCETYPE rtype) override;
    bool AcceptsPixelShader(const std::vector<DWORD>& tokens) override;
    HRESULT DoColorFill(d3d9core::Surface* s, const RECT& r, D3DCOLOR color) override;
    HRESULT DoStretchRect(d3d9core::Surface* src, const RECT& sr, d3d9core::Surface* dst, const RECT& dr,
                          D3DTEXTUREFILTERTYPE filter) override;
    HRESULT DoCreateEffectProgram(DWORD program, const std::string& vertex_glsl, const std::string& fragment_glsl,
                                  std::string* log) override;
    void DoDeleteEffectProgram(DWORD program) override;

private:
    struct Program {
        d3d9gl::ProgramKey key;
        GLuint program = 0;
    };
    // A stream buffer grows from kFirstStreamCapacity to its full size (new
    // storage at each step); at its full size it is a persistently mapped ring of
    // kStreamSegments segments that is never reallocated: a write lies within
    // one segment, a segment the writer leaves gets a fence, and the writer
    // waits for a segment's fence before it writes there again (normally
    // long passed, a lap later).
    static constexpr size_t kStreamSegments = 4;
    struct StreamBuffer {
        GLuint name = 0;
        size_t capacity = 0, offset = 0;
        size_t full = 0;  // the size it grows to
        size_t segment = 0;  // the segment the last write went to
        GLsync fences[kStreamSegments] = {};
        // Changes whenever the writer starts again at offset 0 (a new lap or
        // new storage): data written under an older stamp may be overwritten.
        uint64_t stamp = 0;
        // At its full size the ring is immutable storage mapped once for
        // good (persistent and coherent): a write is a copy, no GL call.
        uint8_t* mapped = nullptr;
    };
    // Vertex and index buffers up to this size that change between draws are
    // copied into the stream buffers at each change instead of being given
    // new storage of their own.
    static constexpr size_t kStreamedBufferMax = 64u << 10;
    static constexpr size_t kFirstStreamCapacity = 256u << 10;
    static void ClearFences(StreamBuffer& b);

    void ReleaseGarbage();
    // The operations themselves, as the device's calls ask them.
    HRESULT ClearNow(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    HRESULT DrawNow(const d3d9core::DrawCall& call);
    HRESULT StretchNow(d3d9core::Surface* src, const RECT& sr, d3d9core::Surface* dst, const RECT& dr,
                       D3DTEXTUREFILTERTYPE filter);
    HRESULT FillNow(d3d9core::Surface* s, const RECT& r, D3DCOLOR color);
    // Draws the back buffer onto `target` (null: none) and swaps.
    HRESULT PresentNow(SDL_Window* target);
    // The last picture again on the window, outside the frames (a menu
    // tracked over it, a menu bar changed while no frame is presented).
    void RepaintWindow();
    // On a frame that keeps its picture, kFramesBeforeCompilerRelease frames
    // (kept_frames.h) after the last compile, when programs were compiled
    // since the last time: lets the driver drop its compiler state and gives
    // the freed memory back, both on the second context's thread
    // (LetCompilerGoAside); tried again on later kept frames until that
    // context holds the state too.
    void ReleaseCompilerWhileIdle();
    // The display's refresh rate in Hz (60 where none is known).
    int RefreshRate(SDL_Window* target) const;
    // Draws `texture` onto [x0, x1) x [y0, y1) of the bound draw framebuffer
    // (GL's rows, bottom up), its first row at the top; the GL state is as
    // before afterwards. False when the program cannot be made.
    bool DrawPictureToWindow(GLuint texture, GLint x0, GLint y0, GLint x1, GLint y1, bool linear);
    // overwritten: the level the caller writes every pixel of next, so that
    // when it was never written it is not cleared to zeros first.
    bool EnsureTexture(d3d9core::TextureBase* t, const d3d9core::Level* overwritten = nullptr);
    static bool KeepsNoCpuCopy(d3d9core::TextureBase* t);
    static void ReleaseCpuCopy(d3d9core::Level& l);
    // overwritten: the caller writes every pixel next, so a new texture of a
    // never written surface is not cleared to zeros first.
    bool EnsureSurfaceTexture(d3d9core::Surface* s, bool overwritten = false);
    GLuint EnsureDepth(d3d9core::Surface* s);
    // The framebuffer that draws into `color` (its multisampled renderbuffer
    // when it has one) with `depth`.
    GLuint FramebufferFor(d3d9core::Surface* color, d3d9core::Surface* depth);
    // The framebuffer of the surface's single-sampled texture, holding what
    // was drawn: a multisampled surface is resolved into it first.
    GLuint ReadFramebufferFor(d3d9core::Surface* s);
    GLuint TextureFramebufferFor(d3d9core::Surface* color, d3d9core::Surface* depth);
    // Binds framebuffers for a whole-colour blit (no scissor, every channel written).
    void BindForBlit(GLuint read, GLuint draw);
    // A draw that only copies texels one to one onto the target (see
    // gl_copy_draw.cpp) done as a framebuffer blit; false when it is not one.
    bool CopyDraw(const d3d9core::DrawCall& c, const d3d9core::VertexLayout& layout, const uint8_t* vertices,
                  UINT stride);
    // A draw that copies texels one to one: from and to where, whether it
    // covers the whole target, and whether it keeps what lies under it
    // unless the texture is opaque.
    struct CopyPlan {
        RECT from{}, to{};
        bool whole = false, needs_opaque = false;
    };
    bool PlanCopyDraw(const d3d9core::DrawCall& c, const d3d9core::VertexLayout& layout, const uint8_t* vertices,
                      UINT stride, CopyPlan* plan) const;
    // The draw is such a copy onto every pixel of the target, leaving
    // nothing of what was there.
    bool CoversTargetOpaquely(const d3d9core::DrawCall& c, const d3d9core::VertexLayout& layout);
    bool CopyDrawStates() const;
    // The draw is pre-transformed rectangles of whole pixels, each of whose
    // pixels takes one whole texel of stage 0's texture (one level) from
    // within it, the one under its centre: any filter or addressing samples
    // exactly that texel, so the stage is drawn with one sampler for all such
    // draws (point sampling, clamped), which spares the driver code of its
    // own for each filter and addressing asked.
    bool Stage0SamplerIsOneToOne() const;
    bool SamplesTexelsOneToOne(const d3d9core::DrawCall& c, const d3d9core::VertexLayout& layout,
                               const uint8_t* vertices, UINT stride) const;
    bool TextureOpaque(d3d9core::TextureBase* t);
    // Attaches the depth buffer, checks the framebuffer and keeps it under key (0: incomplete, deleted).
    GLuint CompleteFramebuffer(GLuint fbo, uint64_t key, d3d9core::Surface* color, GLuint texture,
                               d3d9core::Surface* depth, GLuint depth_buffer);
    // The multisampled colour renderbuffer of a standalone surface (0: none).
    GLuint EnsureMultisampleColor(d3d9core::Surface* s);
    // What a pass does with the depth surface: draws use it as the depth
    // and stencil states say; a clear uses it only when it clears it.
    enum class DepthUse { kDraw, kClearColour, kClearDepth };
    // Binds the current targets. The depth surface's storage is made when
    // something first uses it (a depth or stencil test, or a clear of it):
    // until then the passes go without it, as they would with it, since
    // nothing reads or writes it.
    bool BindTargets(DepthUse use);
    // The depth surface the bound targets need now (null: none yet).
    d3d9core::Surface* DepthInUse(DepthUse use) const;
    // A clear of the whole depth surface before its storage is made waits
    // for it: true when the clear of `flags` (depth, stencil) was kept for
    // the surface's first use.
    bool DeferDepthClear(DWORD count, const D3DRECT* rects, DWORD flags, float z, DWORD stencil);
    // The clear rectangles (all of the viewport when there are none), held to
    // the viewport, cover every pixel of s.
    bool CoversTarget(DWORD count, const D3DRECT* rects, const d3d9core::Surface* s) const;
    // Clears the bound depth surface as a deferred clear asked.
    void ApplyDeferredDepthClear();
    // A colour clear of every pixel of the (only) render target is held
    // until something reads or writes the target, so that a copy that then
    // covers every pixel opaquely (a scene's still picture) replaces it, and
    // a later clear of every pixel does too: true when the clear was held.
    bool HoldColourClear(DWORD count, const D3DRECT* rects, D3DCOLOR color);
    // Does the held colour clear now, into its own surface (from every path
    // that draws, copies, reads, presents or flushes kept-back draws).
    void ApplyHeldColourClear();
    // Forgets the held colour clear: what follows covers every pixel.
    void DropHeldColourClear();
    // Fills `r` (all when null) of surface s, through its framebuffer fbo, with
    // a colour, outside the draw path; the bound framebuffer stays bound.
    void FillOutOfPass(d3d9core::Surface* s, GLuint fbo, const RECT* r, D3DCOLOR color);
    void MarkTargetDrawn();
    // The GPU copy of `s` is newer than its CPU copy.
    void MarkDrawn(d3d9core::Surface* s);
    // After a fill or blit outside the draw path: viewport and raster states
    // are set again at the next draw, and `s` was drawn.
    void AfterOutOfPassWrite(d3d9core::Surface* s);
    void ApplyBlend();
    void ApplyDepthStencil();
    void ApplyRaster();
    void ApplyViewport(bool pretransformed);
    bool ApplyProgram(const d3d9core::VertexLayout& layout);
    void ApplyUniforms();
    // The values the current states give.
    void FillUniforms(d3d9gl::UniformBlock& u) const;
    // The vertex values as a program last received them, and where its
    // uniforms are (-1: not used by the program).
    struct VertexUniformSlots {
        GLuint program = 0;
        GLint location[d3d9gl::kVertexUniformMembers] = {};
        d3d9gl::VertexUniforms uploaded{};
        uint64_t serial = 0;  // vertex_serial_ of `uploaded`; 0 before the first upload
    };
    // Makes `program` the current one (a generated or an effect program).
    void UseProgram(GLuint program);
    // The program is deleted: its slots go (its name may come again).
    void ForgetProgram(GLuint program);
    // Gives the current program the vertex values that changed for it.
    void UploadVertexUniforms();
    void ApplyTextures();
    GLuint SamplerFor(DWORD stage);
    GLuint SamplerFor(const DWORD* states);
    size_t StreamWrite(StreamBuffer& b, GLenum target, const void* data, size_t bytes, size_t align);
    // Binds nothing; gives the GL buffer and offset that hold `b`'s contents
    // for a draw, uploading them where they changed.
    void PlaceBuffer(d3d9core::Buffer& b, StreamBuffer& stream, size_t align, GLuint* name, size_t* offset);
    static void NewLap(StreamBuffer& b);
    // Gives the ring new storage of b.capacity bytes, mapped for good where
    // the driver can.
    static void MapRing(StreamBuffer& b);
    void SetupAttributes(const d3d9core::VertexLayout& layout, GLuint up_buffer, size_t up_offset, UINT up_stride);

    // ---- unchanged frames (gl_frames.cpp)
    // Every operation that draws (clear, draw, fill, copy) has a signature:
    // what it is, its arguments, the states it draws with, the vertices it
    // reads, and for each resource it reads what the resource holds then (one
    // written earlier in the frame by the place of the operation that wrote
    // it, another by its number, how often it was drawn into and its CPU
    // copy's change count). The present's signature adds the window, its
    // size, the menu strip and the back buffer. A frame whose signatures all
    // equal the frame's before draws the same picture as that one.
    //
    // After a frame equal to the one before it, and after the first frame
    // that changed since (most often shown again as it is), the next frame
    // holds its operations back while each matches the last frame's at its
    // place. If
    // it presents with all of them matched, the window keeps the picture it
    // shows (nothing is drawn, the present waits for its refresh); at the
    // first operation that differs, or anything that must see their results
    // (a read-back, a lock of a resource they use, a copy on the CPU, Reset,
    // a repaint of the window), the held operations are done first, with the
    // states they were asked with, and the frame goes on as usual.
    struct Signed {
        uint64_t signature = 0;
        HRESULT result = D3D_OK;
        bool elsewhere = false;  // it writes more than the back buffer's colour and the depth surface
        d3d9core::Surface* depth = nullptr;  // the depth surface it writes
    };
    struct ReleaseSurface {
        void operator()(d3d9core::Surface* s) const { s->Release(); }
    };
    using SurfaceRef = std::unique_ptr<d3d9core::Surface, ReleaseSurface>;
    struct HeldOperation {
        enum Kind : uint8_t { kClear, kDraw, kStretch, kFill } kind = kDraw;
        std::shared_ptr<StateSnapshot> state;  // clears and draws
        uint64_t state_hash = 0;                // HeldStateKey() when `state` was taken
        d3d9core::DrawCall call;
        // A user-pointer draw's data: its place in held_bytes_ (no bytes: none).
        size_t vertices_at = 0, vertex_bytes = 0, indices_at = 0, index_bytes = 0;
        std::vector<D3DRECT> rects;
        DWORD flags = 0, stencil = 0;
        D3DCOLOR color = 0;
        float z = 0;
        SurfaceRef source, dest;  // copies and fills
        RECT source_rect{}, dest_rect{};
        D3DTEXTUREFILTERTYPE filter = D3DTEXF_NONE;
    };
    // Operations a frame signs at most; a longer frame counts as changed.
    static constexpr size_t kMaxSignedOperations = 1u << 16;
    // Buffers up to this size are signed by a hash of their contents, so
    // that one written again with the same vertices reads as unchanged;
    // larger ones by their number and change count.
    static constexpr size_t kHashedBufferMax = 64u << 10;
    uint64_t StateHash();
    uint64_t SerialOf(d3d9core::GpuObject& g);
    // What a resource holds as the signature of the operation about to be
    // signed reads it.
    // A depth surface's stencil is a resource of its own (plane 1): a clear
    // of depth alone keeps it, and draws without the stencil test leave it.
    uint64_t ContentToken(d3d9core::GpuObject& g, uint32_t cpu_gen, int plane = 0);
    uint64_t SurfaceToken(d3d9core::Surface* s, int plane = 0);
    uint64_t BufferToken(d3d9core::Buffer& b);
    static d3d9core::GpuObject& OwnerOf(d3d9core::Surface* s);
    // The operation about to be signed writes `s`.
    void NoteWrite(d3d9core::Surface* s, int plane = 0);
    // What a draw with the current states does with the depth surface:
    // tests depth, writes it, uses the stencil.
    struct DepthWork {
        bool test = false, write = false, stencil = false;
    };
    DepthWork DrawDepthWork() const;
    uint64_t SignDraw(const d3d9core::DrawCall& c);
    uint64_t SignClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil);
    uint64_t SignStretch(d3d9core::Surface* src, const RECT& sr, d3d9core::Surface* dst, const RECT& dr,
                         D3DTEXTUREFILTERTYPE filter);
    uint64_t SignFill(d3d9core::Surface* s, const RECT& r, D3DCOLOR color);
    uint64_t SignPresent(SDL_Window* target);
    // Does the held operations, with `changed_at` the place of the first
    // operation that differs from the last frame's (SIZE_MAX when something
    // else needs their results).
    void FinishHeldOperationsAt(size_t changed_at);
    // The kept start of a frame. Where a held frame first differs from the
    // last one after operations that all draw only into the back buffer and
    // its depth surface (a page whose click-wait mark moves), the back
    // buffer as those operations left it is copied aside (KeepFrameStart);
    // when a later frame differs again after the same operations, and
    // nothing has written the depth surface since, the copy is put back
    // instead of drawing them again (RestoreFrameStart), and only the
    // operations after them are drawn.
    void KeepFrameStart(size_t count);
    bool RestoreFrameStart(size_t count);
    void DropFrameStart();
    GLuint frame_start_texture_ = 0;
    uint64_t frame_start_of_ = 0;  // the back buffer's number
    GLsizei frame_start_size_[2] = {0, 0};
    SurfaceRef frame_start_depth_;  // the depth surface the start writes
    std::array<uint32_t, 3> frame_start_depth_marks_{};
    static std::array<uint32_t, 3> DepthMarks(d3d9core::Surface* d);
    // What a frame draws into the back buffer after its start was kept or
    // put back: the box around it, or unknown (bounded false).
    struct AfterStart {
        bool tracking = false, bounded = true;
        RECT area{};
    } after_start_;
    // After such a frame: the back buffer holds the kept start but for
    // `area`, while its marks (drawn count, CPU changes) are still these.
    struct OverStart {
        bool known = false;
        RECT area{};
        std::array<uint32_t, 2> marks{};
    } over_start_;
    std::array<uint32_t, 2> BackBufferMarks();
    // What the device's window shows, where its framebuffer keeps its
    // picture from one present to the next (WindowKeepsItsPicture): the back
    // buffer as it was at the last present to it, with the window's size then.
    struct ShownPicture {
        bool valid = false;
        uint64_t of = 0;                  // the back buffer's number
        std::array<uint32_t, 2> marks{};  // BackBufferMarks() then
        int width = 0, height = 0, strip = 0;
    } shown_;
    // In a frame begun from the kept start put back over the picture the
    // window shows: the part put back. The back buffer then differs from the
    // window's picture only there and where the frame draws after its start,
    // and the present copies only that box to the window.
    struct ShownDiffers {
        bool known = false;
        RECT area{};
        uint32_t cpu_gen = 0;  // the back buffer's CPU changes then
    } shown_differs_;
    // The box of the back buffer a present to the device's window, of the
    // picture unscaled and with the menu strip it shows unchanged, needs to
    // copy (empty: nothing changed), or none when the whole picture is copied.
    std::optional<RECT> PresentArea(int width, int height, int strip);
    void NoteAfterStart(const std::optional<RECT>& area);
    RECT ClipToBackBuffer(const RECT& r) const;
    // Where an operation about to be done writes the back buffer (empty when
    // it writes elsewhere); none when that is not known.
    std::optional<RECT> DrawBounds(const d3d9core::DrawCall& c);
    std::optional<RECT> ClearBounds(DWORD count, const D3DRECT* rects, DWORD flags);
    std::optional<RECT> WrittenBounds(d3d9core::Surface* s, const RECT& r);
    d3d9core::Surface* op_depth_ = nullptr;  // the depth surface the operation being signed writes
    std::vector<uint64_t> frame_start_signatures_;
    bool op_elsewhere_ = false;  // the operation being signed writes more than the back buffer's colour
    // Adds the signed operation to the frame: true when it is held back,
    // with the result it gave the last frame; otherwise `*index` is its
    // place (for Done), after the held operations have been done.
    bool Hold(uint64_t signature, HRESULT* result, size_t* index);
    // The result of the operation at `index`, done now.
    HRESULT Done(size_t index, HRESULT result);
    // The current state as held operations share it (captured again after a
    // change, unless the last frame's operation at this place held it).
    std::shared_ptr<StateSnapshot> HeldState();
    // The states of the last frame's operations, when that frame was kept
    // (all of them held and never drawn), by place, with their StateHash():
    // the next frame's operation at the same place mostly draws with the same
    // state, which is then shared instead of captured again (a capture copies
    // some 4 KB and takes a reference to every bound object, at nearly every
    // draw of a kept frame).
    struct KeptState {
        std::shared_ptr<StateSnapshot> state;
        uint64_t hash = 0;  // HeldStateKey()
    };
    std::vector<KeptState> last_states_;
    // A hash of StateHash() and of the objects bound (by address): equal
    // keys, the same state for every operation.
    uint64_t HeldStateKey();
    void MarkHeld(d3d9core::GpuObject& g);
    void MarkHeldBindings();
    void DropHeldOperations();
    // The frame ends with its present: whether the next one may hold its
    // operations back.
    void EndFrame(uint64_t present_signature);
    std::vector<Signed> frame_, last_frame_;
    uint64_t present_signature_ = 0, last_present_signature_ = 0;
    bool frame_too_long_ = false;
    bool holding_ = false;     // this frame holds its operations back while they match
    bool repeated_ = false;    // the last frame presented was equal to the one before it
    bool replaying_ = false;   // the held operations are being done
    bool hold_frames_ = true;  // ORVEN4_DRAW_EVERY_FRAME turns it off
    bool window_current_ = false;  // the window shows the last frame presented, as presented
    int window_listener_ = -1;
    unsigned frames_presented_ = 0, frames_kept_ = 0;
    uint64_t compiles_at_release_ = 0;  // ShaderCompileCount when the compiler was last let go
    uint64_t compiles_seen_ = 0;         // ShaderCompileCount at the last present
    unsigned frames_without_compile_ = 0;  // presents since it last changed
    std::vector<HeldOperation> held_;
    // The data of the held user-pointer draws, one after the other: one
    // buffer a frame instead of two blocks a draw, kept from frame to frame.
    std::vector<uint8_t> held_bytes_;
    // Held buffers keep their storage for the next frame up to this size.
    static constexpr size_t kKeptHeldBytes = 4u << 20;
    size_t HoldBytes(const void* data, size_t size);
    void ClearHeld();
    std::shared_ptr<StateSnapshot> held_state_;
    uint64_t held_state_hash_ = 0;
    uint64_t held_state_serial_ = 0;
    uint64_t hold_number_ = 0;
    uint64_t next_serial_ = 0;
    // Resources written in this frame (by number) and the place of the
    // operation that last wrote each.
    std::vector<std::pair<uint64_t, uint32_t>> written_;
    uint64_t state_hashes_[5] = {};
    uint64_t state_hash_ = 0;

    // ---- batching of consecutive draws (gl_draw.cpp)
    // Small non-indexed triangle draws (lists, strips, fans) are kept back as
    // triangle lists, in the order GL itself splits strips and fans, and a
    // following draw that changes no state joins them: the run is one
    // glDrawArrays. The GL state stays the batch's until it is drawn, since
    // every GL call of the device that touches state, targets, textures or
    // buffers (draws that do not join, clears, fills, blits, read-backs,
    // Present, Reset, EndScene, released objects) draws the batch first.
    // A draw of up to kBatchDrawMax bytes of vertices is batched: a run of
    // text of a few hundred glyphs then goes the same indexed way as a short
    // one, and the driver (llvmpipe) meets no vertex code of its own for it
    // (the backlog's rows, drawn at once, cost it a compile of 30 to 70 ms).
    // A draw from a vertex buffer joins only up to kBatchBufferDrawMax: its
    // vertices already lie in the driver's buffer, and copying and uploading
    // larger ones every frame costs more than the draw they save.
    static constexpr size_t kBatchDrawMax = 64u << 10;        // vertices from memory
    static constexpr size_t kBatchBufferDrawMax = 4u << 10;  // vertices from a vertex buffer
    static constexpr size_t kBatchMax = 256u << 10;     // bytes of a batch
    // The draws' vertices as they came and the indices of their triangles.
    // A draw whose states were set and put back since the batch began (a
    // guard around one draw) joins when they are the batch's again: the
    // batch keeps the word of its states (BatchStateWord) and the dirty
    // groups its first draw left.
    struct Batch {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> indices;
        UINT stride = 0;
        UINT vertices = 0;
        uint32_t layout_id = 0;
        uint64_t state_word = 0;
        uint32_t dirty_at_start = 0;
        bool texels_one_to_one = false;  // stage 0 drawn with the one-to-one sampler
    };
    // A hash of every state a draw without an effect program reads, besides
    // the transforms (they reach it through the uniforms, compared apart):
    // render, stage and sampler states, the values and bindings, and the
    // textures and targets by their numbers.
    uint64_t BatchStateWord();
    // The vertices and stride of a draw that may be kept back (false: drawn at once).
    bool BatchSource(const d3d9core::DrawCall& c, const d3d9core::VertexLayout& layout, const uint8_t** vertices,
                     UINT* stride) const;
    // Whether a draw of `stride` and `bytes` (its vertices) would be drawn
    // with the batch's states; clears the dirty groups it finds unchanged.
    bool JoinsBatch(UINT stride, size_t bytes);
    // The draw's vertices and the indices of its triangles at the batch's end.
    void AppendToBatch(const d3d9core::DrawCall& c, const uint8_t* vertices, UINT stride);
    void FlushBatch();
    // While rehearsing: the states of the draw that would be issued now are
    // kept for the second context (once for each different one) and true
    // returned, nothing being drawn; false otherwise.
    bool RehearsedInstead(GLenum mode);
    bool rehearsing_draws_ = false;
    std::vector<d3d9gl::RehearsedDraw> rehearsed_;
    // `t`'s CPU copy has changes the GPU has not seen.
    static bool PendingUpload(d3d9core::TextureBase* t);
    static bool PendingUpload(d3d9core::Surface* s);
    Batch batch_;
    GLuint BuildProgram(const d3d9gl::ProgramKey& key);

    // ---- effect programs (gl_effect.cpp)
    struct EffectSlot {
        std::string name;  // without "[0]"
        GLint location = -1;
        GLenum type = 0;
        GLint size = 1;
    };
    struct EffectVariant {
        d3d9gl::ProgramKey key;  // the generated part's key (unused when the effect gives both parts)
        GLuint program = 0;
        std::vector<EffectSlot> slots;
        uint32_t uploaded = 0;  // effect_serial_ last uploaded
    };
    struct EffectProgram {
        std::string vertex, fragment;
        GLuint vertex_shader = 0, fragment_shader = 0;
        bool compiled = false, failed = false;
        std::deque<EffectVariant> variants;  // stable addresses: current_effect_ points into it
        std::vector<d3d9gl::ProgramKey> failed_keys;  // links that failed (not tried again)
    };
    bool CompileEffect(EffectProgram& e, std::string* log);
    EffectVariant* EffectVariantFor(EffectProgram& e, const d3d9gl::ProgramKey& key, std::string* log);
    bool UseEffectProgram(d3d9gl::ProgramKey& key);
    void ApplyEffectUniforms();
    void DeleteEffect(EffectProgram& e);
    void ReleaseDeadEffects();

    std::mutex effects_lock_;  // the table is filled from any thread
    std::unordered_map<DWORD, EffectProgram> effects_;
    std::vector<DWORD> dead_effects_;
    EffectVariant* current_effect_ = nullptr;
    uint32_t effect_serial_ = 1;

    SDL_Window* window_;
    std::thread::id thread_;
    GLuint vao_ = 0;
    // The program, vertex array and sampler that draw the back buffer onto
    // the window (made at the first Present).
    GLuint present_program_ = 0, present_vao_ = 0, present_sampler_ = 0;
    bool present_program_failed_ = false;
    StreamBuffer vbo_, ibo_, ubo_;
    std::unordered_map<uint64_t, std::vector<Program>> programs_;
    GLuint current_program_ = 0;
    // The generated program's key when current_program_ is one (not an effect's).
    d3d9gl::ProgramKey current_key_{};
    bool current_key_valid_ = false;
    std::unordered_map<uint64_t, GLuint> samplers_;
    struct FboEntry { GLuint fbo; GLuint color, depth; };
    std::unordered_map<uint64_t, FboEntry> fbos_;
    GLuint bound_fbo_ = 0;
    bool bound_without_depth_ = false;  // bound_fbo_ leaves out the depth surface that is set
    // The depth surface whose storage is to be cleared when it is made (held
    // by a reference), with what to clear it to.
    d3d9core::Surface* deferred_depth_ = nullptr;
    DWORD deferred_flags_ = 0, deferred_stencil_ = 0;
    float deferred_z_ = 1.0f;
    // The render target whose colour clear is held (by a reference), and the colour.
    d3d9core::Surface* held_clear_ = nullptr;
    D3DCOLOR held_clear_colour_ = 0;
    d3d9gl::UniformBlock uniforms_{};
    bool uniforms_valid_ = false;
    uint64_t vertex_serial_ = 1;  // bumped when uniforms_.vertex changes
    std::unordered_map<GLuint, VertexUniformSlots> vertex_uniforms_;
    VertexUniformSlots* current_vertex_ = nullptr;  // the current program's
    uint32_t attrib_layout_id_ = 0;
    uint32_t attrib_mask_ = 0;
    int vp_mode_ = -1;  // 0 viewport, 1 whole target (pretransformed)
    GLuint bound_tex_[8] = {};
    uint8_t bound_cube_ = 0;  // units whose bound_tex_ is a cube map
    GLuint bound_sampler_[8] = {};
    // Stages whose sampler states changed since their sampler was last bound:
    // a stage without a texture keeps its mark until a draw samples it.
    uint8_t samplers_to_check_ = 0;
    // The draw being applied samples stage 0 one to one (SamplesTexelsOneToOne).
    bool texels_one_to_one_ = false;
    // Shadow of the GL states set, so unchanged states cost no GL call.
    struct Shadow {
        int blend = -1; GLenum src = 0, dst = 0, src_a = 0, dst_a = 0, op = 0, op_a = 0; DWORD factor = 0;
        int depth_test = -1, depth_write = -1; GLenum depth_func = 0;
        int stencil = -1;
        int cull = -1; GLenum cull_face = 0; GLenum fill = 0;
        int scissor = -1; GLint sc[4] = {-1, -1, -1, -1};
        DWORD color_mask = 0xFFFFFFFF;
        float bias_factor = 0, bias_units = 0; int bias = -1;
        GLint vp[4] = {-1, -1, -1, -1}; float dr[2] = {-1, -1};
    } gl_;
    DWORD stencil_key_[12] = {};
    bool stencil_valid_ = false;
    void* sdl_cursor_ = nullptr;
    int swap_interval_ = -1;
    bool presented_ = false;  // a Present has run
    bool picture_shown_ = false;  // the back buffer holds a presented frame (none after a Reset)
    bool presenting_ = false;     // inside DoPresent (a menu tracked over the picture)
    d3d9core::FramePacer pacer_;
};

}  // namespace win::d3d9gl
