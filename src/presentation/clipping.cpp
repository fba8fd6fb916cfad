/*
 * Keeps the clip windows of each frame and clips projected triangles against the near plane and a
 * screen rectangle. Clipping_Open hooks a start-frame reset that clears the windows and plane
 * counts every frame, and Clipping_SetClipWindows stores the windows and the optional points. For
 * triangles, Clipping_ProjectVertex gives each vertex a screen point, 1/z and an outcode.
 * Clipping_ClipTriangle packs its settings into a TriangleClip, and ClipFrom cuts the triangle
 * stage by stage, recursing on the extra triangle when a cut leaves four corners. Every surviving
 * piece goes to the callback.
 */
#include "presentation/clipping.h"

#include "presentation/display.h"
#include "presentation/rendercontext.h"
#include "presentation/transcontext.h"

ClippingData Clipping_tClipData = {};

// Hooks the per-frame reset, and Close unhooks it by the same function pointer.
void Clipping_Open() { Display_RegisterStartFrameCallback(Clipping_StartFrameCallback); }
void Clipping_Close() { Display_RemoveStartFrameCallback(Clipping_StartFrameCallback); }

// Windows of the last frame must not clip this one.
void Clipping_StartFrameCallback() {
    Clipping_tClipData.ptClipWindows = nullptr;
    Clipping_tClipData.nPlanes = 0;
    Clipping_tClipData.nSecondCount = 0;
}

void Clipping_SetClipWindows(QObjectVector* windows, const ClippingPoint* first, const ClippingPoint* second) {
    Clipping_tClipData.ptClipWindows = windows;
    // A null point leaves the stored point unchanged.
    if (first) Clipping_tClipData.tFirst = *first;
    if (second) Clipping_tClipData.tSecond = *second;
    Clipping_SetupClippingPlanes();
}

QObjectVector* Clipping_GetClipWindows() { return Clipping_tClipData.ptClipWindows; }

// Draw handlers clip with planes of their own while the count is 0.
void Clipping_SetupClippingPlanes() {}

ClippingPlane* Clipping_GetClipPlanes() { return Clipping_tClipData.atPlane; }

// The rectangle's corners in the device's order; there is no device to draw them.
void Clipping_SpriteDraw(const ClippingPoint* first, const ClippingPoint* second) {
    const ClippingPoint corners[4] = {{first->x, first->y}, {first->x, second->y}, {second->x, second->y},
                                      {second->x, first->y}};
    static_cast<void>(corners);
}

// No frustum is built from a screen rectangle: callers keep their own planes.
void Clipping_BuildClippingFrustum(const float /*rectangle*/[4], ClippingPlane /*planes*/[4]) {}

// ---- Projected triangles ----

ClippingRect Clipping_GetDisplayRect() {
    const RenderContext& r = RenderContext_tActiveRenderContext;
    return ClippingRect{r.fOriginX, r.fOriginY, r.fEndX, r.fEndY};
}

