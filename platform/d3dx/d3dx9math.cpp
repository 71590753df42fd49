/*
 * Vector, quaternion, matrix and plane maths on plain structs in system memory, with no state kept
 * between calls. Vectors are rows multiplied from the left, so in a product the left matrix acts
 * first and translation sits in the fourth row; the builders, the projection helpers and the
 * quaternion product follow that order. Projection helpers fold world, view and projection into
 * one matrix, transform with a divide by w, then map to the viewport; unprojection runs the same
 * path backwards through the inverse. Functions that would otherwise overwrite an input they still
 * need work in locals and store the result last, and other functions here rely on that when they
 * pass one object as both input and output.
 */
#include "platform/d3dx/d3dx9math.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace win {

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23, float m24,
                       float m31, float m32, float m33, float m34, float m41, float m42, float m43, float m44)
    : D3DMATRIX{} {
    _11 = m11; _12 = m12; _13 = m13; _14 = m14;
    _21 = m21; _22 = m22; _23 = m23; _24 = m24;
    _31 = m31; _32 = m32; _33 = m33; _34 = m34;
    _41 = m41; _42 = m42; _43 = m43; _44 = m44;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& o) const {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &o);
    return r;
}

// Passes this object as both the left factor and the output, which works because
// D3DXMatrixMultiply stores its result only after reading both factors.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& o) {
    D3DXMatrixMultiply(this, this, &o);
    return *this;
}

// The comparison is exact, with no tolerance: a rounding difference in one element makes the
// matrices unequal, and so does a NaN, even against itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& o) const {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (m[i][j] != o.m[i][j]) return false;
    return true;
}

// The packed colour holds alpha in the top byte, then red, green and blue. 0x80FF0000 becomes a =
// 128/255, about 0.502, with r = 1 and g = b = 0.
D3DXCOLOR::D3DXCOLOR(D3DCOLOR c)
    : r(float((c >> 16) & 0xFF) / 255.0f), g(float((c >> 8) & 0xFF) / 255.0f), b(float(c & 0xFF) / 255.0f),
      a(float(c >> 24) / 255.0f) {}

D3DXCOLOR::operator D3DCOLOR() const {
    auto ch = [](float v) -> DWORD {
        // Written as a negated test so that a NaN also ends as 0 and never reaches the integer
        // conversion.
        if (!(v > 0.0f)) return 0;
        if (v >= 1.0f) return 255;
        // Adding a half rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The clamps above
        // keep the result within one byte, so the shifts below cannot spill into a neighbouring
        // channel.
        return DWORD(v * 255.0f + 0.5f);
    };
    return (ch(a) << 24) | (ch(r) << 16) | (ch(g) << 8) | ch(b);
}

// ---- vectors

float D3DXVec3LengthSq(const D3DXVECTOR3* v) { return v->x * v->x + v->y * v->y + v->z * v->z; }
float D3DXVec3Length(const D3DXVECTOR3* v) { return std::sqrt(D3DXVec3LengthSq(v)); }
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) { return a->x * b->x + a->y * b->y + a->z * b->z; }

D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    D3DXVECTOR3 r(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x);
    *out = r;
    return out;
}

// A zero vector stays zero instead of being divided by its length, so callers can get a result
// that is not of unit length. The length is taken before the write, so out may be v.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    if (len == 0.0f) *out = D3DXVECTOR3(0, 0, 0);
    else *out = D3DXVECTOR3(v->x / len, v->y / len, v->z / len);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = D3DXVECTOR3(a->x + s * (b->x - a->x), a->y + s * (b->y - a->y), a->z + s * (b->z - a->z));
    return out;
}

// Each result component is the row vector times one column of the matrix. The local keeps v intact
// until the last component is computed, so out may be the same vector.
D3DXVECTOR4* D3DXVec4Transform(D3DXVECTOR4* out, const D3DXVECTOR4* v, const D3DMATRIX* m) {
    D3DXVECTOR4 r;
    r.x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + v->w * m->_41;
    r.y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + v->w * m->_42;
    r.z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + v->w * m->_43;
    r.w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + v->w * m->_44;
    *out = r;
    return out;
}

D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
    // With w = 1 the fourth matrix row is added in full, so translation applies to the point.
    D3DXVECTOR4 in(v->x, v->y, v->z, 1.0f);
    return D3DXVec4Transform(out, &in, m);
}

