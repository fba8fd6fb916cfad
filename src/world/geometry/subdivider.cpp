/*
 * Adaptively splits a square patch into triangles and hands each finished face to a callback.
 * Subdivider_Subdivide seeds four corners and two triangles, then drains a breadth-first circular
 * queue. Process asks pfSplit once per edge and makes midpoints, then either queues two to four
 * child triangles or passes the triangle to AddFace, which splits it by layer and material before
 * Emit. The edge pool and the queue are module state reset on each run. The context holds two
 * vertex and record buffers chosen by nSelector; after a completed run, triangles with the same
 * split mask copy their midpoints from it, shifted by vShift, instead of sampling.
 */
#include "world/geometry/subdivider.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/memory.h"

namespace {

// Edge references pack the pool index in the low 20 bits, a flag for using the edge from b to a,
// and a flag set when both ends lie beyond the clip line.
constexpr uint32_t kReversed = 0x100000;
constexpr uint32_t kOutside = 0x200000;
constexpr uint32_t kIndexMask = 0xFFFFF;
// A mask bit Process never sets, so a record without a predecessor never compares equal.
constexpr uint16_t kNoPrevious = 8;
constexpr float kMinSplitLength2 = 4194304.0f;  // half a metre, squared
// Room a triangle may need: three midpoints and the copies of a face.
constexpr int32_t kVerticesPerTriangle = 3 + 8;

// Shared by the triangles on both sides: the first to reach it evaluates the split and makes the
// midpoint and two children, which the neighbour reuses through Half.
struct Edge {
    uint16_t a, b;
    uint8_t isSplit, isEvaluated;
    uint16_t nMid;
    float fFactor;
    uint32_t anChild[2];
};

// Edges are in winding order, so edge k runs from corner k to corner k+1.
struct Queued {
    uint32_t anEdge[3];
    int32_t nRecord;
    int32_t nPrevious;  // record of the previous run; -1: none
};

// Reset at each Subdivider_Subdivide; fDetail is copied here because Subdivider_CheckEdgeSplit
// gets no context.
struct SubdividerModule {
    Edge atEdge[SUBDIVIDER_MAX_EDGES];
    int32_t nEdges;
    Queued atQueue[SUBDIVIDER_MAX_QUEUE];
    int32_t nHead, nCount;
    float fDetail, fAdapt;
};
SubdividerModule Subdivider_t;

// cur and records are written this run; prev and prevRecords are the other halves of the double
// buffers, read for reuse.
struct Run {
    SubdividerContext* c;
    void* user;
    SubdividerVertex* cur;
    SubdividerVertex* curSecondary;
    const SubdividerVertex* prev;
    const SubdividerVertex* prevSecondary;
    SubdividerSplit* records;
    const SubdividerSplit* prevRecords;
    int32_t nVertices, nRecords, nCapacity;
};

// True only beyond both offsets along the clip normal: with offsets -5 and -3, a projection of 6
// is outside and 4 is not.
bool IsOutside(const Run& r, const SubdividerVertex& v) {
    const float d = v.x * r.c->fClipNormalX + v.y * r.c->fClipNormalY;
    return d + r.c->afClipOffset[0] > 0.0f && d + r.c->afClipOffset[1] > 0.0f;
}

void SetOutcode(const Run& r, SubdividerVertex* v) {
    v->nFlags = static_cast<uint16_t>((v->nFlags & ~SUBDIVIDER_FLAG_OUTCODE) | (IsOutside(r, *v) ? 1 : 0));
}

// The full sample of a vertex: blended ones keep it in the secondary buffer.
const SubdividerVertex& Full(const SubdividerVertex* buffer, const SubdividerVertex* secondary, int32_t i) {
    return (buffer[i].nFlags & SUBDIVIDER_FLAG_BLENDED) && secondary ? secondary[i] : buffer[i];
}

uint32_t NewEdge(const Run& r, uint16_t a, uint16_t b) {
    SubdividerModule& m = Subdivider_t;
    Edge& e = m.atEdge[m.nEdges];
    e = Edge{a, b, 0, 0, 0, 0.0f, {0, 0}};
    uint32_t ref = static_cast<uint32_t>(m.nEdges++);
    // The outside flag reads both ends' outcodes, so SetOutcode must run on a vertex before its
    // edges are made.
    if ((r.cur[a].nFlags & SUBDIVIDER_FLAG_OUTCODE) && (r.cur[b].nFlags & SUBDIVIDER_FLAG_OUTCODE)) ref |= kOutside;
    return ref;
}

uint32_t Reverse(uint32_t ref) { return ref ^ kReversed; }
const Edge& EdgeOf(uint32_t ref) { return Subdivider_t.atEdge[ref & kIndexMask]; }
uint16_t Start(uint32_t ref) { return (ref & kReversed) ? EdgeOf(ref).b : EdgeOf(ref).a; }
// The half of a split edge that starts (0) or ends (1) the way it is used.
uint32_t Half(uint32_t ref, int32_t k) {
    const Edge& e = EdgeOf(ref);
    // A reversed use swaps the children and reverses each, so half 0 still starts where the
    // reversed edge starts.
    return (ref & kReversed) ? Reverse(e.anChild[1 - k]) : e.anChild[k];
}

// Queues a triangle under a new record; one beyond the clip line keeps a
// record of its own (mask 8) but is not queued.
void Queue(Run& r, uint32_t e0, uint32_t e1, uint32_t e2, int32_t previous) {
    SubdividerModule& m = Subdivider_t;
    const int32_t record = r.nRecords++;
    r.records[record] = SubdividerSplit{kNoPrevious, 0xFFFF, -1};
    ++r.c->nTriangles;
    // Outside triangles still take a record and count in nTriangles, which keeps child records
    // consecutive from nFirstChild, but they are never processed or emitted.
    if ((e0 & kOutside) && (e1 & kOutside) && (e2 & kOutside)) return;
    m.atQueue[(m.nHead + m.nCount) % SUBDIVIDER_MAX_QUEUE] = Queued{{e0, e1, e2}, record, previous};
    ++m.nCount;
}

SubdividerVertex Copy(const SubdividerVertex& from, uint8_t material, uint32_t blend) {
    SubdividerVertex v = from;
    v.nMaterial = material;
    v.nBlend = blend;
    v.nFlags |= SUBDIVIDER_FLAG_NEW;
    return v;
}

// For a blend whose low 24 bits are zero, the weight byte w becomes 255 − w: 0xFF000000 gives 0,
// and 0x40000000 gives 0xBF000000.
uint32_t Inverted(uint32_t blend) { return 0u - blend - (1u << 24); }
float Weight(uint32_t blend) { return static_cast<float>(blend >> 24) / 255.0f; }

int32_t Put(Run& r, const SubdividerVertex& v) {
    r.cur[r.nVertices] = v;
    return r.nVertices++;
}

void Emit(Run& r, int32_t a, int32_t b, int32_t c, uint8_t material, uint8_t layer, int32_t kind) {
    if (r.c->pfFace) r.c->pfFace(r.user, a, b, c, material, layer, kind);
}

// Corners above the lowest layer are duplicated onto it, so every emitted face has a single layer.
void AddFace(Run& r, int32_t a, int32_t b, int32_t c) {
    int32_t v[3] = {a, b, c};
    const uint8_t lowest = std::min({r.cur[a].nLayer, r.cur[b].nLayer, r.cur[c].nLayer});
    for (int32_t& i : v)
        if (r.cur[i].nLayer != lowest) {
            SubdividerVertex d = r.cur[i];
            d.nLayer = lowest;
            d.nFlags |= SUBDIVIDER_FLAG_NEW;
            i = Put(r, d);
        }
    const uint8_t m0 = r.cur[v[0]].nMaterial, m1 = r.cur[v[1]].nMaterial, m2 = r.cur[v[2]].nMaterial;
    if (m0 == m1 && m1 == m2) return Emit(r, v[0], v[1], v[2], m0, lowest, 0);
    // Two materials: the major face (kind 1) repaints the odd corner in the shared material, and
    // the minor face (kind 3) repaints the other two in the odd one, both with inverted blends;
    // materials 4, 4, 7 give odd 2, major 4, minor 7.
    if (m0 == m1 || m1 == m2 || m0 == m2) {
        const int32_t odd = m0 == m1 ? 2 : m1 == m2 ? 0 : 1;
        const uint8_t major = r.cur[v[(odd + 1) % 3]].nMaterial, minor = r.cur[v[odd]].nMaterial;
        int32_t face[3] = {v[0], v[1], v[2]};
        face[odd] = Put(r, Copy(r.cur[v[odd]], major, Inverted(r.cur[v[odd]].nBlend)));
        Emit(r, face[0], face[1], face[2], major, lowest, 1);
        int32_t other[3] = {v[0], v[1], v[2]};
        for (int32_t k = 0; k < 3; ++k)
            if (k != odd) other[k] = Put(r, Copy(r.cur[v[k]], minor, Inverted(r.cur[v[k]].nBlend)));
        return Emit(r, other[0], other[1], other[2], minor, lowest, 3);
    }
    // Three materials: each keeps its own corner and shares the others.
    const SubdividerVertex corner[3] = {r.cur[v[0]], r.cur[v[1]], r.cur[v[2]]};
    for (int32_t x = 0; x < 3; ++x) {
        int32_t face[3] = {v[0], v[1], v[2]};
        for (int32_t y = 0; y < 3; ++y) {
            if (y == x) continue;
            const int32_t z = 3 - x - y;
            const float wx = Weight(corner[x].nBlend), wy = Weight(corner[y].nBlend), wz = Weight(corner[z].nBlend);
            // The copy of y in x's material takes what y leaves, 1 − wy, split between x and z by
            // weight: wx 0.5, wy 0.2, wz 0.5 give 0.4, byte 102.
            const float w = wx + wz > 0.0f ? (1.0f - wy) * wx / (wx + wz) : (1.0f - wy) / 2.0f;
            const uint32_t blend = (corner[y].nBlend & 0xFFFFFFu) |
                                   (static_cast<uint32_t>(std::clamp(w, 0.0f, 1.0f) * 255.0f) << 24);
            face[y] = Put(r, Copy(corner[y], corner[x].nMaterial, blend));
        }
        Emit(r, face[0], face[1], face[2], corner[x].nMaterial, lowest, x + 1);
    }
}

// The callback samples at the origin plus the local position; x, y, u and v are then overwritten,
// so it cannot move the vertex.
void Sample(Run& r, float x, float y, float u, float v, SubdividerVertex* out) {
    *out = SubdividerVertex{};
    r.c->pfSample(r.c->fOriginX + x, r.c->fOriginY + y, out);
    out->x = x;
    out->y = y;
    out->u = u;
    out->v = v;
    out->nFlags |= SUBDIVIDER_FLAG_NEW;
}

// The midpoint of a split edge: copied from the previous run or sampled, then
// blended in from the edge's first vertex by the split factor.
uint16_t MakeMid(Run& r, Edge& e, bool isCopy, int32_t copyFrom) {
    const SubdividerVertex &a = r.cur[e.a], &b = r.cur[e.b];
    SubdividerVertex full;
    // A copy takes the previous run's full sample at copyFrom and moves it by vShift.
    if (isCopy) {
        full = Full(r.prev, r.prevSecondary, copyFrom);
        full.x += r.c->vShift.x;
        full.y += r.c->vShift.y;
        full.z += r.c->vShift.z;
        full.nFlags = static_cast<uint16_t>((full.nFlags & ~SUBDIVIDER_FLAG_BLENDED) | SUBDIVIDER_FLAG_NEW);
    } else {
        Sample(r, (a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.u + b.u) * 0.5f, (a.v + b.v) * 0.5f, &full);
    }
    SetOutcode(r, &full);
    const int32_t index = r.nVertices++;
    const float f = e.fFactor;
    // With a factor below 1 and a secondary buffer, the full sample goes to the secondary slot at
    // the same index and the primary sits f of the way from a; f 0.25 puts it a quarter along with
    // blend byte 64.
    if (f >= 1.0f || !r.curSecondary) {
        r.cur[index] = full;
    } else {
        r.curSecondary[index] = full;
        SubdividerVertex blended = full;
        blended.x = a.x + (full.x - a.x) * f;
        blended.y = a.y + (full.y - a.y) * f;
        blended.z = a.z + (full.z - a.z) * f;
        for (int32_t k = 0; k < 3; ++k) blended.afSample[k] = a.afSample[k] + (full.afSample[k] - a.afSample[k]) * f;
        blended.u = a.u + (full.u - a.u) * f;
        blended.v = a.v + (full.v - a.v) * f;
        blended.nBlend = static_cast<uint32_t>(std::max(f, 0.0f) * 256.0f) << 24;
        blended.nFlags = static_cast<uint16_t>(SUBDIVIDER_FLAG_NEW | SUBDIVIDER_FLAG_BLENDED);
        r.cur[index] = blended;
        // The outcode follows the blended position, not the full one.
        SetOutcode(r, &r.cur[index]);
    }
    e.nMid = static_cast<uint16_t>(index);
    return e.nMid;
}

// Worst-case growth of one Process: four children, nine edges (six halves and three inner), four
// records and queue slots, and 11 vertices.
bool HasRoom(const Run& r) {
    const SubdividerModule& m = Subdivider_t;
    return r.c->nTriangles + 4 <= SUBDIVIDER_MAX_TRIANGLES && m.nEdges + 9 <= SUBDIVIDER_MAX_EDGES &&
           r.nRecords + 4 <= SUBDIVIDER_MAX_SPLITS && m.nCount + 4 <= SUBDIVIDER_MAX_QUEUE &&
           r.nVertices + kVerticesPerTriangle <= r.nCapacity;
}

void Process(Run& r, const Queued& q) {
    uint32_t e[3] = {q.anEdge[0], q.anEdge[1], q.anEdge[2]};
    uint16_t corner[3] = {Start(e[0]), Start(e[1]), Start(e[2])};
    uint16_t mask = 0;
    for (int32_t k = 0; k < 3; ++k) {
        Edge& edge = Subdivider_t.atEdge[e[k] & kIndexMask];
        // Bit 0x10<<k marks the triangle that evaluated the edge first; only that triangle makes
        // the midpoint.
        if (!edge.isEvaluated) {
            edge.fFactor = r.c->pfSplit(r.user, &Full(r.cur, r.curSecondary, edge.a),
                                        &Full(r.cur, r.curSecondary, edge.b));
            edge.isSplit = edge.fFactor != 0.0f;
            edge.isEvaluated = 1;
            mask = static_cast<uint16_t>(mask | (0x10 << k));
        }
        if (edge.isSplit) mask = static_cast<uint16_t>(mask | (1 << k));
    }
    // Masks must match, including which edges were first evaluated here, so midpoints come in the
    // same order and children take the same record slots.
    const SubdividerSplit previous =
        q.nPrevious >= 0 ? r.prevRecords[q.nPrevious] : SubdividerSplit{kNoPrevious, 0xFFFF, -1};
    const bool isSame = previous.nMask == mask;
    // Children are queued next, so they take records from nFirstChild onward.
    r.records[q.nRecord] = SubdividerSplit{mask, static_cast<uint16_t>(r.nVertices), r.nRecords};
    int32_t made = 0;
    for (int32_t k = 0; k < 3; ++k) {
        if (!(mask & (0x10 << k)) || !(mask & (1 << k))) continue;
        Edge& edge = Subdivider_t.atEdge[e[k] & kIndexMask];
        // made counts midpoints in edge order, matching the order the previous run made them.
        MakeMid(r, edge, isSame, previous.nFirstVertex + made++);
        edge.anChild[0] = NewEdge(r, edge.a, edge.nMid);
        edge.anChild[1] = NewEdge(r, edge.nMid, edge.b);
    }
    auto child = [&](int32_t k) { return isSame && previous.nFirstChild >= 0 ? previous.nFirstChild + k : -1; };
    auto mid = [&](int32_t k) { return EdgeOf(e[k]).nMid; };
    switch (mask & 7) {
        case 0:
            AddFace(r, corner[0], corner[1], corner[2]);
            ++r.c->nFaces;
            return;
        // One split edge k: a line from its midpoint to the opposite corner gives two triangles
        // that keep the winding.
        case 1: case 2: case 4: {
            const int32_t k = (mask & 7) == 1 ? 0 : (mask & 7) == 2 ? 1 : 2;
            const uint32_t across = NewEdge(r, mid(k), corner[(k + 2) % 3]);
            Queue(r, Half(e[k], 0), across, e[(k + 2) % 3], child(0));
            Queue(r, Half(e[k], 1), e[(k + 1) % 3], Reverse(across), child(1));
            return;
        }
        // All three split: a midpoint triangle plus one triangle at each corner.
        case 7: {
            const uint32_t m01 = NewEdge(r, mid(0), mid(1)), m12 = NewEdge(r, mid(1), mid(2)),
                           m20 = NewEdge(r, mid(2), mid(0));
            Queue(r, m01, m12, m20, child(0));
            Queue(r, Half(e[0], 0), Reverse(m20), Half(e[2], 1), child(1));
            Queue(r, Half(e[0], 1), Half(e[1], 0), Reverse(m01), child(2));
            Queue(r, Reverse(m12), Half(e[1], 1), Half(e[2], 0), child(3));
            return;
        }
        default: {
            // Two split edges: k is the whole one.
            const int32_t k = (mask & 7) == 6 ? 0 : (mask & 7) == 5 ? 1 : 2;
            const int32_t k1 = (k + 1) % 3, k2 = (k + 2) % 3;
            const uint32_t cross = NewEdge(r, mid(k2), mid(k1));
            const uint32_t diagonal = NewEdge(r, corner[k], mid(k1));
            Queue(r, Half(e[k1], 1), Half(e[k2], 0), cross, child(0));
            Queue(r, e[k], Half(e[k1], 0), Reverse(diagonal), child(1));
            Queue(r, diagonal, Reverse(cross), Half(e[k2], 1), child(2));
            return;
        }
    }
}

}  // namespace