namespace {

// The tests are strict, so a point exactly on an edge counts as inside. With x from 0 to 640 and y
// from 0 to 480, the point (700, 500) gets 4 | 8 = 12.
uint32_t ScreenCode(float x, float y, const ClippingRect& r) {
    uint32_t code = 0;
    if (x < r.fMinX) code |= CLIPPING_CODE_MIN_X;
    if (y < r.fMinY) code |= CLIPPING_CODE_MIN_Y;
    if (x > r.fMaxX) code |= CLIPPING_CODE_MAX_X;
    if (y > r.fMaxY) code |= CLIPPING_CODE_MAX_Y;
    return code;
}

Real32x3 Lerp(const Real32x3& a, const Real32x3& b, float t) {
    return Real32x3{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

struct TriangleClip {
    float fNear;
    ClippingRect tRect;
    Clipping_TriangleFn pfFn;
    void* pUser;
};

// The point where the edge from the inside vertex to the outside one crosses
// the stage's boundary.
ClippingVertex Cut(const ClippingVertex& in, const ClippingVertex& out, uint32_t stage, const TriangleClip& clip) {
    ClippingVertex v;
    if (stage == CLIPPING_CODE_NEAR) {
        // Example: near 1, inside z 3 and outside z -1 give t = (1 - 3) / (-1 - 3) = 0.5.
        const float t = (clip.fNear - in.vView.z) / (out.vView.z - in.vView.z);
        Real32x3 p = Lerp(in.vView, out.vView, t);
        // z is pinned to the near distance so that rounding in the blend cannot leave it just
        // below, where projection would give it the near code again.
        p.z = clip.fNear;
        Clipping_ProjectVertex(&v, &p, clip.fNear, &clip.tRect);
        return v;
    }
    const ClippingRect& r = clip.tRect;
    const bool isX = stage == CLIPPING_CODE_MIN_X || stage == CLIPPING_CODE_MAX_X;
    const float edge = stage == CLIPPING_CODE_MIN_X   ? r.fMinX
                       : stage == CLIPPING_CODE_MIN_Y ? r.fMinY
                       : stage == CLIPPING_CODE_MAX_X ? r.fMaxX
                                                      : r.fMaxY;
    const float a = isX ? in.fScreenX : in.fScreenY, b = isX ? out.fScreenX : out.fScreenY;
    // Example: edge 0, inside x 10 and outside x -30 give t = 0.25.
    const float t = (edge - a) / (b - a);
    v.fScreenX = isX ? edge : in.fScreenX + (out.fScreenX - in.fScreenX) * t;
    v.fScreenY = isX ? in.fScreenY + (out.fScreenY - in.fScreenY) * t : edge;
    v.fInvZ = in.fInvZ + (out.fInvZ - in.fInvZ) * t;
    // 1/z runs linearly across the screen; the camera-space point at the same
    // place runs by the perspective-corrected fraction.
    const float s = v.fInvZ > 0.0f ? t * out.fInvZ / v.fInvZ : t;
    v.vView = Lerp(in.vView, out.vView, s);
    // The cut point is coded afresh, because it may still lie off another side.
    v.nCode = ScreenCode(v.fScreenX, v.fScreenY, r);
    return v;
}

void ClipFrom(ClippingVertex a, ClippingVertex b, ClippingVertex c, const TriangleClip& clip, int32_t depth) {
    if (depth > CLIPPING_MAX_CUT_DEPTH) return;
    ClippingVertex v[3] = {a, b, c};
    constexpr uint32_t kStages[] = {CLIPPING_CODE_NEAR, CLIPPING_CODE_MIN_X, CLIPPING_CODE_MIN_Y, CLIPPING_CODE_MAX_X,
                                    CLIPPING_CODE_MAX_Y};
    for (const uint32_t stage : kStages) {
        // A triangle whose three corners share an outside bit is dropped. This also catches the
        // case of all three corners outside the current stage, so that case never reaches the
        // split below.
        if (v[0].nCode & v[1].nCode & v[2].nCode) return;
        // first is the lowest-numbered outside corner, and inside is the last inside corner.
        int32_t outside = 0, first = -1, inside = -1;
        for (int32_t i = 0; i < 3; ++i) {
            if (v[i].nCode & stage) {
                ++outside;
                if (first < 0) first = i;
            } else {
                inside = i;
            }
        }
        if (outside == 0) continue;
        if (outside == 1) {
            // The outside corner cut off leaves a quadrilateral p, q, r, s.
            const ClippingVertex& o = v[first];
            const ClippingVertex& p = v[(first + 1) % 3];
            const ClippingVertex& q = v[(first + 2) % 3];
            // r lies on edge q-o and s lies on edge p-o. Triangle p, q, r goes through every stage
            // again one level deeper, while p, r, s continues here with the remaining stages; both
            // keep the corners' cyclic order.
            const ClippingVertex r = Cut(q, o, stage, clip), s = Cut(p, o, stage, clip);
            // These are copies because p and q refer into v, which the next lines overwrite.
            const ClippingVertex pp = p, qq = q;
            ClipFrom(pp, qq, r, clip, depth + 1);
            v[0] = pp;
            v[1] = r;
            v[2] = s;
        } else {
            // With two corners outside, the inside corner and the two cut points replace the
            // triangle, in the same cyclic order.
            const ClippingVertex& i = v[inside];
            const ClippingVertex o1 = v[(inside + 1) % 3], o2 = v[(inside + 2) % 3];
            const ClippingVertex ii = i;
            v[0] = ii;
            v[1] = Cut(ii, o1, stage, clip);
            v[2] = Cut(ii, o2, stage, clip);
        }
    }
    // The loop checks only before each stage, so the result of the last stage is checked here.
    if (v[0].nCode & v[1].nCode & v[2].nCode) return;
    clip.pfFn(&v[0], &v[1], &v[2], clip.pUser);
}

}  // namespace

void Clipping_ProjectVertex(ClippingVertex* out, const Real32x3* view, float nearDistance, const ClippingRect* rect) {
    out->vView = *view;
    // The negated test also treats a NaN depth as nearer than the near plane.
    if (!(view->z >= nearDistance)) {
        out->fScreenX = out->fScreenY = out->fInvZ = 0.0f;
        out->nCode = CLIPPING_CODE_NEAR;
        return;
    }
    const TransContext& c = TransContext_tActiveTransContext;
    out->fInvZ = 1.0f / view->z;
    // Example: x 2, z 4, scale 320 and centre 320 give 2 * 320 * 0.25 + 320 = 480.
    out->fScreenX = view->x * c.fScaleX * out->fInvZ + c.fCentreX;
    out->fScreenY = view->y * c.fScaleY * out->fInvZ + c.fCentreY;
    out->nCode = ScreenCode(out->fScreenX, out->fScreenY, *rect);
}

void Clipping_ClipTriangle(const ClippingVertex* a, const ClippingVertex* b, const ClippingVertex* c,
                           float nearDistance, const ClippingRect* rect, Clipping_TriangleFn fn, void* user) {
    // The rectangle is copied into the settings, so every cut made during the recursion reads the
    // same rectangle.
    const TriangleClip clip{nearDistance, *rect, fn, user};
    ClipFrom(*a, *b, *c, clip, 0);
}