// Divides by the transformed w to bring a projected point back to three dimensions. For a matrix
// whose fourth column is 0, 0, 0, 1 the w stays 1 and the division changes nothing.
D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    *out = D3DXVECTOR3(r.x / r.w, r.y / r.w, r.z / r.w);
    return out;
}

namespace {

// Strides count bytes, not elements, so a position can be walked inside a larger vertex: with
// stride 32, element 3 starts at byte 96. The byte type follows the constness of T so that the
// cast doesn't drop const.
template <class T>
T* Step(T* p, UINT stride, UINT i) {
    using Byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;
    return reinterpret_cast<T*>(reinterpret_cast<Byte*>(p) + size_t(stride) * i);
}

// world x view x projection, null matrices left out.
D3DXMATRIX Combined(const D3DMATRIX* projection, const D3DMATRIX* view, const D3DMATRIX* world) {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    // World is multiplied in first because row vectors meet the leftmost matrix first. The running
    // product is both input and output of each multiplication.
    for (const D3DMATRIX* f : {world, view, projection})
        if (f) D3DXMatrixMultiply(&m, &m, f);
    return m;
}

}  // namespace

D3DXVECTOR3* D3DXVec3TransformCoordArray(D3DXVECTOR3* out, UINT out_stride, const D3DXVECTOR3* in, UINT in_stride,
                                         const D3DMATRIX* m, UINT n) {
    for (UINT i = 0; i < n; ++i) {
        // The copy is taken before the output is written, so an array can be transformed in place
        // with equal strides.
        D3DXVECTOR3 v = *Step(in, in_stride, i);
        D3DXVec3TransformCoord(Step(out, out_stride, i), &v, m);
    }
    return out;
}

// Same mapping as D3DXVec3Project, but the combined matrix is built once for the whole array. Here
// the viewport is required. Clip y points up and screen y down, hence 1 - c.y: in a viewport at 0,
// 0 of 640 x 480, the clip point (0, 1) lands on (320, 0).
D3DXVECTOR3* D3DXVec3ProjectArray(D3DXVECTOR3* out, UINT out_stride, const D3DXVECTOR3* in, UINT in_stride,
                                  const D3DVIEWPORT9* vp, const D3DMATRIX* projection, const D3DMATRIX* view,
                                  const D3DMATRIX* world, UINT n) {
    D3DXMATRIX m = Combined(projection, view, world);
    for (UINT i = 0; i < n; ++i) {
        D3DXVECTOR3 v = *Step(in, in_stride, i), c;
        D3DXVec3TransformCoord(&c, &v, &m);
        *Step(out, out_stride, i) = D3DXVECTOR3(float(vp->X) + (1.0f + c.x) * float(vp->Width) * 0.5f,
                                                float(vp->Y) + (1.0f - c.y) * float(vp->Height) * 0.5f,
                                                vp->MinZ + c.z * (vp->MaxZ - vp->MinZ));
    }
    return out;
}

D3DXVECTOR3* D3DXVec3UnprojectArray(D3DXVECTOR3* out, UINT out_stride, const D3DXVECTOR3* in, UINT in_stride,
                                    const D3DVIEWPORT9* vp, const D3DMATRIX* projection, const D3DMATRIX* view,
                                    const D3DMATRIX* world, UINT n) {
    D3DXMATRIX m = Combined(projection, view, world), inverse;
    // A combined matrix that cannot be inverted ends the call before any output element is
    // written.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m)) return nullptr;
    const float depth = vp->MaxZ - vp->MinZ;
    for (UINT i = 0; i < n; ++i) {
        D3DXVECTOR3 s = *Step(in, in_stride, i);
        // Undoes the viewport mapping: with X = 0 and Width = 640, s.x = 480 becomes 2 * 480 / 640
        // - 1 = 0.5. An axis whose extent is zero yields 0 instead of a division by zero.
        D3DXVECTOR3 c(vp->Width ? 2.0f * (s.x - float(vp->X)) / float(vp->Width) - 1.0f : 0.0f,
                      vp->Height ? 1.0f - 2.0f * (s.y - float(vp->Y)) / float(vp->Height) : 0.0f,
                      depth != 0.0f ? (s.z - vp->MinZ) / depth : 0.0f);
        D3DXVec3TransformCoord(Step(out, out_stride, i), &c, &inverse);
    }
    return out;
}