void Subdivider_Open() {}
void Subdivider_Close() {}

// Allocates both record buffers, installs the default callbacks and places corners 0 to 3 on a
// square of half-size h, in the order the root triangles 0-1-2 and 1-3-2 expect.
void Subdivider_InitContext(SubdividerContext* c) {
    *c = SubdividerContext{};
    for (SubdividerSplit*& records : c->aptSplit)
        records = static_cast<SubdividerSplit*>(Mem_AllocFn(SUBDIVIDER_SPLIT_BYTES, MEM_DEFAULT_ALIGNMENT));
    c->pfSplit = Subdivider_CheckEdgeSplit;
    c->pfSample = Subdivider_SampleVertex;
    const float h = 409600.0f;
    c->avCorner[0] = Real32x3{-h, -h, 0.0f};
    c->avCorner[1] = Real32x3{h, -h, 0.0f};
    c->avCorner[2] = Real32x3{-h, h, 0.0f};
    c->avCorner[3] = Real32x3{h, h, 0.0f};
}

// Nulls each freed buffer, so a second call frees nothing.
void Subdivider_DeInitContext(SubdividerContext* c) {
    for (SubdividerSplit*& records : c->aptSplit) {
        if (records) Mem_DeAllocFn(records);
        records = nullptr;
    }
}

