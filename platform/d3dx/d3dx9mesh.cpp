/*
 * Builds Direct3D 9 meshes and skins in system memory and loads whole frame trees of them from X
 * files. Vertex layouts come first: FVF codes and element lists are turned into each other, and
 * the strides and offsets they give steer the rest. Mesh keeps vertices, indices and attributes in
 * its own arrays, which the locks hand out and which are copied to the device buffers before use.
 * The loader parses a memory image, builds frames with their meshes and skins through the caller's
 * allocator, and reads animation last because it needs the finished frames. Load errors leave
 * their text in a per-thread string.
 */
#include "platform/d3dx/d3dx9mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/d3dx/anim_load.h"
#include "platform/d3dx/xfile.h"

namespace win {

// ---------------------------------------------------------------- vertex formats

namespace {

// Bytes taken by one element, indexed by the D3DDECLTYPE value. A type past the table gives 0, so
// it adds nothing to an offset or a stride.
UINT DeclTypeSize(BYTE type) {
    static const UINT kSizes[] = {4, 8, 12, 16, 4, 4, 4, 8, 4, 4, 8, 4, 8, 4, 4, 4, 8};
    return type < 17 ? kSizes[type] : 0;
}

// Stream 0xFF is what D3DDECL_END() puts in the closing element, so the other fields need no test.
bool IsEnd(const D3DVERTEXELEMENT9& e) { return e.Stream == 0xFF; }

D3DVERTEXELEMENT9 Element(WORD offset, BYTE type, BYTE usage, BYTE index) {
    return D3DVERTEXELEMENT9{0, offset, type, 0, usage, index};
}

// Copies up to the end marker, or up to MAXD3DDECLLENGTH elements when there is none, and then
// appends a marker of its own. The result is therefore terminated even if the input was not.
std::vector<D3DVERTEXELEMENT9> CopyDecl(const D3DVERTEXELEMENT9* d) {
    std::vector<D3DVERTEXELEMENT9> v;
    for (UINT i = 0; i < MAXD3DDECLLENGTH && !IsEnd(d[i]); ++i) v.push_back(d[i]);
    v.push_back(D3DDECL_END());
    return v;
}

// First element with this usage and index, or null. The pointer goes into `decl`, so it lasts only
// as long as that vector lives and does not grow.
const D3DVERTEXELEMENT9* FindElement(const std::vector<D3DVERTEXELEMENT9>& decl, BYTE usage, BYTE index) {
    for (const auto& e : decl)
        if (!IsEnd(e) && e.Usage == usage && e.UsageIndex == index) return &e;
    return nullptr;
}

}  // namespace

// Counts the elements before the end marker. The marker itself is not counted, so copying a
// declaration needs one element more than this.
UINT D3DXGetDeclLength(const D3DVERTEXELEMENT9* declaration) {
    UINT n = 0;
    while (n < MAXD3DDECLLENGTH && !IsEnd(declaration[n])) ++n;
    return n;
}

// The stride is the furthest end of an element in the stream, not the sum of the sizes, so element
// order does not matter and gaps inside the vertex count. A FLOAT3 at 0 and a FLOAT2 at 16 give
// 24, although the elements hold 20 bytes.
UINT D3DXGetDeclVertexSize(const D3DVERTEXELEMENT9* declaration, DWORD stream) {
    UINT size = 0;
    for (UINT i = 0; i < MAXD3DDECLLENGTH && !IsEnd(declaration[i]); ++i)
        if (declaration[i].Stream == stream)
            size = std::max(size, UINT(declaration[i].Offset) + DeclTypeSize(declaration[i].Type));
    return size;
}

// Lays the elements out in the fixed order of an FVF vertex: position, blend weights, blend
// indices, normal, point size, diffuse, specular, texture coordinates. LoadMesh writes its
// vertices by this order, so changing it here breaks the offsets there. On failure the array may
// be partly filled and lack its end marker, so test the result before reading it.
HRESULT D3DXDeclaratorFromFVF(DWORD fvf, D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]) {
    UINT n = 0;
    WORD offset = 0;
    // Appends an element at the running offset and moves the offset past it, which packs the
    // vertex without gaps.
    auto add = [&](BYTE type, BYTE usage, BYTE index) {
        declaration[n++] = Element(offset, type, usage, index);
        offset = WORD(offset + DeclTypeSize(type));
    };
    DWORD pos = fvf & D3DFVF_POSITION_MASK;
    if (pos == D3DFVF_XYZRHW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITIONT, 0);
    } else if (pos == D3DFVF_XYZW) {
        add(D3DDECLTYPE_FLOAT4, D3DDECLUSAGE_POSITION, 0);
    } else if (pos) {
        add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0);
        if (pos >= D3DFVF_XYZB1 && pos <= D3DFVF_XYZB5) {
            // The XYZBn codes are 2 apart, so XYZB3 gives (4 / 2) + 1 = 3 betas. When the last
            // beta holds the packed bone indices it is taken off the weights: XYZB4 with
            // LASTBETA_UBYTE4 becomes a FLOAT3 of weights followed by a UBYTE4.
            int betas = int((pos - D3DFVF_XYZB1) / 2) + 1;
            bool last_index = (fvf & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) != 0;
            int weights = last_index ? betas - 1 : betas;
            // Five plain weights have no element type, since FLOAT4 is the widest; XYZB5 is
            // accepted only when its last beta holds indices.
            if (weights > 4) return D3DERR_INVALIDCALL;
            if (weights > 0) add(BYTE(D3DDECLTYPE_FLOAT1 + weights - 1), D3DDECLUSAGE_BLENDWEIGHT, 0);
            if (last_index)
                add((fvf & D3DFVF_LASTBETA_UBYTE4) ? D3DDECLTYPE_UBYTE4 : D3DDECLTYPE_D3DCOLOR,
                    D3DDECLUSAGE_BLENDINDICES, 0);
        }
    } else if (fvf & ~(D3DFVF_TEXCOUNT_MASK | 0xFFFF0000u | D3DFVF_NORMAL | D3DFVF_PSIZE | D3DFVF_DIFFUSE |
                       D3DFVF_SPECULAR)) {
        // A format without a position is allowed as long as it consists of the parts handled
        // below; other low bits are refused.
        return D3DERR_INVALIDCALL;
    }
    if (fvf & D3DFVF_NORMAL) add(D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_NORMAL, 0);
    if (fvf & D3DFVF_PSIZE) add(D3DDECLTYPE_FLOAT1, D3DDECLUSAGE_PSIZE, 0);
    if (fvf & D3DFVF_DIFFUSE) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0);
    if (fvf & D3DFVF_SPECULAR) add(D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 1);
    UINT tex = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    if (tex > 8) return D3DERR_INVALIDCALL;
    for (UINT i = 0; i < tex; ++i) {
        // Each texture set has two bits from bit 16 up: set 0 uses bits 16-17, set 1 bits 18-19.
        // The code for two floats is 0, so a plain D3DFVF_TEX1 falls through to FLOAT2.
        DWORD f = (fvf >> (16 + i * 2)) & 3;
        BYTE type = f == D3DFVF_TEXTUREFORMAT1 ? D3DDECLTYPE_FLOAT1
                    : f == D3DFVF_TEXTUREFORMAT3 ? D3DDECLTYPE_FLOAT3
                    : f == D3DFVF_TEXTUREFORMAT4 ? D3DDECLTYPE_FLOAT4 : D3DDECLTYPE_FLOAT2;
        add(type, D3DDECLUSAGE_TEXCOORD, BYTE(i));
    }
    declaration[n] = D3DDECL_END();
    return D3D_OK;
}

// Collects the FVF bits element by element and then converts the result back to see whether it
// describes the same layout. The loop can therefore be loose about order, offsets and odd types,
// because the comparison at the end decides. *fvf is written only on success, which lets callers
// preset it to 0 as the sign for "no FVF".
HRESULT D3DXFVFFromDeclarator(const D3DVERTEXELEMENT9* declaration, DWORD* fvf) {
    if (!declaration || !fvf) return D3DERR_INVALIDCALL;
    DWORD f = 0;
    UINT tex = 0;
    for (UINT i = 0; i < MAXD3DDECLLENGTH && !IsEnd(declaration[i]); ++i) {
        const auto& e = declaration[i];
        switch (e.Usage) {
            case D3DDECLUSAGE_POSITION: f |= e.Type == D3DDECLTYPE_FLOAT4 ? D3DFVF_XYZW : D3DFVF_XYZ; break;
            case D3DDECLUSAGE_POSITIONT: f |= D3DFVF_XYZRHW; break;
            case D3DDECLUSAGE_NORMAL: f |= D3DFVF_NORMAL; break;
            case D3DDECLUSAGE_PSIZE: f |= D3DFVF_PSIZE; break;
            case D3DDECLUSAGE_COLOR: f |= e.UsageIndex == 0 ? D3DFVF_DIFFUSE : D3DFVF_SPECULAR; break;
            case D3DDECLUSAGE_TEXCOORD: {
                // The count is the highest index plus one, not the number of elements. A lone
                // TEXCOORD1 gives a count of 2, and the length check below then refuses it because
                // TEXCOORD0 is missing.
                tex = std::max<UINT>(tex, e.UsageIndex + 1u);
                DWORD fmt = e.Type == D3DDECLTYPE_FLOAT1 ? D3DFVF_TEXTUREFORMAT1
                            : e.Type == D3DDECLTYPE_FLOAT3 ? D3DFVF_TEXTUREFORMAT3
                            : e.Type == D3DDECLTYPE_FLOAT4 ? D3DFVF_TEXTUREFORMAT4 : D3DFVF_TEXTUREFORMAT2;
                if (e.UsageIndex < 8) f |= fmt << (16 + e.UsageIndex * 2);
                break;
            }
            case D3DDECLUSAGE_BLENDWEIGHT: {
                // The float types are consecutive, so FLOAT3 gives 3 betas and XYZB1 + 4 = XYZB3.
                // The weight code replaces the plain XYZ set by the position element, since both
                // share the position mask.
                int betas = int(e.Type - D3DDECLTYPE_FLOAT1) + 1;
                f = (f & ~D3DFVF_POSITION_MASK) | DWORD(D3DFVF_XYZB1 + (betas - 1) * 2);
                break;
            }
            default: return D3DERR_INVALIDCALL;
        }
    }
    f |= tex << D3DFVF_TEXCOUNT_SHIFT;
    // Only declarations that the format reproduces exactly have one.
    D3DVERTEXELEMENT9 back[MAXD3DDECLLENGTH];
    if (FAILED(D3DXDeclaratorFromFVF(f, back))) return D3DERR_INVALIDCALL;
    UINT n = D3DXGetDeclLength(declaration);
    if (D3DXGetDeclLength(back) != n) return D3DERR_INVALIDCALL;
    // The byte comparison covers stream, offset, type, method, usage and index at once. A FLOAT3
    // position at 0 with a normal at 16 yields XYZ | NORMAL, but the way back puts the normal at
    // 12, so that padded layout has no FVF.
    for (UINT i = 0; i < n; ++i)
        if (std::memcmp(&back[i], &declaration[i], sizeof back[i]) != 0) return D3DERR_INVALIDCALL;
    *fvf = f;
    return D3D_OK;
}