// The centre is the average of the points and the radius the distance to the farthest one, so the
// sphere encloses the points but need not be the smallest. For x values 0, 0 and 3 the centre is 1
// and the radius 2, while 1.5 around 1.5 would do. Repeated points pull the centre towards
// themselves.
HRESULT D3DXComputeBoundingSphere(const D3DXVECTOR3* first, DWORD count, DWORD stride, D3DXVECTOR3* centre,
                                  float* radius) {
    if (!first || !count || !centre || !radius) return D3DERR_INVALIDCALL;
    D3DXVECTOR3 sum(0, 0, 0);
    for (DWORD i = 0; i < count; ++i) sum += *Step(first, stride, i);
    D3DXVECTOR3 mid = sum / float(count);
    float largest = 0;
    for (DWORD i = 0; i < count; ++i) {
        D3DXVECTOR3 d = *Step(first, stride, i) - mid;
        largest = std::max(largest, D3DXVec3Length(&d));
    }
    *centre = mid;
    *radius = largest;
    return D3D_OK;
}

HRESULT D3DXComputeBoundingBox(const D3DXVECTOR3* first, DWORD count, DWORD stride, D3DXVECTOR3* minimum,
                               D3DXVECTOR3* maximum) {
    if (!first || !count || !minimum || !maximum) return D3DERR_INVALIDCALL;
    // Starting from the first point needs no artificial extremes and is why the loop begins at 1;
    // a single point gives a box of zero size.
    D3DXVECTOR3 low = *first, high = *first;
    for (DWORD i = 1; i < count; ++i) {
        const D3DXVECTOR3& p = *Step(first, stride, i);
        low = D3DXVECTOR3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = D3DXVECTOR3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    *minimum = low;
    *maximum = high;
    return D3D_OK;
}

// Tells only whether the ray meets the box, not where. The direction need not be of unit length,
// since its scale stretches the parameters on all three axes alike. As the range starts at 0, a
// box wholly behind the origin is missed and an origin inside the box is a hit.
BOOL D3DXBoxBoundProbe(const D3DXVECTOR3* minimum, const D3DXVECTOR3* maximum, const D3DXVECTOR3* ray_pos,
                       const D3DXVECTOR3* ray_dir) {
    if (!minimum || !maximum || !ray_pos || !ray_dir) return FALSE;
    // Slabs: the ray's parameter range inside each pair of planes, intersected.
    float low = 0, high = 3.4028235e38f;
    // The corners, origin and direction are indexed as arrays of three floats, which depends on x,
    // y and z lying next to each other in D3DXVECTOR3.
    const float* lo = &minimum->x;
    const float* hi = &maximum->x;
    const float* p = &ray_pos->x;
    const float* d = &ray_dir->x;
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of planes never crosses them, so it passes only if it starts
        // between them or on one, and it leaves the range unchanged. This also keeps the division
        // below away from zero.
        if (d[k] == 0) {
            if (p[k] < lo[k] || p[k] > hi[k]) return FALSE;
            continue;
        }
        // For planes at 2 and 4, an origin at 0 and direction 1, the range is 2 to 4. A negative
        // direction meets the far plane first, so the two are swapped.
        float t1 = (lo[k] - p[k]) / d[k], t2 = (hi[k] - p[k]) / d[k];
        if (t1 > t2) std::swap(t1, t2);
        low = std::max(low, t1);
        high = std::min(high, t2);
        // An empty intersection means the ray leaves one slab before it enters another. Equal ends
        // still count, so grazing an edge or corner is a hit.
        if (!(low <= high)) return FALSE;
    }
    return TRUE;
}

// Without a viewport the result stays in clip coordinates after the divide by w.
D3DXVECTOR3* D3DXVec3Project(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                             const D3DMATRIX* projection, const D3DMATRIX* view, const D3DMATRIX* world) {
    D3DXMATRIX m = Combined(projection, view, world);
    D3DXVECTOR3 c;
    D3DXVec3TransformCoord(&c, v, &m);
    if (viewport) {
        c.x = float(viewport->X) + (1.0f + c.x) * float(viewport->Width) / 2.0f;
        c.y = float(viewport->Y) + (1.0f - c.y) * float(viewport->Height) / 2.0f;
        c.z = viewport->MinZ + c.z * (viewport->MaxZ - viewport->MinZ);
    }
    *out = c;
    return out;
}