// Near-vertical edges never split. r is the squared distance of the edge's point nearest the local
// origin × detail². The edge splits when its squared length l exceeds both r and the minimum, with
// factor (l/r − 1)·2: l = 2r gives 2 (full), l = 1.25r gives 0.5, and r of 0 gives 2.
float Subdivider_CheckEdgeSplit(void*, const SubdividerVertex* a, const SubdividerVertex* b) {
    const float dx = b->x - a->x, dy = b->y - a->y, dz = b->z - a->z;
    if (std::fabs(dz) > 10.0f * std::fabs(dx) && std::fabs(dz) > 10.0f * std::fabs(dy)) return 0.0f;
    const float l = dx * dx + dy * dy + dz * dz;
    if (!(l > 0.0f)) return 0.0f;
    const float t = std::clamp(-(a->x * dx + a->y * dy + a->z * dz) / l, 0.0f, 1.0f);
    const float px = a->x + dx * t, py = a->y + dy * t, pz = a->z + dz * t;
    const float r = (px * px + py * py + pz * pz) * Subdivider_t.fDetail * Subdivider_t.fDetail;
    if (l > r && l > kMinSplitLength2) return r > 0.0f ? (l / r - 1.0f) * 2.0f : 2.0f;
    return 0.0f;
}

// Flat at z 0, with sample (0, 0, 1), full blend, and material and layer 0; the position is
// ignored.
void Subdivider_SampleVertex(double, double, SubdividerVertex* out) {
    out->z = 0.0f;
    out->afSample[0] = 0.0f;
    out->afSample[1] = 0.0f;
    out->afSample[2] = 1.0f;
    out->u = out->v = 0.0f;
    out->nBlend = 0xFFFFFFFFu;
    out->nMaterial = out->nLayer = 0;
    out->nFlags = SUBDIVIDER_FLAG_NEW;
}