// Gives 0 for a format that cannot be expressed. XYZ | NORMAL | TEX1 gives 12 + 12 + 8 = 32.
UINT D3DXGetFVFVertexSize(DWORD fvf) {
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, decl))) return 0;
    return D3DXGetDeclVertexSize(decl, 0);
}

// ---------------------------------------------------------------- meshes

namespace {

// The index buffer flags are the vertex buffer flags moved up four bits, so shifting them down
// lets one set of tests serve both buffers. System memory wins if both pool flags are set, and no
// pool flag means the default pool.
D3DPOOL PoolOf(DWORD options, bool index) {
    DWORD o = index ? options >> 4 : options;
    if (o & D3DXMESH_VB_SYSTEMMEM) return D3DPOOL_SYSTEMMEM;
    if (o & D3DXMESH_VB_MANAGED) return D3DPOOL_MANAGED;
    return D3DPOOL_DEFAULT;
}

// D3DXMESH_DONOTCLIP is tested on the unshifted options because it is one flag for both buffers,
// not part of the per-buffer group.
DWORD UsageOf(DWORD options, bool index) {
    DWORD o = index ? options >> 4 : options;
    DWORD usage = 0;
    if (o & D3DXMESH_VB_WRITEONLY) usage |= D3DUSAGE_WRITEONLY;
    if (o & D3DXMESH_VB_DYNAMIC) usage |= D3DUSAGE_DYNAMIC;
    if (options & D3DXMESH_DONOTCLIP) usage |= D3DUSAGE_DONOTCLIP;
    return usage;
}

// A mesh whose contents live in system memory arrays. Locks return pointers into those arrays and
// set a dirty flag, and Upload copies a dirty array to its device buffer before drawing or before
// the buffer is handed out. Reading and cloning work on the arrays and leave the device alone.
class Mesh final : public ComObject<ID3DXMesh> {
public:
    // Checks the arguments, sizes the arrays to zeros and creates device buffers of exactly the
    // same byte sizes, which Upload relies on. `fvf` is 0 when the declaration has no FVF form;
    // DrawSubset then goes through a vertex declaration. *out stays null on failure.
    static HRESULT Create(DWORD faces, DWORD vertices, DWORD options, const D3DVERTEXELEMENT9* decl, DWORD fvf,
                          IDirect3DDevice9* device, ID3DXMesh** out) {
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (!device || !decl || faces == 0 || vertices == 0) return D3DERR_INVALIDCALL;
        // A 16-bit index reaches vertices 0 to 0xFFFF, which is 0x10000 of them.
        if (!(options & D3DXMESH_32BIT) && vertices > 0x10000) return D3DERR_INVALIDCALL;
        // The early returns below drop the half-built mesh through Release, so its destructor
        // gives back whatever was acquired so far. m.release() at the end passes the reference to
        // the caller.
        auto m = std::unique_ptr<Mesh, void (*)(Mesh*)>(new Mesh, [](Mesh* p) { p->Release(); });
        m->device_ = device;
        device->AddRef();
        m->options_ = options;
        m->decl_ = CopyDecl(decl);
        m->fvf_ = fvf;
        m->stride_ = D3DXGetDeclVertexSize(decl, 0);
        if (m->stride_ == 0) return D3DERR_INVALIDCALL;
        m->faces_ = faces;
        m->vertices_ = vertices;
        m->index_size_ = (options & D3DXMESH_32BIT) ? 4 : 2;
        // Computed in 64 bits, because a 32-bit product could wrap round and pass the test. With a
        // 32-byte stride the limit is 67108863 vertices.
        if (uint64_t(vertices) * m->stride_ > 0x7FFFFFFF || uint64_t(faces) * 3 * m->index_size_ > 0x7FFFFFFF)
            return E_OUTOFMEMORY;
        try {
            m->vb_data_.assign(size_t(vertices) * m->stride_, 0);
            m->ib_data_.assign(size_t(faces) * 3 * m->index_size_, 0);
            m->attributes_.assign(faces, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = device->CreateVertexBuffer(UINT(m->vb_data_.size()), UsageOf(options, false), fvf,
                                                PoolOf(options, false), &m->vb_, nullptr);
        if (FAILED(hr)) return hr;
        hr = device->CreateIndexBuffer(UINT(m->ib_data_.size()), UsageOf(options, true),
                                       m->index_size_ == 4 ? D3DFMT_INDEX32 : D3DFMT_INDEX16,
                                       PoolOf(options, true), &m->ib_, nullptr);
        if (FAILED(hr)) return hr;
        *out = m.release();
        return D3D_OK;
    }

    // Uploads pending writes, sets layout, stream and indices, then draws the ranges of one
    // attribute. An attribute without faces draws nothing and still returns D3D_OK. The state set
    // here is left on the device.
    HRESULT DrawSubset(DWORD attrib_id) override {
        HRESULT hr = Upload();
        if (FAILED(hr)) return hr;
        if (fvf_) {
            hr = device_->SetFVF(fvf_);
        } else {
            // Created on the first draw and kept, since the layout of a mesh does not change after
            // Create.
            if (!vdecl_) {
                hr = device_->CreateVertexDeclaration(decl_.data(), &vdecl_);
                if (FAILED(hr)) return hr;
            }
            hr = device_->SetVertexDeclaration(vdecl_);
        }
        if (FAILED(hr)) return hr;
        if (FAILED(hr = device_->SetStreamSource(0, vb_, 0, stride_))) return hr;
        if (FAILED(hr = device_->SetIndices(ib_))) return hr;
        // The attribute's ranges of the table, in table order; without a table,
        // the runs of faces with the attribute, in face order.
        const std::vector<SubsetRange>& ranges = Ranges();
        // The binary search relies on Ranges() being sorted by attribute; the loop after it walks
        // the neighbours that share the attribute.
        auto it = std::lower_bound(ranges.begin(), ranges.end(), attrib_id,
                                   [](const SubsetRange& r, DWORD id) { return r.attribute < id; });
        for (; it != ranges.end() && it->attribute == attrib_id; ++it) {
            // Faces become indices by a factor of three: a range starting at face 10 starts at
            // index 30.
            hr = device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, it->vertex_start, it->vertex_count,
                                               it->face_start * 3, it->face_count);
            if (FAILED(hr)) return hr;
        }
        return D3D_OK;
    }
    DWORD GetNumFaces() override { return faces_; }
    DWORD GetNumVertices() override { return vertices_; }
    DWORD GetFVF() override { return fvf_; }
    // Writes the elements and the end marker, so the caller's array needs room for both.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]) override {
        if (!declaration) return D3DERR_INVALIDCALL;
        std::copy(decl_.begin(), decl_.end(), declaration);
        return D3D_OK;
    }
    DWORD GetNumBytesPerVertex() override { return stride_; }
    DWORD GetOptions() override { return options_; }
    HRESULT GetDevice(IDirect3DDevice9** device) override {
        if (!device) return D3DERR_INVALIDCALL;
        device_->AddRef();
        *device = device_;
        return D3D_OK;
    }
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** out) override {
        D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
        if (!out) return D3DERR_INVALIDCALL;
        *out = nullptr;
        if (FAILED(D3DXDeclaratorFromFVF(fvf, decl))) return D3DERR_INVALIDCALL;
        return Clone(options, decl, fvf, device, out);
    }
    // A declaration that has no FVF form is still cloned; it just carries fvf 0.
    HRESULT CloneMesh(DWORD options, const D3DVERTEXELEMENT9* declaration, IDirect3DDevice9* device,
                      ID3DXMesh** out) override {
        if (!out || !declaration) return D3DERR_INVALIDCALL;
        *out = nullptr;
        DWORD fvf = 0;
        if (FAILED(D3DXFVFFromDeclarator(declaration, &fvf))) fvf = 0;
        return Clone(options, declaration, fvf, device, out);
    }
    // Uploads first so that the buffer holds what was written through the locks, and adds a
    // reference that the caller must release. Data written straight into the returned buffer does
    // not reach vb_data_, so later locks and clones do not see it, and the next upload overwrites
    // it.
    HRESULT GetVertexBuffer(IDirect3DVertexBuffer9** vb) override {
        if (!vb) return D3DERR_INVALIDCALL;
        Upload();
        vb_->AddRef();
        *vb = vb_;
        return D3D_OK;
    }
    HRESULT GetIndexBuffer(IDirect3DIndexBuffer9** ib) override {
        if (!ib) return D3DERR_INVALIDCALL;
        Upload();
        ib_->AddRef();
        *ib = ib_;
        return D3D_OK;
    }
    // The dirty flag is set here and not on unlock. Finish writing before the next draw: a draw in
    // between uploads the half-written data and clears the flag, and later writes through the old
    // pointer then stay in memory until another writable lock.
    HRESULT LockVertexBuffer(DWORD flags, void** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = vb_data_.data();
        if (!(flags & D3DLOCK_READONLY)) vb_dirty_ = true;
        return D3D_OK;
    }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD flags, void** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = ib_data_.data();
        if (!(flags & D3DLOCK_READONLY)) ib_dirty_ = true;
        return D3D_OK;
    }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }
    // Call it with a null table to learn the size, then with an array. *size is only written, not
    // read as a capacity, so the array must hold the whole table.
    HRESULT GetAttributeTable(D3DXATTRIBUTERANGE* table, DWORD* size) override {
        if (!table && !size) return D3DERR_INVALIDCALL;
        if (size) *size = DWORD(table_.size());
        if (table) std::copy(table_.begin(), table_.end(), table);
        return D3D_OK;
    }
    // A writable lock drops the cached ranges, as the faces may get new attributes. It leaves the
    // table alone: while one is set, it still decides what is drawn, so whoever regroups the faces
    // must also call SetAttributeTable.
    HRESULT LockAttributeBuffer(DWORD flags, DWORD** data) override {
        if (!data) return D3DERR_INVALIDCALL;
        *data = attributes_.data();
        if (!(flags & D3DLOCK_READONLY)) ranges_ready_ = false;
        return D3D_OK;
    }
    HRESULT UnlockAttributeBuffer() override { return D3D_OK; }
    // Every range is checked before the old table is replaced, with 64-bit sums so that a huge
    // start plus count cannot wrap. Setting a size of 0 removes the table, and drawing goes back
    // to the runs found in the attribute buffer.
    HRESULT SetAttributeTable(const D3DXATTRIBUTERANGE* table, DWORD size) override {
        if (size && !table) return D3DERR_INVALIDCALL;
        for (DWORD i = 0; i < size; ++i) {
            const auto& r = table[i];
            if (uint64_t(r.FaceStart) + r.FaceCount > faces_ || uint64_t(r.VertexStart) + r.VertexCount > vertices_)
                return D3DERR_INVALIDCALL;
        }
        table_.assign(table, table + size);
        ranges_ready_ = false;
        return D3D_OK;
    }