D3DXVECTOR3* D3DXVec3Unproject(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DVIEWPORT9* viewport,
                               const D3DMATRIX* projection, const D3DMATRIX* view, const D3DMATRIX* world) {
    D3DXMATRIX m = Combined(projection, view, world);
    D3DXMATRIX inverse;
    // A singular matrix returns null and leaves out untouched, so the caller must test the result
    // before using it.
    if (!D3DXMatrixInverse(&inverse, nullptr, &m)) return nullptr;
    D3DXVECTOR3 c = *v;
    // Inverse of the mapping in D3DXVec3Project; a viewport passed here needs a non-zero width,
    // height and depth range, as each is a divisor. Without one, v is taken as clip coordinates
    // already.
    if (viewport) {
        c.x = 2.0f * (c.x - float(viewport->X)) / float(viewport->Width) - 1.0f;
        c.y = 1.0f - 2.0f * (c.y - float(viewport->Y)) / float(viewport->Height);
        c.z = (c.z - viewport->MinZ) / (viewport->MaxZ - viewport->MinZ);
    }
    D3DXVec3TransformCoord(out, &c, &inverse);
    return out;
}

// Uses only the upper 3x3 part, so translation has no effect on a direction. The result is not
// normalised: a matrix that scales by 2 doubles its length.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DMATRIX* m) {
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31, v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

// Treats the point as (x, y, 0, 1), which is why the third matrix row is absent, and divides by w.
// Both coordinates are computed before the store, so out may be v.
D3DXVECTOR2* D3DXVec2TransformCoord(D3DXVECTOR2* out, const D3DXVECTOR2* v, const D3DMATRIX* m) {
    float x = v->x * m->_11 + v->y * m->_21 + m->_41;
    float y = v->x * m->_12 + v->y * m->_22 + m->_42;
    float w = v->x * m->_14 + v->y * m->_24 + m->_44;
    *out = D3DXVECTOR2(x / w, y / w);
    return out;
}

// ---- matrices

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// An exact test through operator==, so a matrix that is the identity only up to rounding gives
// false.
bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    D3DXMATRIX i;
    D3DXMatrixIdentity(&i);
    return *m == i;
}

// The product applies a first and b second to a row vector. It is built in a local because
// operator*=, Combined and others pass the output as a factor too; writing directly would
// overwrite elements still to be read.
D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DMATRIX* a, const D3DMATRIX* b) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = a->m[i][0] * b->m[0][j] + a->m[i][1] * b->m[1][j] + a->m[i][2] * b->m[2][j] +
                        a->m[i][3] * b->m[3][j];
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = m->m[j][i];
    *out = r;
    return out;
}

namespace {
float Det3(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}
// Collects the nine elements outside the given row and column in row order, takes their
// determinant and negates it where row + col is odd, as for row 0, column 1.
float Cofactor(const D3DMATRIX* m, int row, int col) {
    float s[9];
    int k = 0;
    for (int i = 0; i < 4; ++i) {
        if (i == row) continue;
        for (int j = 0; j < 4; ++j) {
            if (j == col) continue;
            s[k++] = m->m[i][j];
        }
    }
    float d = Det3(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[8]);
    return ((row + col) & 1) ? -d : d;
}
}  // namespace

// Expands along the first row, using the same cofactors as the inverse.
float D3DXMatrixDeterminant(const D3DMATRIX* m) {
    float d = 0;
    for (int j = 0; j < 4; ++j) d += m->m[0][j] * Cofactor(m, 0, j);
    return d;
}