void Subdivider_Subdivide(SubdividerContext* c, void* user) {
    SubdividerModule& m = Subdivider_t;
    m.fDetail = c->fDetail;
    m.fAdapt = c->fAdapt;
    m.nEdges = m.nHead = m.nCount = 0;
    c->nFaces = 0;
    // Writes the buffers the low bit selects and reads the others; every exit flips the selector,
    // so the next run reads what this one wrote.
    const int32_t now = c->nSelector & 1, before = 1 - now;
    Run r{c, user, c->aptVertex[now], c->aptSecondary[now], c->aptVertex[before], c->aptSecondary[before],
          c->aptSplit[now], c->aptSplit[before], 0, 0,
          std::min(c->nVertexCapacity, SUBDIVIDER_MAX_VERTICES)};
    // Without buffers or callbacks there is nothing to do.
    if (!r.cur || !r.records || !c->pfSplit || !c->pfSample || r.nCapacity < 4 + kVerticesPerTriangle) {
        // Clearing isComplete keeps the next run from reusing these buffers.
        c->isComplete = 0;
        c->nSelector = before;
        return;
    }
    // Only a previous run that drained its whole queue is reused; its records 0 and 1 are the two
    // roots.
    const bool isReuse = c->isComplete && r.prev && r.prevRecords;
    const float corners[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int32_t k = 0; k < 4; ++k) {
        const float x = c->vBase.x + c->avCorner[k].x, y = c->vBase.y + c->avCorner[k].y;
        if (isReuse) {
            // The previous corner moves only in z by vShift and takes its new x and y.
            SubdividerVertex v = Full(r.prev, r.prevSecondary, k);
            v.x = x;
            v.y = y;
            v.z += c->vShift.z;
            v.nFlags = static_cast<uint16_t>((v.nFlags & ~SUBDIVIDER_FLAG_BLENDED) | SUBDIVIDER_FLAG_NEW);
            r.cur[k] = v;
        } else {
            Sample(r, x, y, corners[k][0], corners[k][1], &r.cur[k]);
        }
        SetOutcode(r, &r.cur[k]);
    }
    r.nVertices = 4;
    c->nTriangles = 0;
    const uint32_t e01 = NewEdge(r, 0, 1), e12 = NewEdge(r, 1, 2), e20 = NewEdge(r, 2, 0), e13 = NewEdge(r, 1, 3),
                   e32 = NewEdge(r, 3, 2);
    // The roots share the diagonal from corner 1 to corner 2, which the second uses reversed.
    Queue(r, e01, e12, e20, isReuse ? 0 : -1);
    Queue(r, e13, e32, Reverse(e12), isReuse ? 1 : -1);
    c->isComplete = 1;
    while (m.nCount > 0) {
        // A run without room stops with triangles left unemitted and is marked incomplete, so the
        // next run samples afresh.
        if (!HasRoom(r)) {
            c->isComplete = 0;
            break;
        }
        const Queued q = m.atQueue[m.nHead];
        m.nHead = (m.nHead + 1) % SUBDIVIDER_MAX_QUEUE;
        --m.nCount;
        Process(r, q);
    }
    c->nVertices = r.nVertices;
    c->nSelector = before;
}