private:
    Mesh() = default;
    // The tests for null are needed because Create can give up before the buffers or even the
    // device are set.
    ~Mesh() override {
        if (vdecl_) vdecl_->Release();
        if (vb_) vb_->Release();
        if (ib_) ib_->Release();
        if (device_) device_->Release();
    }

    // What DrawSubset draws, by attribute (in table or face order within one),
    // made again only after the table is set or the attribute buffer written:
    // a model is drawn subset by subset every frame, and going through every
    // range of the table (or every face) for each subset made a model of many
    // subsets cost their number squared a frame.
    struct SubsetRange {
        // `order` is the table index, or the first face when there is no table. It breaks ties in
        // the sort so that ranges of one attribute keep their drawing order.
        DWORD attribute, order, vertex_start, vertex_count, face_start, face_count;
    };
    // Takes the ranges from the table, leaving out those without faces, or else scans the
    // attribute buffer for runs. Attributes 2, 0, 0, 2 without a table give the runs (2: face 0),
    // (0: faces 1-2), (2: face 3), sorted to attribute 0 first and then the two runs of 2 in face
    // order.
    const std::vector<SubsetRange>& Ranges() {
        if (ranges_ready_) return ranges_;
        ranges_.clear();
        if (!table_.empty()) {
            for (size_t i = 0; i < table_.size(); ++i) {
                const D3DXATTRIBUTERANGE& r = table_[i];
                if (r.FaceCount) ranges_.push_back({r.AttribId, DWORD(i), r.VertexStart, r.VertexCount, r.FaceStart, r.FaceCount});
            }
        } else {
            for (DWORD f = 0; f < faces_;) {
                const DWORD start = f, attribute = attributes_[f];
                while (f < faces_ && attributes_[f] == attribute) ++f;
                // The vertices a run uses are not looked up here, so it names the whole vertex
                // range.
                ranges_.push_back({attribute, start, 0, vertices_, start, f - start});
            }
        }
        std::sort(ranges_.begin(), ranges_.end(), [](const SubsetRange& x, const SubsetRange& y) {
            return x.attribute != y.attribute ? x.attribute < y.attribute : x.order < y.order;
        });
        ranges_ready_ = true;
        return ranges_;
    }

    // Copies written contents into the device buffers before they are used.
    HRESULT Upload() {
        // Both flags start out true, so the first use uploads even a mesh that was not written to.
        // A flag is cleared only after its copy succeeds; a failed lock leaves it set and the next
        // call tries again.
        void* p = nullptr;
        if (vb_dirty_) {
            HRESULT hr = vb_->Lock(0, 0, &p, 0);
            if (FAILED(hr)) return hr;
            std::memcpy(p, vb_data_.data(), vb_data_.size());
            vb_->Unlock();
            vb_dirty_ = false;
        }
        if (ib_dirty_) {
            HRESULT hr = ib_->Lock(0, 0, &p, 0);
            if (FAILED(hr)) return hr;
            std::memcpy(p, ib_data_.data(), ib_data_.size());
            ib_->Unlock();
            ib_dirty_ = false;
        }
        return D3D_OK;
    }

    // Makes a mesh with the same counts and fills its arrays directly, converting vertex layout
    // and index width on the way. Without a device it uses this mesh's own. Attributes and table
    // are copied, while the cached ranges are left for the new mesh to build on its first draw.
    HRESULT Clone(DWORD options, const D3DVERTEXELEMENT9* decl, DWORD fvf, IDirect3DDevice9* device,
                  ID3DXMesh** out) {
        ID3DXMesh* made = nullptr;
        HRESULT hr = Create(faces_, vertices_, options, decl, fvf, device ? device : device_, &made);
        if (FAILED(hr)) return hr;
        Mesh* m = static_cast<Mesh*>(made);
        // Vertices: every element of the new layout from the same element of this one.
        for (const auto& e : m->decl_) {
            if (IsEnd(e)) continue;
            const D3DVERTEXELEMENT9* s = FindElement(decl_, e.Usage, e.UsageIndex);
            // An element this mesh does not have keeps the zeros from Create.
            if (!s) continue;
            UINT dsize = DeclTypeSize(e.Type), ssize = DeclTypeSize(s->Type);
            // FLOAT1 to FLOAT4 convert into one another by copying the leading components: FLOAT2
            // into FLOAT3 leaves z at 0, and FLOAT4 into FLOAT2 drops z and w. Other types are
            // copied only between equals, because their bytes mean different things.
            bool floats = e.Type <= D3DDECLTYPE_FLOAT4 && s->Type <= D3DDECLTYPE_FLOAT4;
            if (s->Type != e.Type && !floats) continue;
            for (DWORD v = 0; v < vertices_; ++v) {
                uint8_t* d = m->vb_data_.data() + size_t(v) * m->stride_ + e.Offset;
                const uint8_t* src = vb_data_.data() + size_t(v) * stride_ + s->Offset;
                std::memcpy(d, src, std::min(dsize, ssize));
            }
        }
        m->vb_dirty_ = true;
        for (size_t i = 0; i < size_t(faces_) * 3; ++i) {
            uint32_t index = 0;
            if (index_size_ == 4) std::memcpy(&index, &ib_data_[i * 4], 4);
            else index = uint16_t(ib_data_[i * 2] | (ib_data_[i * 2 + 1] << 8));
            if (m->index_size_ == 4) std::memcpy(&m->ib_data_[i * 4], &index, 4);
            else {
                // Narrowing keeps the value of an index that is below the vertex count, because
                // Create refuses more than 0x10000 vertices without D3DXMESH_32BIT.
                uint16_t s16 = uint16_t(index);
                std::memcpy(&m->ib_data_[i * 2], &s16, 2);
            }
        }
        m->ib_dirty_ = true;
        m->attributes_ = attributes_;
        m->table_ = table_;
        *out = made;
        return D3D_OK;
    }

    // Holds a reference, taken in Create and given back in the destructor.
    IDirect3DDevice9* device_ = nullptr;
    DWORD options_ = 0, fvf_ = 0;
    std::vector<D3DVERTEXELEMENT9> decl_;
    UINT stride_ = 0;
    DWORD faces_ = 0, vertices_ = 0;
    UINT index_size_ = 2;
    // The real contents of the mesh; vb_ and ib_ are copies for the device. Their sizes are fixed
    // in Create, so pointers handed out by the locks stay valid while the mesh lives.
    std::vector<uint8_t> vb_data_, ib_data_;
    std::vector<DWORD> attributes_;
    std::vector<D3DXATTRIBUTERANGE> table_;
    std::vector<SubsetRange> ranges_;
    bool ranges_ready_ = false;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    // Used only when fvf_ is 0; null until the first such draw.
    IDirect3DVertexDeclaration9* vdecl_ = nullptr;
    bool vb_dirty_ = true, ib_dirty_ = true;
};

}  // namespace

// *out is cleared before the format is checked, so the caller sees null on this early failure too.
HRESULT D3DXCreateMeshFVF(DWORD faces, DWORD vertices, DWORD options, DWORD fvf, IDirect3DDevice9* device,
                          ID3DXMesh** out) {
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    if (out) *out = nullptr;
    if (FAILED(D3DXDeclaratorFromFVF(fvf, decl))) return D3DERR_INVALIDCALL;
    return Mesh::Create(faces, vertices, options, decl, fvf, device, out);
}

// The FVF is looked up so that GetFVF and DrawSubset can use it; 0 is no error here and means that
// the declaration is used instead.
HRESULT D3DXCreateMesh(DWORD faces, DWORD vertices, DWORD options, const D3DVERTEXELEMENT9* declaration,
                       IDirect3DDevice9* device, ID3DXMesh** out) {
    if (out) *out = nullptr;
    if (!declaration) return D3DERR_INVALIDCALL;
    DWORD fvf = 0;
    if (FAILED(D3DXFVFFromDeclarator(declaration, &fvf))) fvf = 0;
    return Mesh::Create(faces, vertices, options, declaration, fvf, device, out);
}

namespace {

// Reads index i of a locked index buffer.
uint32_t IndexAt(const void* ib, bool wide, size_t i) {
    if (wide) return static_cast<const uint32_t*>(ib)[i];
    return static_cast<const uint16_t*>(ib)[i];
}

}  // namespace