// Cofactors over the determinant, stored with row and column exchanged. A uniform scale by 2 has
// determinant 8 and a first cofactor of 4, giving 4 / 8 = 0.5. The determinant is reported even
// when there is no inverse; then the result is null and out is unchanged.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DMATRIX* m) {
    float det = D3DXMatrixDeterminant(m);
    if (determinant) *determinant = det;
    // Only an exact zero or a non-finite determinant is refused; a very small one still goes
    // through.
    if (det == 0.0f || !std::isfinite(det)) return nullptr;
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[j][i] = Cofactor(m, i, j) / det;
    *out = r;
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float x, float y, float z) {
    *out = D3DXMATRIX(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
    return out;
}

// Positive angles turn y towards z: at 90 degrees the row (0, 1, 0) becomes (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// Positive angles turn z towards x, which is why the signs of the sines are opposite to those in
// the X and Z versions.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

// Positive angles turn x towards y.
D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float a) {
    float c = std::cos(a), s = std::sin(a);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis may have any non-zero length, as it is normalised first. For the axis (0, 0, 1) the
// terms reduce to the matrix of D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float a) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    *out = D3DXMATRIX(t * v.x * v.x + c, t * v.x * v.y + s * v.z, t * v.x * v.z - s * v.y, 0,
                      t * v.x * v.y - s * v.z, t * v.y * v.y + c, t * v.y * v.z + s * v.x, 0,
                      t * v.x * v.z + s * v.y, t * v.y * v.z - s * v.x, t * v.z * v.z + c, 0, 0, 0, 0, 1);
    return out;
}

// Uses half the angle because the rotation matrix is built from products of two components. 90
// degrees about z gives about (0, 0, 0.707, 0.707).
D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis, float a) {
    D3DXVECTOR3 v;
    D3DXVec3Normalize(&v, axis);
    float s = std::sin(a / 2.0f);
    *out = D3DXQUATERNION{v.x * s, v.y * s, v.z * s, std::cos(a / 2.0f)};
    return out;
}

// The result turns by q1 first and then by q2, the same order as D3DXMatrixMultiply.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* q1, const D3DXQUATERNION* q2) {
    // Both inputs are copied, so out may be either of them.
    const D3DXQUATERNION p = *q2, q = *q1;
    *out = D3DXQUATERNION{p.w * q.x + p.x * q.w + p.y * q.z - p.z * q.y, p.w * q.y - p.x * q.z + p.y * q.w + p.z * q.x,
                          p.w * q.z + p.x * q.y - p.y * q.x + p.z * q.w, p.w * q.w - p.x * q.x - p.y * q.y - p.z * q.z};
    return out;
}

// Expects a unit quaternion and does not normalise it. With z = w = 0.707 the first row becomes
// about (0, 1, 0), matching a 90 degree D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1);
    return out;
}

// Roll about z comes first, then pitch about x, then yaw about y. D3DXMatrixRotationYawPitchRoll
// uses the same order, and the two must stay in step to describe the same turn.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch, float roll) {
    const D3DXVECTOR3 ax{1, 0, 0}, ay{0, 1, 0}, az{0, 0, 1};
    D3DXQUATERNION qz, qx, qy, zx;
    D3DXQuaternionRotationAxis(&qz, &az, roll);
    D3DXQuaternionRotationAxis(&qx, &ax, pitch);
    D3DXQuaternionRotationAxis(&qy, &ay, yaw);
    D3DXQuaternionMultiply(&zx, &qz, &qx);
    D3DXQuaternionMultiply(out, &zx, &qy);
    return out;
}

// Scales about the origin, turns about the centre, then translates. With scaling 2, centre (1, 0,
// 0) and 90 degrees about z, the point (1, 0, 0) goes to (2, 0, 0), then (1, 0, 0) relative to the
// centre, (0, 1, 0) turned, and (1, 1, 0) moved back. Without a rotation the centre has no effect.
D3DXMATRIX* D3DXMatrixAffineTransformation(D3DXMATRIX* out, float scaling, const D3DXVECTOR3* center,
                                           const D3DXQUATERNION* rotation, const D3DXVECTOR3* translation) {
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, scaling, scaling, scaling);
    if (rotation) {
        D3DXMATRIX r, step;
        D3DXMatrixRotationQuaternion(&r, rotation);
        if (center) {
            // Move the centre to the origin, turn, move it back.
            D3DXMATRIX to, back;
            D3DXMatrixTranslation(&to, -center->x, -center->y, -center->z);
            D3DXMatrixTranslation(&back, center->x, center->y, center->z);
            D3DXMatrixMultiply(&step, &m, &to);
            D3DXMatrixMultiply(&m, &step, &r);
            D3DXMatrixMultiply(&step, &m, &back);
            m = step;
        } else {
            D3DXMatrixMultiply(&step, &m, &r);
            m = step;
        }
    }
    // Adding to the fourth row equals multiplying by a translation matrix on the right, because
    // the fourth column is still 0, 0, 0, 1.
    if (translation) {
        m._41 += translation->x;
        m._42 += translation->y;
        m._43 += translation->z;
    }
    *out = m;
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a, const D3DXQUATERNION* b, float t) {
    float dot = a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
    float sign = 1.0f;
    // A quaternion and its negation are the same rotation, so a negative dot product is flipped to
    // blend along the shorter arc.
    if (dot < 0) {
        dot = -dot;
        sign = -1.0f;
    }
    float wa = 1.0f - t, wb = t;
    // For nearly equal rotations the sine approaches zero and the division becomes unstable, so
    // the linear weights stay. Otherwise, at t = 0.5 with a dot product of 0, both weights are
    // about 0.707.
    if (dot < 0.9995f) {
        float theta = std::acos(dot), s = std::sin(theta);
        wa = std::sin((1.0f - t) * theta) / s;
        wb = std::sin(t * theta) / s;
    }
    wb *= sign;
    D3DXQUATERNION r{wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z, wa * a->w + wb * b->w};
    // Restores unit length, which the linear weights do not preserve.
    float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    if (len > 0) r = D3DXQUATERNION{r.x / len, r.y / len, r.z / len, r.w / len};
    *out = r;
    return out;
}