// Adds up the face normals at each vertex and normalises the sums. The cross product of two edges
// has twice the area of the triangle as its length, so large faces count for more. Vertices are
// joined by index only: two at the same position with different indices get separate normals,
// which keeps hard edges. A vertex that no counted face uses gets a zero normal. Position and
// normal must both be FLOAT3.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD*) {
    if (!mesh) return D3DERR_INVALIDCALL;
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    mesh->GetDeclaration(decl);
    // pos and nrm point into this vector, so it has to stay unchanged to the end of the function.
    std::vector<D3DVERTEXELEMENT9> d = CopyDecl(decl);
    const D3DVERTEXELEMENT9* pos = FindElement(d, D3DDECLUSAGE_POSITION, 0);
    const D3DVERTEXELEMENT9* nrm = FindElement(d, D3DDECLUSAGE_NORMAL, 0);
    if (!pos || !nrm || pos->Type != D3DDECLTYPE_FLOAT3 || nrm->Type != D3DDECLTYPE_FLOAT3)
        return D3DERR_INVALIDCALL;
    DWORD stride = mesh->GetNumBytesPerVertex(), nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    uint8_t* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb)))) return D3DERR_INVALIDCALL;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DXVECTOR3> sum(nv, D3DXVECTOR3(0, 0, 0));
    auto P = [&](uint32_t v) {
        D3DXVECTOR3 p;
        // Copied as bytes because an element may start at an offset that does not suit a float.
        std::memcpy(&p.x, vb + size_t(v) * stride + pos->Offset, 12);
        return p;
    };
    for (DWORD f = 0; f < nf; ++f) {
        uint32_t a = IndexAt(ib, wide, f * 3), b = IndexAt(ib, wide, f * 3 + 1), c = IndexAt(ib, wide, f * 3 + 2);
        // A face with an index past the vertices is left out, as it would otherwise read and write
        // beyond the arrays.
        if (a >= nv || b >= nv || c >= nv) continue;
        // For (0,0,0), (1,0,0), (0,1,0) the edges are (1,0,0) and (0,1,0) and the cross product is
        // (0,0,1). Swapping two corners flips it, so the winding decides which side the normal
        // points to.
        D3DXVECTOR3 e1 = P(b) - P(a), e2 = P(c) - P(a), n;
        D3DXVec3Cross(&n, &e1, &e2);
        sum[a] += n;
        sum[b] += n;
        sum[c] += n;
    }
    for (DWORD v = 0; v < nv; ++v) {
        D3DXVECTOR3 n;
        D3DXVec3Normalize(&n, &sum[v]);
        std::memcpy(vb + size_t(v) * stride + nrm->Offset, &n.x, 12);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

namespace {

// Reads a FLOAT3 (or the first floats of a wider float element) of vertex v.
D3DXVECTOR3 ReadVec3(const uint8_t* vb, DWORD stride, const D3DVERTEXELEMENT9& e, uint32_t v) {
    D3DXVECTOR3 out;
    std::memcpy(&out.x, vb + size_t(v) * stride + e.Offset, 12);
    return out;
}

}  // namespace

// Computes a tangent and a binormal per vertex from positions and texture coordinates. The mesh
// must already have FLOAT3 tangent and binormal elements, for example after CloneMesh to such a
// layout, and its normals must be filled in with unit length, because the last pass projects
// against them.
HRESULT D3DXComputeTangent(ID3DXMesh* mesh, DWORD tex_stage, DWORD tangent_index, DWORD binorm_index, DWORD,
                           const DWORD*) {
    if (!mesh || tex_stage > 7 || tangent_index > 7 || binorm_index > 7) return D3DERR_INVALIDCALL;
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    mesh->GetDeclaration(decl);
    std::vector<D3DVERTEXELEMENT9> d = CopyDecl(decl);
    const D3DVERTEXELEMENT9* pos = FindElement(d, D3DDECLUSAGE_POSITION, 0);
    const D3DVERTEXELEMENT9* nrm = FindElement(d, D3DDECLUSAGE_NORMAL, 0);
    const D3DVERTEXELEMENT9* tex = FindElement(d, D3DDECLUSAGE_TEXCOORD, BYTE(tex_stage));
    const D3DVERTEXELEMENT9* tan = FindElement(d, D3DDECLUSAGE_TANGENT, BYTE(tangent_index));
    const D3DVERTEXELEMENT9* bin = FindElement(d, D3DDECLUSAGE_BINORMAL, BYTE(binorm_index));
    auto is3 = [](const D3DVERTEXELEMENT9* e) { return e && e->Type == D3DDECLTYPE_FLOAT3; };
    if (!is3(pos) || !is3(nrm) || !is3(tan) || !is3(bin) || !tex || tex->Type != D3DDECLTYPE_FLOAT2)
        return D3DERR_INVALIDCALL;
    DWORD stride = mesh->GetNumBytesPerVertex(), nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    uint8_t* vb = nullptr;
    void* ib = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb)))) return D3DERR_INVALIDCALL;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    std::vector<D3DXVECTOR3> tsum(nv, D3DXVECTOR3(0, 0, 0)), bsum(nv, D3DXVECTOR3(0, 0, 0));
    auto uv = [&](uint32_t v) {
        float t[2];
        std::memcpy(t, vb + size_t(v) * stride + tex->Offset, 8);
        return D3DXVECTOR2(t[0], t[1]);
    };
    for (DWORD f = 0; f < nf; ++f) {
        uint32_t i[3] = {IndexAt(ib, wide, f * 3), IndexAt(ib, wide, f * 3 + 1), IndexAt(ib, wide, f * 3 + 2)};
        if (i[0] >= nv || i[1] >= nv || i[2] >= nv) continue;
        D3DXVECTOR3 e1 = ReadVec3(vb, stride, *pos, i[1]) - ReadVec3(vb, stride, *pos, i[0]);
        D3DXVECTOR3 e2 = ReadVec3(vb, stride, *pos, i[2]) - ReadVec3(vb, stride, *pos, i[0]);
        D3DXVECTOR2 t0 = uv(i[0]), t1 = uv(i[1]), t2 = uv(i[2]);
        // The face solves e1 = du1 T + dv1 B and e2 = du2 T + dv2 B for T and B. With e1 =
        // (1,0,0), e2 = (0,1,0) and texture steps (2,0) and (0,1), det is 2, T is (0.5,0,0) and B
        // is (0,1,0): the texture runs twice as fast along x, so T is half as long.
        float du1 = t1.x - t0.x, dv1 = t1.y - t0.y, du2 = t2.x - t0.x, dv2 = t2.y - t0.y;
        float det = du1 * dv2 - du2 * dv1;
        if (det == 0) continue;  // no texture gradient on this face
        float r = 1.0f / det;
        D3DXVECTOR3 t = (e1 * dv2 - e2 * dv1) * r;
        D3DXVECTOR3 b = (e2 * du1 - e1 * du2) * r;
        for (uint32_t v : i) {
            // The sums are not normalised per face, so a face whose texture is stretched wide,
            // with a longer T, pulls harder on the shared vertices.
            tsum[v] += t;
            bsum[v] += b;
        }
    }
    for (DWORD v = 0; v < nv; ++v) {
        D3DXVECTOR3 n = ReadVec3(vb, stride, *nrm, v), t, b;
        // Takes away the part along the normal, so that the tangent lies in the surface. For n =
        // (0,0,1) and a sum of (3,0,4) the dot product is 4, leaving (3,0,0), which normalises to
        // (1,0,0). Tangent and binormal are each made perpendicular to n, but not to each other. A
        // vertex without contributions gets zeros.
        D3DXVECTOR3 tp = tsum[v] - n * D3DXVec3Dot(&n, &tsum[v]);
        D3DXVECTOR3 bp = bsum[v] - n * D3DXVec3Dot(&n, &bsum[v]);
        D3DXVec3Normalize(&t, &tp);
        D3DXVec3Normalize(&b, &bp);
        std::memcpy(vb + size_t(v) * stride + tan->Offset, &t.x, 12);
        std::memcpy(vb + size_t(v) * stride + bin->Offset, &b.x, 12);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}

// Tests the ray against the faces of one attribute and reports the nearest hit and the number of
// hits. Both sides of a triangle count, since the sign of the determinant is not tested. The hit
// point is p0 + u e1 + v e2, and the distance is in units of ray_dir's length. Without a hit,
// face_index, u, v and dist are left as they were, so look at *hit first.
HRESULT D3DXIntersectSubset(ID3DXMesh* mesh, DWORD attrib_id, const D3DXVECTOR3* ray_pos, const D3DXVECTOR3* ray_dir,
                            BOOL* hit, DWORD* face_index, float* u, float* v, float* dist, ID3DXBuffer** all_hits,
                            DWORD* count_of_hits) {
    if (all_hits) *all_hits = nullptr;
    if (!mesh || !ray_pos || !ray_dir || !hit) return D3DERR_INVALIDCALL;
    *hit = FALSE;
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    mesh->GetDeclaration(decl);
    std::vector<D3DVERTEXELEMENT9> d = CopyDecl(decl);
    const D3DVERTEXELEMENT9* pos = FindElement(d, D3DDECLUSAGE_POSITION, 0);
    if (!pos) return D3DERR_INVALIDCALL;
    DWORD stride = mesh->GetNumBytesPerVertex(), nv = mesh->GetNumVertices(), nf = mesh->GetNumFaces();
    bool wide = (mesh->GetOptions() & D3DXMESH_32BIT) != 0;
    uint8_t* vb = nullptr;
    void* ib = nullptr;
    DWORD* attributes = nullptr;
    if (FAILED(mesh->LockVertexBuffer(D3DLOCK_READONLY, reinterpret_cast<void**>(&vb)))) return D3DERR_INVALIDCALL;
    if (FAILED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &ib))) {
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    if (FAILED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes))) {
        mesh->UnlockIndexBuffer();
        mesh->UnlockVertexBuffer();
        return D3DERR_INVALIDCALL;
    }
    DWORD hits = 0, best_face = 0;
    float best_t = 0, best_u = 0, best_v = 0;
    for (DWORD f = 0; f < nf; ++f) {
        if (attributes[f] != attrib_id) continue;
        uint32_t i0 = IndexAt(ib, wide, f * 3), i1 = IndexAt(ib, wide, f * 3 + 1), i2 = IndexAt(ib, wide, f * 3 + 2);
        if (i0 >= nv || i1 >= nv || i2 >= nv) continue;
        // Moeller-Trumbore.
        D3DXVECTOR3 p0 = ReadVec3(vb, stride, *pos, i0);
        // Example: corners (0,0,0), (1,0,0), (0,1,0), ray from (0.25,0.25,-1) along (0,0,2). Then
        // pv = (-2,0,0), det = -2, u = 0.25, qv = (0,-1,-0.25), v = 0.25 and t = 0.5, which is one
        // unit of length because the direction is two long.
        D3DXVECTOR3 e1 = ReadVec3(vb, stride, *pos, i1) - p0, e2 = ReadVec3(vb, stride, *pos, i2) - p0;
        D3DXVECTOR3 pv, qv, tv = *ray_pos - p0;
        D3DXVec3Cross(&pv, ray_dir, &e2);
        float det = D3DXVec3Dot(&e1, &pv);
        // A determinant near zero means a ray parallel to the triangle or a triangle without area;
        // dividing by it would give meaningless numbers.
        if (std::fabs(det) < 1e-12f) continue;
        float inv = 1.0f / det;
        float fu = D3DXVec3Dot(&tv, &pv) * inv;
        if (fu < 0 || fu > 1) continue;
        D3DXVec3Cross(&qv, &tv, &e1);
        float fv = D3DXVec3Dot(ray_dir, &qv) * inv;
        if (fv < 0 || fu + fv > 1) continue;
        float t = D3DXVec3Dot(&e2, &qv) * inv;
        // A negative t lies behind the start of the ray.
        if (t < 0) continue;
        // The first hit is taken whatever its distance, since best_t has no value yet. The strict
        // comparison lets the lower face number win a tie.
        if (hits++ == 0 || t < best_t) best_t = t, best_u = fu, best_v = fv, best_face = f;
    }
    mesh->UnlockAttributeBuffer();
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    *hit = hits ? TRUE : FALSE;
    if (hits) {
        if (face_index) *face_index = best_face;
        if (u) *u = best_u;
        if (v) *v = best_v;
        if (dist) *dist = best_t;
    }
    if (count_of_hits) *count_of_hits = hits;
    return D3D_OK;
}

// ---------------------------------------------------------------- skin information

namespace {

// Holds for each bone its name, offset matrix and weighted vertices, and skins vertices on the
// CPU. Influences are stored per bone as the files give them, while skinning needs them per
// vertex, so InfluenceTable turns them round on first use and SetBoneInfluence makes the table
// stale.
class SkinInfo final : public ComObject<ID3DXSkinInfo> {
public:
    struct Bone {
        std::string name;
        D3DXMATRIX offset;
        // Parallel to weights: entry i of both arrays describes one influence.
        std::vector<DWORD> vertices;
        std::vector<float> weights;
    };

    SkinInfo(DWORD vertices, std::vector<D3DVERTEXELEMENT9> decl, DWORD fvf, DWORD bones)
        : vertices_(vertices), decl_(std::move(decl)), fvf_(fvf), bones_(bones) {
        // A default D3DXMATRIX is all zeros, which would collapse a bone whose offset is not set,
        // so the offsets start as the identity.
        for (auto& b : bones_) D3DXMatrixIdentity(&b.offset);
    }