// Expects scale, then rotation, then translation, without shear. The scales are the lengths of the
// first three rows, so they are never negative.
HRESULT D3DXMatrixDecompose(D3DXVECTOR3* scale, D3DXQUATERNION* rotation, D3DXVECTOR3* translation,
                            const D3DXMATRIX* m) {
    if (!scale || !rotation || !translation || !m) return D3DERR_INVALIDCALL;
    *translation = D3DXVECTOR3(m->m[3][0], m->m[3][1], m->m[3][2]);
    float s[3];
    for (int r = 0; r < 3; ++r)
        s[r] = std::sqrt(m->m[r][0] * m->m[r][0] + m->m[r][1] * m->m[r][1] + m->m[r][2] * m->m[r][2]);
    *scale = D3DXVECTOR3(s[0], s[1], s[2]);
    // A row of zero length has no direction to take a rotation from. At this point translation and
    // scale have already been written, while rotation has not.
    if (s[0] == 0 || s[1] == 0 || s[2] == 0) return D3DERR_INVALIDCALL;
    float n[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) n[r][c] = m->m[r][c] / s[r];
    // The inverse of D3DXMatrixRotationQuaternion, from its largest diagonal term.
    float trace = n[0][0] + n[1][1] + n[2][2];
    D3DXQUATERNION q;
    // Each branch divides by four times the component it derives from the diagonal, so the choice
    // keeps that divisor well away from zero. The identity has trace 3, so k = 4 and w = 1. A half
    // turn about z has the diagonal -1, -1, 1 and trace -1; the last branch then gives k = 4 and z
    // = 1.
    if (trace > 0) {
        float k = std::sqrt(trace + 1.0f) * 2;
        q = {(n[1][2] - n[2][1]) / k, (n[2][0] - n[0][2]) / k, (n[0][1] - n[1][0]) / k, 0.25f * k};
    } else if (n[0][0] > n[1][1] && n[0][0] > n[2][2]) {
        float k = std::sqrt(1.0f + n[0][0] - n[1][1] - n[2][2]) * 2;
        q = {0.25f * k, (n[0][1] + n[1][0]) / k, (n[0][2] + n[2][0]) / k, (n[1][2] - n[2][1]) / k};
    } else if (n[1][1] > n[2][2]) {
        float k = std::sqrt(1.0f + n[1][1] - n[0][0] - n[2][2]) * 2;
        q = {(n[0][1] + n[1][0]) / k, 0.25f * k, (n[1][2] + n[2][1]) / k, (n[2][0] - n[0][2]) / k};
    } else {
        float k = std::sqrt(1.0f + n[2][2] - n[0][0] - n[1][1]) * 2;
        q = {(n[0][2] + n[2][0]) / k, (n[1][2] + n[2][1]) / k, 0.25f * k, (n[0][1] - n[1][0]) / k};
    }
    *rotation = q;
    return D3D_OK;
}

D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX z, x, y;
    D3DXMatrixRotationZ(&z, roll);
    D3DXMatrixRotationX(&x, pitch);
    D3DXMatrixRotationY(&y, yaw);
    D3DXMATRIX multiply_tmp;
    D3DXMatrixMultiply(&multiply_tmp, &z, &x);
    D3DXMatrixMultiply(out, &multiply_tmp, &y);
    return out;
}