    DWORD GetNumBones() override { return DWORD(bones_.size()); }
    // The pointer goes into the stored name and stops being valid once SetBoneName changes it. A
    // bone out of range gives null.
    const char* GetBoneName(DWORD bone) override {
        return bone < bones_.size() ? bones_[bone].name.c_str() : nullptr;
    }
    const D3DXMATRIX* GetBoneOffsetMatrix(DWORD bone) override {
        return bone < bones_.size() ? &bones_[bone].offset : nullptr;
    }
    DWORD GetNumBoneInfluences(DWORD bone) override {
        return bone < bones_.size() ? DWORD(bones_[bone].vertices.size()) : 0;
    }
    // Both arrays must have room for GetNumBoneInfluences(bone) entries, as no capacity is passed
    // in.
    HRESULT GetBoneInfluence(DWORD bone, DWORD* vertices, float* weights) override {
        if (bone >= bones_.size() || !vertices || !weights) return D3DERR_INVALIDCALL;
        std::copy(bones_[bone].vertices.begin(), bones_[bone].vertices.end(), vertices);
        std::copy(bones_[bone].weights.begin(), bones_[bone].weights.end(), weights);
        return D3D_OK;
    }
    // Replaces the bone's influences as a whole; a count of 0 clears them and may come with null
    // arrays. The vertex numbers are all checked before anything is stored, so a refused call
    // leaves the bone as it was.
    HRESULT SetBoneInfluence(DWORD bone, DWORD count, const DWORD* vertices, const float* weights) override {
        if (bone >= bones_.size() || (count && (!vertices || !weights))) return D3DERR_INVALIDCALL;
        for (DWORD i = 0; i < count; ++i)
            if (vertices[i] >= vertices_) return D3DERR_INVALIDCALL;
        bones_[bone].vertices.assign(vertices, vertices + count);
        bones_[bone].weights.assign(weights, weights + count);
        Changed();
        return D3D_OK;
    }
    HRESULT SetBoneName(DWORD bone, const char* name) override {
        if (bone >= bones_.size() || !name) return D3DERR_INVALIDCALL;
        bones_[bone].name = name;
        return D3D_OK;
    }
    HRESULT SetBoneOffsetMatrix(DWORD bone, const D3DXMATRIX* matrix) override {
        if (bone >= bones_.size() || !matrix) return D3DERR_INVALIDCALL;
        bones_[bone].offset = *matrix;
        return D3D_OK;
    }
    DWORD GetFVF() override { return fvf_; }
    // Changes the layout only. The influence table depends on vertex numbers and weights, so it
    // stays valid.
    HRESULT SetFVF(DWORD fvf) override {
        D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
        if (FAILED(D3DXDeclaratorFromFVF(fvf, decl))) return D3DERR_INVALIDCALL;
        decl_ = CopyDecl(decl);
        fvf_ = fvf;
        return D3D_OK;
    }
    HRESULT GetDeclaration(D3DVERTEXELEMENT9 declaration[MAXD3DDECLLENGTH]) override {
        if (!declaration) return D3DERR_INVALIDCALL;
        std::copy(decl_.begin(), decl_.end(), declaration);
        return D3D_OK;
    }
    HRESULT SetDeclaration(const D3DVERTEXELEMENT9* declaration) override {
        if (!declaration) return D3DERR_INVALIDCALL;
        decl_ = CopyDecl(declaration);
        if (FAILED(D3DXFVFFromDeclarator(declaration, &fvf_))) fvf_ = 0;
        return D3D_OK;
    }
    // The copy starts with no bones and then takes the whole list. The influence table is not
    // copied and is built when the copy is first used.
    HRESULT Clone(ID3DXSkinInfo** out) override {
        if (!out) return D3DERR_INVALIDCALL;
        auto* s = new SkinInfo(vertices_, decl_, fvf_, 0);
        s->bones_ = bones_;
        *out = s;
        return D3D_OK;
    }
    // Skins from src to dst, both with vertices_ vertices in this object's layout. `bones` needs
    // one matrix for each bone, with the bone's offset already multiplied in, because the stored
    // offsets are not applied here. Normals are turned by the upper 3x3 of the same matrices; the
    // second matrix argument is not read.
    HRESULT UpdateSkinnedMesh(const D3DXMATRIX* bones, const D3DXMATRIX*, const void* src, void* dst) override {
        if (!bones || !src || !dst) return D3DERR_INVALIDCALL;
        const D3DVERTEXELEMENT9* pos = FindElement(decl_, D3DDECLUSAGE_POSITION, 0);
        const D3DVERTEXELEMENT9* nrm = FindElement(decl_, D3DDECLUSAGE_NORMAL, 0);
        if (!pos || pos->Type != D3DDECLTYPE_FLOAT3) return D3DERR_INVALIDCALL;
        if (nrm && nrm->Type != D3DDECLTYPE_FLOAT3) nrm = nullptr;
        UINT stride = D3DXGetDeclVertexSize(decl_.data(), 0);
        auto* s = static_cast<const uint8_t*>(src);
        auto* d = static_cast<uint8_t*>(dst);
        // The full copy carries over texture coordinates, colours and vertices without influences.
        // src and dst may be the same buffer, as each vertex is read before it is written, but
        // they must not overlap partly.
        if (s != d) std::memcpy(d, s, size_t(vertices_) * stride);
        const std::vector<Influences>& table = InfluenceTable();
        for (DWORD v = 0; v < vertices_; ++v) {
            const Influences& in = table[v];
            if (in.count == 0) continue;
            D3DXVECTOR3 sp, p(0, 0, 0), sn, n(0, 0, 0);
            std::memcpy(&sp.x, s + size_t(v) * stride + pos->Offset, 12);
            if (nrm) std::memcpy(&sn.x, s + size_t(v) * stride + nrm->Offset, 12);
            for (int i = 0; i < in.count; ++i) {
                const D3DXMATRIX& m = bones[in.bone[i]];
                float w = in.weight[i];
                // Row vector times matrix, weighted and summed, with the translation from the
                // fourth row. Weights 0.75 and 0.25 on bones that move x by 4 and by 0 take x = 1
                // to 0.75 * 5 + 0.25 * 1 = 4.
                p.x += w * (sp.x * m._11 + sp.y * m._21 + sp.z * m._31 + m._41);
                p.y += w * (sp.x * m._12 + sp.y * m._22 + sp.z * m._32 + m._42);
                p.z += w * (sp.x * m._13 + sp.y * m._23 + sp.z * m._33 + m._43);
                if (nrm) {
                    // No translation here, since a normal is a direction.
                    n.x += w * (sn.x * m._11 + sn.y * m._21 + sn.z * m._31);
                    n.y += w * (sn.x * m._12 + sn.y * m._22 + sn.z * m._32);
                    n.z += w * (sn.x * m._13 + sn.y * m._23 + sn.z * m._33);
                }
            }
            std::memcpy(d + size_t(v) * stride + pos->Offset, &p.x, 12);
            if (nrm) {
                D3DXVECTOR3 nn;
                // Blending rotations shortens the normal, and a scale in the matrix changes its
                // length, so it is brought back to unit length.
                D3DXVec3Normalize(&nn, &n);
                std::memcpy(d + size_t(v) * stride + nrm->Offset, &nn.x, 12);
            }
        }
        return D3D_OK;
    }

private:
    // The bones that move one vertex: the four heaviest, scaled to keep the
    // vertex's total weight.
    struct Influences {
        int count = 0;
        DWORD bone[4] = {0, 0, 0, 0};
        float weight[4] = {0, 0, 0, 0};
    };

    // Built once after the influences change; skinning from several threads
    // (distinct meshes sharing nothing, or one skin read by many) only reads it.
    const std::vector<Influences>& InfluenceTable() {
        // The lock covers the building and the ready flag. The caller reads the returned table
        // after the lock is gone, so SetBoneInfluence must not run while another thread is
        // skinning with the same object.
        std::lock_guard<std::mutex> g(table_lock_);
        if (table_ready_) return table_;
        table_.assign(vertices_, Influences{});
        std::vector<float> total(vertices_, 0.0f);
        for (size_t b = 0; b < bones_.size(); ++b) {
            const Bone& bone = bones_[b];
            for (size_t i = 0; i < bone.vertices.size(); ++i) {
                DWORD v = bone.vertices[i];
                float w = bone.weights[i];
                // A zero weight would use up one of the four places without moving the vertex.
                if (v >= vertices_ || w == 0) continue;
                total[v] += w;
                Influences& in = table_[v];
                // The places are kept sorted with the heaviest first, so place 3 is the one to
                // beat. Weights 0.1, 0.4, 0.2, 0.05 fill the places as 0.4, 0.2, 0.1, 0.05; a
                // fifth weight of 0.25 replaces 0.05 and moves up to give 0.4, 0.25, 0.2, 0.1. An
                // equal weight does not replace, so the lower bone number stays.
                int at;
                if (in.count < 4) at = in.count++;
                else if (w > in.weight[3]) at = 3;
                else continue;
                in.bone[at] = DWORD(b);
                in.weight[at] = w;
                for (int k = at; k > 0 && in.weight[k] > in.weight[k - 1]; --k) {
                    std::swap(in.weight[k], in.weight[k - 1]);
                    std::swap(in.bone[k], in.bone[k - 1]);
                }
            }
        }
        for (DWORD v = 0; v < vertices_; ++v) {
            Influences& in = table_[v];
            float kept = 0;
            for (int i = 0; i < in.count; ++i) kept += in.weight[i];
            // In that example 0.95 of 1.0 was kept, so the four weights are multiplied by 1.0 /
            // 0.95. Without this the vertex would be drawn towards the origin by the lost share.
            // The test for kept > 0 prevents a division by zero.
            if (kept > 0 && kept != total[v])
                for (int i = 0; i < in.count; ++i) in.weight[i] *= total[v] / kept;
        }
        table_ready_ = true;
        return table_;
    }
    // Takes the same lock as the table build, so the flag cannot change in the middle of it. Code
    // that changes bones_' vertices or weights has to call this.
    void Changed() {
        std::lock_guard<std::mutex> g(table_lock_);
        table_ready_ = false;
    }

    DWORD vertices_;
    std::vector<D3DVERTEXELEMENT9> decl_;
    DWORD fvf_;
    std::vector<Bone> bones_;
    std::mutex table_lock_;
    bool table_ready_ = false;
    std::vector<Influences> table_;
};

}  // namespace

// The bones start without names or influences and with identity offsets.
HRESULT D3DXCreateSkinInfoFVF(DWORD vertices, DWORD fvf, DWORD bones, ID3DXSkinInfo** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    D3DVERTEXELEMENT9 decl[MAXD3DDECLLENGTH];
    if (FAILED(D3DXDeclaratorFromFVF(fvf, decl))) return D3DERR_INVALIDCALL;
    *out = new SkinInfo(vertices, CopyDecl(decl), fvf, bones);
    return D3D_OK;
}

// ---------------------------------------------------------------- file API

const char D3DRM_XTEMPLATES[] = "";  // the standard templates are built into every reader
const UINT D3DRM_XTEMPLATE_BYTES = 0;

const GUID TID_D3DRMMesh{0x3D82AB44, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
const GUID TID_D3DRMFrame{0x3D82AB46, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
const GUID TID_D3DRMMaterial{0x3D82AB4D, 0x62DA, 0x11CF, {0xAB, 0x39, 0x00, 0x20, 0xAF, 0x71, 0xE4, 0x33}};
const GUID TID_D3DRMMeshMaterialList{0xF6F23F42, 0x7686, 0x11CF, {0x8F, 0x52, 0x00, 0x40, 0x33, 0x35, 0x94, 0xA3}};

namespace {

// Declared ahead because FileData and FileEnum share these helpers, while ChildOf itself needs the
// finished FileData class.
HRESULT CountOf(const std::vector<xfile::ObjectPtr>& list, SIZE_T* count);
HRESULT ChildOf(const std::vector<xfile::ObjectPtr>& list, SIZE_T index, ID3DXFileData** child);

// A view of one parsed object. Type, name and id come from the object itself, while data and
// children go through Resolved(), so a reference shows its own name but the contents of its
// target.
class FileData final : public ComObject<ID3DXFileData> {
public:
    explicit FileData(xfile::ObjectPtr o) : o_(std::move(o)) {}
    HRESULT GetType(GUID* type) override {
        if (!type) return D3DERR_INVALIDCALL;
        *type = o_->type_guid;
        return D3D_OK;
    }
    // Call it with a null name to get the size, which includes the closing zero: "Body" needs 5. A
    // buffer that is too small fails without reporting the size needed.
    HRESULT GetName(char* name, SIZE_T* size) override {
        if (!size) return D3DERR_INVALIDCALL;
        SIZE_T need = o_->name.size() + 1;
        if (!name) {
            *size = need;
            return D3D_OK;
        }
        if (*size < need) return D3DERR_INVALIDCALL;
        std::memcpy(name, o_->name.c_str(), need);
        *size = need;
        return D3D_OK;
    }
    HRESULT GetId(GUID* id) override {
        if (!id) return D3DERR_INVALIDCALL;
        *id = o_->id;
        return D3D_OK;
    }
    // Hands out the stored record itself, not a copy, which is why Unlock has nothing to do.
    HRESULT Lock(SIZE_T* size, const void** data) override {
        if (!size || !data) return D3DERR_INVALIDCALL;
        *size = o_->Resolved().data.size();
        *data = o_->Resolved().data.data();
        return D3D_OK;
    }
    HRESULT Unlock() override { return D3D_OK; }
    HRESULT GetChildren(SIZE_T* count) override { return CountOf(o_->Resolved().children, count); }
    HRESULT GetChild(SIZE_T index, ID3DXFileData** child) override { return ChildOf(o_->Resolved().children, index, child); }
    BOOL IsReference() override { return o_->reference ? TRUE : FALSE; }

private:
    xfile::ObjectPtr o_;
};

class FileEnum final : public ComObject<ID3DXFileEnumObject> {
public:
    explicit FileEnum(xfile::Document doc) : doc_(std::move(doc)) {}
    HRESULT GetChildren(SIZE_T* count) override { return CountOf(doc_.objects, count); }
    HRESULT GetChild(SIZE_T index, ID3DXFileData** child) override { return ChildOf(doc_.objects, index, child); }

private:
    xfile::Document doc_;
};

HRESULT CountOf(const std::vector<xfile::ObjectPtr>& list, SIZE_T* count) {
    if (!count) return D3DERR_INVALIDCALL;
    *count = list.size();
    return D3D_OK;
}

// Makes a new wrapper on each call, so the caller owns a reference and two calls for one index
// give different objects.
HRESULT ChildOf(const std::vector<xfile::ObjectPtr>& list, SIZE_T index, ID3DXFileData** child) {
    if (!child || index >= list.size()) return D3DERR_INVALIDCALL;
    *child = new FileData(list[index]);
    return D3D_OK;
}

// Text of the latest load failure on this thread. Being per thread, loads running side by side do
// not mix up their messages.
thread_local std::string t_last_error;

// Keeps the templates registered on it in registry_ and gives them to the parser, so
// RegisterTemplates has to come before CreateEnumObject for data that needs those templates.
class File final : public ComObject<ID3DXFile> {
public:
    HRESULT RegisterTemplates(const void* data, SIZE_T size) override {
        if (!data && size) return D3DERR_INVALIDCALL;
        if (size == 0) return D3D_OK;
        return registry_.Register(data, size, &t_last_error) ? D3D_OK : D3DXERR_INVALIDDATA;
    }
    // Only memory sources are supported; `source` must then point to a D3DXF_FILELOADMEMORY.
    HRESULT CreateEnumObject(const void* source, DWORD load_type, ID3DXFileEnumObject** out) override {
        if (!out || !source || load_type != D3DXF_FILELOAD_FROMMEMORY) return D3DERR_INVALIDCALL;
        *out = nullptr;
        const auto* mem = static_cast<const D3DXF_FILELOADMEMORY*>(source);
        xfile::Document doc;
        if (!xfile::Parse(mem->lpMemory, mem->dSize, registry_, &doc, &t_last_error)) return D3DXERR_INVALIDDATA;
        *out = new FileEnum(std::move(doc));
        return D3D_OK;
    }

private:
    xfile::Registry registry_;
};

}  // namespace

HRESULT D3DXFileCreate(ID3DXFile** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = new File;
    return D3D_OK;
}

// The pointer belongs to the calling thread's string and may go stale at that thread's next load,
// so copy the text to keep it.
const char* D3DXLastLoadError() { return t_last_error.c_str(); }

// ---------------------------------------------------------------- hierarchy loading

namespace {

// Lets std::unique_ptr hold a COM reference, so that the early returns in LoadMesh give it back.
struct Released {
    template <class T>
    void operator()(T* p) const {
        if (p) p->Release();
    }
};

// Children with these types are kept from the user's LoadMeshChildData. The list is wider than
// what LoadMesh reads: VertexDuplicationIndices and FVFData, for instance, are neither used nor
// passed on.
bool IsMeshStandardChild(const std::string& type) {
    static const char* const kTypes[] = {"MeshNormals",    "MeshTextureCoords", "MeshMaterialList",
                                         "MeshVertexColors", "XSkinMeshHeader", "SkinWeights",
                                         "VertexDuplicationIndices", "MeshFaceWraps", "FVFData", "DeclData"};
    for (const char* t : kTypes)
        if (type == t) return true;
    return false;
}

// Compares the type of the child as listed but returns the object it resolves to. Further children
// of the same type are ignored.
const xfile::Object* FirstChild(const xfile::Object& o, const char* type) {
    for (const auto& c : o.children)
        if (c->type == type) return &c->Resolved();
    return nullptr;
}

// A Mesh or MeshNormals record: DWORD n, n vectors, DWORD m, m faces of
// indices into the vectors. False when it is short or an index is out of range.
bool ReadPointsAndFaces(xfile::RecordReader& r, std::vector<D3DXVECTOR3>* points,
                        std::vector<std::vector<uint32_t>>* faces) {
    uint32_t np = 0, nf = 0;
    // The count is compared with the bytes left before the array is sized, so a false count cannot
    // ask for a huge allocation. One triangle takes 4 + 36 + 4 + 4 + 12 = 60 bytes: point count,
    // three points, face count, corner count, three indices.
    if (!r.Dword(&np) || np > r.left() / 12) return false;
    points->resize(np);
    for (auto& p : *points) r.Floats(&p.x, 3);
    if (!r.Dword(&nf) || nf > r.left() / 4) return false;
    faces->resize(nf);
    for (auto& face : *faces) {
        uint32_t n = 0;
        if (!r.Dword(&n) || n > r.left() / 4) return false;
        face.resize(n);
        for (auto& i : face) {
            r.Dword(&i);
            if (i >= np) return false;
        }
    }
    return true;
}

// Builds frames and mesh containers for one file through the caller's allocator. It keeps plain
// pointers and takes no references, so the device and callbacks must outlive it. record_bytes_
// adds up over its life, so use a new loader for each file.
class HierarchyLoader {
public:
    HierarchyLoader(DWORD options, IDirect3DDevice9* device, ID3DXAllocateHierarchy* alloc, ID3DXLoadUserData* user)
        : options_(options), device_(device), alloc_(alloc), user_(user) {}

    HRESULT LoadFrame(const xfile::ObjectPtr& obj, D3DXFRAME** out) {
        *out = nullptr;
        D3DXFRAME* frame = nullptr;
        // A nameless frame is passed as a null name, which D3DXFrameFind can look for in turn.
        HRESULT hr = alloc_->CreateFrame(obj->name.empty() ? nullptr : obj->name.c_str(), &frame);
        if (FAILED(hr)) return hr;
        if (!frame) return E_OUTOFMEMORY;
        *out = frame;
        // next_child and next_mesh point at the link to fill next, which keeps children and meshes
        // in file order. Links are not cleared here, so the allocator must hand out frames and
        // containers with null links.
        D3DXFRAME** next_child = &frame->pFrameFirstChild;
        D3DXMESHCONTAINER** next_mesh = &frame->pMeshContainer;
        for (const auto& c : obj->children) {
            if (c->type == "FrameTransformMatrix") {
                xfile::RecordReader r(c->Resolved().data);
                float m[16];
                if (!r.Floats(m, 16)) return D3DXERR_INVALIDDATA;
                std::memcpy(&frame->TransformationMatrix.m[0][0], m, sizeof m);
            } else if (c->type == "Frame") {
                // Only frames nested directly are built; a reference to a frame is passed over.
                if (c->reference) continue;
                D3DXFRAME* child = nullptr;
                hr = LoadFrame(c, &child);
                // The child is linked before its result is checked, because LoadFrame sets its
                // output even when it fails later on. The half-built branch then hangs in the
                // tree, where D3DXFrameDestroy finds it.
                if (child) {
                    *next_child = child;
                    next_child = &child->pFrameSibling;
                }
                if (FAILED(hr)) return hr;
            } else if (c->type == "Mesh") {
                D3DXMESHCONTAINER* mc = nullptr;
                hr = LoadMesh(c->Resolved(), &mc);
                if (FAILED(hr)) return hr;
                if (mc) {
                    *next_mesh = mc;
                    while (*next_mesh) next_mesh = &(*next_mesh)->pNextMeshContainer;
                }
            } else if (user_) {
                // The wrapper is released straight after the call, so a callback that wants to
                // keep it must add a reference.
                FileData* fd = new FileData(c);
                hr = user_->LoadFrameChildData(frame, fd);
                fd->Release();
                if (FAILED(hr)) return hr;
            }
        }
        return D3D_OK;
    }

    // A mesh object into a container made by the allocator; none for a mesh without triangles.
    HRESULT LoadMesh(const xfile::Object& obj, D3DXMESHCONTAINER** out) {
        *out = nullptr;
        // Every reference to a mesh builds its own container: the records
        // built for one file have a cap, so a mesh referenced thousands of
        // times cannot multiply into gigabytes.
        record_bytes_ += obj.data.size() + 64;
        // The 64 bytes added per mesh make tiny records count as well. A record of 1 MiB can be
        // built 63 times; the 64th brings the sum to 67112960, above the cap of 67108864.
        if (record_bytes_ > kMaxMeshRecordBytes) return D3DXERR_INVALIDDATA;
        xfile::RecordReader r(obj.data);
        std::vector<D3DXVECTOR3> positions;
        std::vector<std::vector<uint32_t>> polygons;
        if (!ReadPointsAndFaces(r, &positions, &polygons)) return D3DXERR_INVALIDDATA;
        const uint32_t nv = uint32_t(positions.size()), nf = uint32_t(polygons.size());

        // Optional per-corner normals, per-vertex texture coordinates and colours.
        std::vector<D3DXVECTOR3> normals;
        std::vector<std::vector<uint32_t>> normal_faces;
        if (const xfile::Object* mn = FirstChild(obj, "MeshNormals")) {
            xfile::RecordReader n(mn->data);
            if (!ReadPointsAndFaces(n, &normals, &normal_faces)) return D3DXERR_INVALIDDATA;
            const uint32_t count = uint32_t(normals.size()), nfn = uint32_t(normal_faces.size());
            // MeshNormals has its own face list, with indices into the normals. It can be used
            // corner by corner only if it has the same number of faces, each with the same number
            // of corners, as the mesh; otherwise normal_faces[f][k] would read out of range.
            bool matches = nfn == nf;
            for (uint32_t f = 0; matches && f < nf; ++f) matches = normal_faces[f].size() == polygons[f].size();
            if (!matches) {  // normals that do not follow the faces are taken per vertex, when they can be
                normal_faces.clear();
                if (count != nv) normals.clear();
            }
        }
        std::vector<float> uvs;
        if (const xfile::Object* mt = FirstChild(obj, "MeshTextureCoords")) {
            xfile::RecordReader t(mt->data);
            uint32_t count = 0;
            if (!t.Dword(&count) || count > t.left() / 8) return D3DXERR_INVALIDDATA;
            // Coordinates that do not match the vertex count are dropped and the mesh loads
            // without them, while a record too short for its own count is an error.
            if (count == nv) {
                uvs.resize(size_t(count) * 2);
                t.Floats(uvs.data(), uvs.size());
            }
        }
        if (const xfile::Object* dd = FirstChild(obj, "DeclData")) {
            // Per-vertex elements some exporters write instead of MeshNormals and MeshTextureCoords.
            xfile::RecordReader d(dd->data);
            uint32_t ne = 0, nd = 0;
            // An element is four DWORDs, hence 16 bytes: type, method, usage and index. The method
            // has to be read to reach the next field, but is not used.
            if (!d.Dword(&ne) || ne > d.left() / 16) return D3DXERR_INVALIDDATA;
            struct El {
                uint32_t type, usage, index, offset;
            };
            std::vector<El> els(ne);
            uint32_t stride = 0;  // in bytes
            for (auto& e : els) {
                uint32_t method = 0;
                d.Dword(&e.type);
                d.Dword(&method);
                d.Dword(&e.usage);
                d.Dword(&e.index);
                // Keeps the type inside the range DeclTypeSize knows, as an unknown one would give
                // size 0 and shift the offsets after it.
                if (e.type > D3DDECLTYPE_FLOAT16_4) return D3DXERR_INVALIDDATA;
                e.offset = stride;
                stride += DeclTypeSize(BYTE(e.type));
            }
            if (!d.Dword(&nd) || nd > d.left() / 4) return D3DXERR_INVALIDDATA;
            // nd counts DWORDs: with a stride of 20 and 8 vertices it has to be 160 / 4 = 40.
            // Together with the check against the bytes left, this keeps the copies below inside
            // the record.
            if (stride % 4 || uint64_t(nd) * 4 != uint64_t(stride) * nv) return D3DXERR_INVALIDDATA;
            const uint8_t* base = dd->data.data() + d.pos();
            for (const El& e : els) {
                if (e.usage == D3DDECLUSAGE_NORMAL && e.index == 0 && e.type == D3DDECLTYPE_FLOAT3) {
                    // DeclData comes after the other two records and replaces what they gave. The
                    // normals are now one per vertex, so the corner list must go.
                    normals.resize(nv);
                    normal_faces.clear();
                    for (uint32_t v = 0; v < nv; ++v)
                        std::memcpy(&normals[v].x, base + size_t(v) * stride + e.offset, 12);
                } else if (e.usage == D3DDECLUSAGE_TEXCOORD && e.index == 0 && e.type == D3DDECLTYPE_FLOAT2) {
                    uvs.resize(size_t(nv) * 2);
                    for (uint32_t v = 0; v < nv; ++v)
                        std::memcpy(&uvs[size_t(v) * 2], base + size_t(v) * stride + e.offset, 8);
                }
            }
        }
        std::vector<D3DCOLOR> colors;
        if (const xfile::Object* mc = FirstChild(obj, "MeshVertexColors")) {
            xfile::RecordReader c(mc->data);
            uint32_t count = 0;
            if (!c.Dword(&count) || count > c.left() / 20) return D3DXERR_INVALIDDATA;
            // Vertices the record does not mention stay opaque white. An entry is an index and
            // four floats, which makes 20 bytes.
            colors.assign(nv, 0xFFFFFFFFu);
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t index = 0;
                float rgba[4];
                c.Dword(&index);
                c.Floats(rgba, 4);
                if (index >= nv) return D3DXERR_INVALIDDATA;
                // Adding 0.5 rounds to the nearest step: 0.5 becomes 128. The channels are stored
                // as ARGB, so red 1, green 0.5, blue 0, alpha 1 gives 0xFFFF8000.
                auto byte = [](float v) { return DWORD(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
                colors[index] = (byte(rgba[3]) << 24) | (byte(rgba[0]) << 16) | (byte(rgba[1]) << 8) | byte(rgba[2]);
            }
        }

        // Materials and the material of each face.
        std::vector<D3DXMATERIAL> materials;
        std::vector<std::string> texture_names;
        std::vector<uint32_t> face_material(nf, 0);
        if (const xfile::Object* ml = FirstChild(obj, "MeshMaterialList")) {
            xfile::RecordReader m(ml->data);
            uint32_t nm = 0, ni = 0;
            if (!m.Dword(&nm) || !m.Dword(&ni) || ni > m.left() / 4) return D3DXERR_INVALIDDATA;
            if (nm > 65536) return D3DXERR_INVALIDDATA;
            std::vector<uint32_t> indices(ni);
            for (auto& i : indices) m.Dword(&i);
            for (uint32_t f = 0; f < nf && ni; ++f) {
                // Five faces with the list 0, 1 get the materials 0, 1, 1, 1, 1. A number past the
                // materials falls back to 0, so face_material can index `materials`, which has at
                // least one entry.
                uint32_t i = indices[std::min(f, ni - 1)];  // a short list repeats its last entry
                face_material[f] = i < nm ? i : 0;
            }
            materials.resize(std::max<uint32_t>(nm, 1));
            texture_names.resize(materials.size());
            size_t k = 0;
            for (const auto& c : ml->children) {
                // The list may hold more Material children than it declared; the surplus is
                // ignored so that k stays inside both arrays.
                if (c->type != "Material" || k >= nm) continue;
                xfile::RecordReader mr(c->Resolved().data);
                D3DMATERIAL9& d = materials[k].MatD3D;
                // The record holds 11 floats in this order: diffuse RGBA, power, specular RGB,
                // emissive RGB. The alpha of the last two is not in the file and is set to 1.
                float face[4], power = 0, spec[3], emis[3];
                if (!mr.Floats(face, 4) || !mr.Float(&power) || !mr.Floats(spec, 3) || !mr.Floats(emis, 3))
                    return D3DXERR_INVALIDDATA;
                d.Diffuse = {face[0], face[1], face[2], face[3]};
                d.Power = power;
                d.Specular = {spec[0], spec[1], spec[2], 1.0f};
                d.Emissive = {emis[0], emis[1], emis[2], 1.0f};
                for (const auto& tf : c->children)
                    if (xfile::IsTextureFilename(*tf)) {
                        xfile::RecordReader tr(tf->Resolved().data);
                        tr.String(&texture_names[k]);
                        break;
                    }
                ++k;
            }
            // Declared materials without a record become plain white.
            for (; k < materials.size(); ++k) materials[k].MatD3D.Diffuse = {1, 1, 1, 1};
        } else {
            materials.resize(1);
            texture_names.resize(1);
            materials[0].MatD3D.Diffuse = {1, 1, 1, 1};
        }
        // The pointers are taken after the last name is stored, since changing a string can move
        // its characters. They are good only until this function returns, so the allocator has to
        // copy the names.
        for (size_t i = 0; i < materials.size(); ++i)
            materials[i].pTextureFilename = texture_names[i].empty() ? nullptr : texture_names[i].data();

        // Corners become vertices: one per distinct (position, normal) pair.
        struct Tri {
            uint32_t v[3];
            uint32_t attr;
        };
        std::vector<Tri> tris;
        std::vector<uint32_t> origin;       // vertex -> position index
        std::vector<uint32_t> normal_of;    // vertex -> normal index
        std::unordered_map<uint64_t, uint32_t> corner;
        // Returns the mesh vertex for corner k of face f, adding one the first time a pair turns
        // up. Position 3 used with normals 0 and 2 has two keys and becomes two vertices. Texture
        // coordinates and colours belong to the position, so they need no part in the key. Without
        // normals n is 0, and with one normal per vertex it equals p.
        auto vertex = [&](uint32_t f, size_t k) {
            uint32_t p = polygons[f][k];
            uint32_t n = normal_faces.empty() ? (normals.empty() ? 0 : p) : normal_faces[f][k];
            uint64_t key = (uint64_t(p) << 32) | n;
            auto [it, added] = corner.emplace(key, uint32_t(origin.size()));
            if (added) {
                origin.push_back(p);
                normal_of.push_back(n);
            }
            return it->second;
        };
        for (uint32_t f = 0; f < nf; ++f) {
            const auto& poly = polygons[f];
            // Splits a polygon into a fan around its first corner: 0 1 2 3 becomes (0,1,2) and
            // (0,2,3). This fits convex polygons. Writing k + 1 < size() instead of subtracting
            // from the size makes polygons of fewer than three corners give no triangles.
            for (size_t k = 1; k + 1 < poly.size(); ++k)
                tris.push_back({{vertex(f, 0), vertex(f, k), vertex(f, k + 1)}, face_material[f]});
        }
        // Has to come before the mesh is created, because Mesh::Create refuses zero faces. Callers
        // must expect success with a null container.
        if (tris.empty()) return D3D_OK;
        // Puts the faces of a material next to each other, so the attribute table needs one range
        // per material. The sort is stable to keep file order within a material. Everything below
        // numbers the triangles in this new order.
        std::stable_sort(tris.begin(), tris.end(), [](const Tri& a, const Tri& b) { return a.attr < b.attr; });

        DWORD fvf = D3DFVF_XYZ | (normals.empty() ? 0 : D3DFVF_NORMAL) | (colors.empty() ? 0 : D3DFVF_DIFFUSE) |
                    (uvs.empty() ? 0 : D3DFVF_TEX1);
        DWORD vcount = DWORD(origin.size());
        // Large meshes switch to 32-bit indices whatever the caller asked for. Code below has to
        // test `options`, not options_, to see the width in use.
        DWORD options = options_ | (vcount > 0xFFFF ? D3DXMESH_32BIT : 0);
        ID3DXMesh* raw = nullptr;
        HRESULT hr = D3DXCreateMeshFVF(DWORD(tris.size()), vcount, options, fvf, device_, &raw);
        if (FAILED(hr)) return hr;
        std::unique_ptr<ID3DXMesh, Released> mesh(raw);
        UINT stride = mesh->GetNumBytesPerVertex();
        uint8_t* vb = nullptr;
        mesh->LockVertexBuffer(0, reinterpret_cast<void**>(&vb));
        for (DWORD v = 0; v < vcount; ++v) {
            uint8_t* out_v = vb + size_t(v) * stride;
            std::memcpy(out_v, &positions[origin[v]].x, 12);
            // Steps through the optional parts in the order D3DXDeclaratorFromFVF lays them out.
            // With all of them the normal is at 12, the colour at 24, the coordinates at 28, and
            // the stride is 36.
            size_t at = 12;
            if (!normals.empty()) {
                std::memcpy(out_v + at, &normals[normal_of[v]].x, 12);
                at += 12;
            }
            if (!colors.empty()) {
                std::memcpy(out_v + at, &colors[origin[v]], 4);
                at += 4;
            }
            if (!uvs.empty()) std::memcpy(out_v + at, &uvs[size_t(origin[v]) * 2], 8);
        }
        mesh->UnlockVertexBuffer();
        void* ib = nullptr;
        mesh->LockIndexBuffer(0, &ib);
        bool wide = (options & D3DXMESH_32BIT) != 0;
        for (size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                if (wide) static_cast<uint32_t*>(ib)[t * 3 + k] = tris[t].v[k];
                else static_cast<uint16_t*>(ib)[t * 3 + k] = uint16_t(tris[t].v[k]);
            }
        mesh->UnlockIndexBuffer();
        DWORD* attr = nullptr;
        mesh->LockAttributeBuffer(0, &attr);
        std::vector<D3DXATTRIBUTERANGE> table;
        for (size_t t = 0; t < tris.size(); ++t) {
            attr[t] = tris[t].attr;
            if (table.empty() || table.back().AttribId != tris[t].attr)
                table.push_back({tris[t].attr, DWORD(t), 0, 0xFFFFFFFFu, 0});
            auto& r = table.back();
            ++r.FaceCount;
            for (uint32_t v : tris[t].v) {
                // Widens the range to take in v. The end is worked out before VertexStart moves,
                // because it depends on the old start. Vertices 5, 3, 9 give start 5 count 1, then
                // start 3 count 3, then start 3 count 7. 0xFFFFFFFF marks a range without vertices
                // so far.
                DWORD end = r.VertexStart == 0xFFFFFFFFu ? v + 1 : std::max(r.VertexStart + r.VertexCount, v + 1);
                r.VertexStart = std::min(r.VertexStart, DWORD(v));
                r.VertexCount = end - r.VertexStart;
            }
        }
        mesh->UnlockAttributeBuffer();
        mesh->SetAttributeTable(table.data(), DWORD(table.size()));

        // Adjacency through shared position edges.
        std::vector<DWORD> adjacency(tris.size() * 3, 0xFFFFFFFFu);
        std::unordered_map<uint64_t, uint32_t> edges;
        for (size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                // Edges are compared by position, not by mesh vertex, so triangles whose shared
                // corners were split by different normals still count as neighbours. The smaller
                // number goes first in the key, as the two triangles usually run along the edge in
                // opposite directions.
                uint32_t a = origin[tris[t].v[k]], b = origin[tris[t].v[(k + 1) % 3]];
                uint64_t key = (uint64_t(std::min(a, b)) << 32) | std::max(a, b);
                auto [it, added] = edges.emplace(key, uint32_t(t * 3 + k));
                // An entry holds the triangle and edge that first used the key as t * 3 + k. In
                // the fan (0,1,2), (0,2,3) the common edge is slot 2 and then slot 3, so
                // adjacency[3] = 2 / 3 = 0 and adjacency[2] = 1. A third triangle on the same edge
                // finds the slot taken and stays unconnected there.
                if (!added && it->second != 0xFFFFFFFFu && adjacency[it->second] == 0xFFFFFFFFu) {
                    adjacency[t * 3 + k] = it->second / 3;
                    adjacency[it->second] = DWORD(t);
                }
            }

        // Skin weights, moved onto the split vertices.
        std::unique_ptr<ID3DXSkinInfo, Released> skin;
        std::vector<const xfile::Object*> weights;
        // One SkinWeights child is one bone, and their order gives the bone numbers.
        for (const auto& c : obj.children)
            if (c->type == "SkinWeights") weights.push_back(&c->Resolved());
        if (!weights.empty()) {
            ID3DXSkinInfo* s = nullptr;
            if (FAILED(hr = D3DXCreateSkinInfoFVF(vcount, fvf, DWORD(weights.size()), &s))) return hr;
            skin.reset(s);
            // For each position of the file, the mesh vertices made from it. A position no
            // triangle uses has none, and its weights are dropped.
            std::vector<std::vector<uint32_t>> copies(nv);
            for (DWORD v = 0; v < vcount; ++v) copies[origin[v]].push_back(v);
            for (DWORD b = 0; b < weights.size(); ++b) {
                if (const std::string fault = xfile::SkinWeightsFault(*weights[b], nv); !fault.empty()) {
                    t_last_error = "mesh \"" + obj.name + "\": " + fault;
                    return D3DXERR_INVALIDDATA;
                }
                xfile::RecordReader w(weights[b]->data);
                std::string bone;
                uint32_t count = 0;
                // Eight bytes per influence: the record lists the vertex numbers first and then as
                // many weights, followed by the offset matrix.
                if (!w.String(&bone) || !w.Dword(&count) || count > w.left() / 8) return D3DXERR_INVALIDDATA;
                std::vector<uint32_t> idx(count);
                std::vector<float> wt(count);
                for (auto& i : idx) w.Dword(&i);
                w.Floats(wt.data(), count);
                D3DXMATRIX offset;
                if (!w.Floats(&offset.m[0][0], 16)) return D3DXERR_INVALIDDATA;
                std::vector<DWORD> verts;
                std::vector<float> vw;
                for (uint32_t i = 0; i < count; ++i) {
                    if (idx[i] >= nv) return D3DXERR_INVALIDDATA;
                    // Split vertices must move together or the surface would tear: if position 3
                    // became vertices 4 and 9, both get its full weight.
                    for (uint32_t v : copies[idx[i]]) {
                        verts.push_back(v);
                        vw.push_back(wt[i]);
                    }
                }
                skin->SetBoneName(b, bone.c_str());
                skin->SetBoneOffsetMatrix(b, &offset);
                skin->SetBoneInfluence(b, DWORD(verts.size()), verts.data(), vw.data());
            }
        }

        D3DXMESHDATA data;
        data.Type = D3DXMESHTYPE_MESH;
        data.pMesh = mesh.get();
        D3DXMESHCONTAINER* container = nullptr;
        // Mesh, skin, materials and adjacency belong to this function and are let go when it
        // returns. The allocator must add references to the objects and copy the arrays it wants
        // to keep.
        hr = alloc_->CreateMeshContainer(obj.name.empty() ? nullptr : obj.name.c_str(), &data, materials.data(),
                                         nullptr, DWORD(materials.size()), adjacency.data(), skin.get(), &container);
        if (FAILED(hr)) return hr;
        *out = container;
        if (container && user_) {
            for (const auto& c : obj.children) {
                // The user's loader sees just the children that are not part of the standard mesh
                // description.
                if (IsMeshStandardChild(c->type)) continue;
                FileData* fd = new FileData(c);
                hr = user_->LoadMeshChildData(container, fd);
                fd->Release();
                if (FAILED(hr)) return hr;
            }
        }
        return D3D_OK;
    }

private:
    static constexpr uint64_t kMaxMeshRecordBytes = uint64_t(64) << 20;
    DWORD options_;
    IDirect3DDevice9* device_;
    ID3DXAllocateHierarchy* alloc_;
    ID3DXLoadUserData* user_;
    uint64_t record_bytes_ = 0;  // mesh records built into containers so far
};

}  // namespace

// Parses the image, builds the top-level objects in file order into one chain of sibling frames,
// and then the animation. *root is set only when everything has succeeded; a failure frees the
// tree and leaves a message for D3DXLastLoadError.
HRESULT D3DXLoadMeshHierarchyFromXInMemory(const void* memory, DWORD size, DWORD options, IDirect3DDevice9* device,
                                           ID3DXAllocateHierarchy* alloc, ID3DXLoadUserData* user_data_loader,
                                           D3DXFRAME** root, ID3DXAnimationController** animation) {
    if (root) *root = nullptr;
    if (animation) *animation = nullptr;
    if (!memory || !size || !device || !alloc || !root) return D3DERR_INVALIDCALL;
    t_last_error.clear();
    // Made once and shared by later calls; templates registered on an ID3DXFile have no effect
    // here.
    static const xfile::Registry registry;
    xfile::Document doc;
    if (!xfile::Parse(memory, size, registry, &doc, &t_last_error)) return D3DXERR_INVALIDDATA;

    HierarchyLoader loader(options, device, alloc, user_data_loader);
    // `next` points at the link where the following frame goes, first the head of the chain and
    // then the pFrameSibling of the last frame.
    D3DXFRAME* first = nullptr;
    D3DXFRAME** next = &first;
    D3DXFRAME* loose = nullptr;  // holds meshes that sit outside any frame
    HRESULT hr = D3D_OK;
    for (const auto& obj : doc.objects) {
        if (obj->type == "Frame") {
            D3DXFRAME* f = nullptr;
            hr = loader.LoadFrame(obj, &f);
            if (f) {
                *next = f;
                next = &f->pFrameSibling;
            }
        } else if (obj->type == "Mesh") {
            // One nameless frame takes in the loose meshes. It is made at the first of them and
            // keeps that place among the siblings.
            if (!loose) {
                hr = alloc->CreateFrame(nullptr, &loose);
                if (SUCCEEDED(hr) && !loose) hr = E_OUTOFMEMORY;
                if (FAILED(hr)) break;
                *next = loose;
                next = &loose->pFrameSibling;
            }
            D3DXMESHCONTAINER* mc = nullptr;
            hr = loader.LoadMesh(*obj, &mc);
            // Linked before the result is looked at, so a container that was made before a failure
            // is freed with the tree.
            if (mc) {
                D3DXMESHCONTAINER** tail = &loose->pMeshContainer;
                while (*tail) tail = &(*tail)->pNextMeshContainer;
                *tail = mc;
            }
        } else if (obj->type == "AnimationSet" || obj->type == "AnimTicksPerSecond" || obj->type == "Header") {
            // Animation sets are read once the frames exist (below).
        } else if (user_data_loader) {
            FileData* fd = new FileData(obj);
            hr = user_data_loader->LoadTopLevelData(fd);
            fd->Release();
        }
        if (FAILED(hr)) break;
    }
    // Nothing that makes a frame was found. A file with just an empty mesh passes, since the loose
    // frame exists even without a container.
    if (SUCCEEDED(hr) && !first) hr = D3DXERR_LOADEDMESHASNODATA;
    if (FAILED(hr)) {
        // Keeps a message that was already written, since it names the cause more closely than
        // these two.
        if (t_last_error.empty()) t_last_error = hr == D3DXERR_INVALIDDATA ? "malformed mesh data" : "load failed";
        if (first) D3DXFrameDestroy(first, alloc);
        return hr;
    }
    if (animation) {
        hr = dxanim::BuildController(doc.objects, first, animation, &t_last_error);
        if (FAILED(hr)) {
            D3DXFrameDestroy(first, alloc);
            return hr;
        }
    }
    *root = first;
    return D3D_OK;
}

// Destroys root, its subtree and the siblings after it, so a frame must be unlinked first if its
// siblings are to stay.
HRESULT D3DXFrameDestroy(D3DXFRAME* root, ID3DXAllocateHierarchy* alloc) {
    if (!root || !alloc) return D3DERR_INVALIDCALL;
    // Iterative over siblings, recursive over children.
    while (root) {
        // The links are read before the allocator frees their owner; the same holds for the mesh
        // containers below.
        D3DXFRAME* sibling = root->pFrameSibling;
        if (root->pFrameFirstChild) D3DXFrameDestroy(root->pFrameFirstChild, alloc);
        D3DXMESHCONTAINER* mc = root->pMeshContainer;
        while (mc) {
            D3DXMESHCONTAINER* next = mc->pNextMeshContainer;
            alloc->DestroyMeshContainer(mc);
            mc = next;
        }
        alloc->DestroyFrame(root);
        root = sibling;
    }
    return D3D_OK;
}

// Searches a frame, then its children, then its next sibling: with A holding C and B beside A, the
// order is A, C, B, and the first match wins. Names are compared with case. A null name finds the
// first nameless frame. The siblings of `root` are searched as well.
D3DXFRAME* D3DXFrameFind(const D3DXFRAME* root, const char* name) {
    for (const D3DXFRAME* f = root; f; f = f->pFrameSibling) {
        if (f->Name && name && std::strcmp(f->Name, name) == 0) return const_cast<D3DXFRAME*>(f);
        if (!f->Name && !name) return const_cast<D3DXFRAME*>(f);
        if (D3DXFRAME* found = D3DXFrameFind(f->pFrameFirstChild, name)) return found;
    }
    return nullptr;
}

}  // namespace win