// Builds the camera axes with z towards the target, x as up cross z, and y as z cross x, which is
// already of unit length. They go into the columns, and the negated dot products move the eye to
// the origin. The target must differ from the eye and up must not be parallel to the view
// direction, or axes collapse to zero.
D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    D3DXVECTOR3 z = *at - *eye, x, y;
    D3DXVec3Normalize(&z, &z);
    D3DXVec3Cross(&x, up, &z);
    D3DXVec3Normalize(&x, &x);
    D3DXVec3Cross(&y, &z, &x);
    *out = D3DXMATRIX(x.x, y.x, z.x, 0, x.y, y.y, z.y, 0, x.z, y.z, z.z, 0, -D3DXVec3Dot(&x, eye),
                      -D3DXVec3Dot(&y, eye), -D3DXVec3Dot(&z, eye), 1);
    return out;
}

// Takes the vertical angle in radians; 90 degrees gives a y scale of 1, and aspect is width over
// height. The 1 in the third row copies view z into w, so the later divide produces perspective.
// Depth runs from 0 at zn to 1 at zf, which must differ.
D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    float ys = 1.0f / std::tan(fovy / 2.0f), xs = ys / aspect;
    *out = D3DXMATRIX(xs, 0, 0, 0, 0, ys, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}

// Here w and h are the size of the view at the near plane, hence the factor zn in both scales.
D3DXMATRIX* D3DXMatrixPerspectiveLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2 * zn / w, 0, 0, 0, 0, 2 * zn / h, 0, 0, 0, 0, zf / (zf - zn), 1, 0, 0, zn * zf / (zn - zf), 0);
    return out;
}

// The fourth column leaves w at 1, so size does not change with distance; depth still maps zn to 0
// and zf to 1.
D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out = D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// Maps l to -1 and r to 1, and b and t likewise. With l = 0 and r = 640, x = 640 gives 2 - 1 = 1.
// Passing a larger b than t turns y upside down, as for screen coordinates.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float l, float r, float b, float t, float zn, float zf) {
    *out = D3DXMATRIX(2 / (r - l), 0, 0, 0, 0, 2 / (t - b), 0, 0, 0, 0, 1 / (zf - zn), 0, (l + r) / (l - r),
                      (t + b) / (b - t), zn / (zn - zf), 1);
    return out;
}

// ---- planes

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* p, const D3DXVECTOR3* n) {
    *out = D3DXPLANE{n->x, n->y, n->z, -D3DXVec3Dot(p, n)};
    return out;
}

// The order of the points sets the side the normal faces: (0, 0, 0), (1, 0, 0), (0, 1, 0) gives
// +z, and swapping the last two gives -z. Points on one line have no normal and yield a zero
// plane.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, const D3DXVECTOR3* c) {
    D3DXVECTOR3 e1 = *b - *a, e2 = *c - *a, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, a, &n);
}

// The sign tells the side, positive where the normal points; the value is a true distance only if
// the normal has unit length.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) { return p->a * v->x + p->b * v->y + p->c * v->z + p->d; }

// The offset d is divided by the same length as the normal, so the plane keeps its place: (0, 0,
// 2, -6) becomes (0, 0, 1, -3).
D3DXPLANE* D3DXPlaneNormalize(D3DXPLANE* out, const D3DXPLANE* p) {
    float len = std::sqrt(p->a * p->a + p->b * p->b + p->c * p->c);
    if (len == 0.0f) *out = D3DXPLANE{0, 0, 0, 0};
    else *out = D3DXPLANE{p->a / len, p->b / len, p->c / len, p->d / len};
    return out;
}

// Intersects the endless line through a and b, not just the segment. For the plane (0, 0, 1, -3)
// and points at z = 1 and z = 2, t is 2 and the hit lies beyond b at z = 3. A line parallel to the
// plane returns null and leaves out unchanged.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* a,
                                    const D3DXVECTOR3* b) {
    D3DXVECTOR3 n(p->a, p->b, p->c), dir = *b - *a;
    float denom = D3DXVec3Dot(&n, &dir);
    if (denom == 0.0f) return nullptr;
    float t = -(D3DXVec3Dot(&n, a) + p->d) / denom;
    *out = *a + dir * t;
    return out;
}

}  // namespace win
