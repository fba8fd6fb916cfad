/*
 * Draws single lines by building a two-vertex strip and handing it to the active render mode's
 * register-strip method. For a 3D line, each end is first given a depth along the camera's viewing
 * axis. The line is dropped if both ends are at or before LINE_NEAR_DEPTH; if only one end is, it
 * is cut at that depth, and both ends are then projected to the screen. 2D lines take their screen
 * points unchanged. The Register variants pass list 0 (queued) and the Draw variants pass list -1
 * (at once).
 */
#include "presentation/line.h"

#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "presentation/transcontext.h"

namespace {

constexpr int32_t LINE_LIST_QUEUED = 0;
constexpr int32_t LINE_LIST_AT_ONCE = -1;

void Send(const QVertex (&v)[2], int32_t flags, int32_t list) {
    // These are cleared before every strip, so a line carries no texture or palette left over from
    // earlier drawing.
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    QVertexStrip strip{1, flags, list, 2, v};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

// Distance in front of the camera along its viewing axis.
float Depth(const Real64x3& p) {
    const TransContext& c = TransContext_tActiveTransContext;
    const double dx = p.x - c.vCamera.x, dy = p.y - c.vCamera.y, dz = p.z - c.vCamera.z;
    // The third row of the camera matrix serves as the viewing axis: its dot product with the
    // offset from the camera gives the depth.
    return static_cast<float>(c.mCamera.m20 * dx + c.mCamera.m21 * dy + c.mCamera.m22 * dz);
}

// t = 0 gives from and t = 1 gives to.
Real64x3 Towards(const Real64x3& from, const Real64x3& to, double t) {
    return Real64x3{from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t, from.z + (to.z - from.z) * t};
}

void Line3D(const Real64x3* start, const Real64x3* end, const Real32x3* startColour, float startAlpha,
            const Real32x3* endColour, float endAlpha, int32_t list) {
    if (!start || !end || !startColour || !endColour) return;
    // A line that is fully transparent at both ends is not sent.
    if (startAlpha == 0.0f && endAlpha == 0.0f) return;
    Real64x3 a = *start;
    Real64x3 b = *end;
    const float da = Depth(a);
    const float db = Depth(b);
    if (da <= LINE_NEAR_DEPTH && db <= LINE_NEAR_DEPTH) return;
    // For example, with da = 0 and db = 819.2, t = 409.6/819.2 = 0.5, so the new start is the
    // midpoint, at depth 409.6. The divisor cannot be zero here, because one end lies beyond the
    // near depth and the other does not.
    if (da <= LINE_NEAR_DEPTH)
        a = Towards(*start, *end, static_cast<double>((LINE_NEAR_DEPTH - da) / (db - da)));
    else if (db <= LINE_NEAR_DEPTH)
        b = Towards(*end, *start, static_cast<double>((LINE_NEAR_DEPTH - db) / (da - db)));
    Real32x2 sa{}, sb{};
    float za = 0.0f, zb = 0.0f;
    TransContext_ProjectWorldPos(&sa, &za, &a);
    TransContext_ProjectWorldPos(&sb, &zb, &b);
    // Each vertex is screen x, y, depth, two zero texture coordinates, alpha, and then r, g, b.
    const QVertex v[2] = {
        {sa.x, sa.y, za, 0.0f, 0.0f, startAlpha, startColour->x, startColour->y, startColour->z},
        {sb.x, sb.y, zb, 0.0f, 0.0f, endAlpha, endColour->x, endColour->y, endColour->z}};
    // The line is opaque only when both alphas are exactly 1; any lower alpha selects the blended
    // flags.
    Send(v, startAlpha == 1.0f && endAlpha == 1.0f ? LINE_FLAGS_OPAQUE : LINE_FLAGS_BLENDED, list);
}

void Line2D(const Real32x3* start, const Real32x3* end, const Real32x3* colour, float alpha, int32_t list) {
    if (!start || !end || !colour) return;
    const QVertex v[2] = {{start->x, start->y, start->z, 0.0f, 0.0f, alpha, colour->x, colour->y, colour->z},
                          {end->x, end->y, end->z, 0.0f, 0.0f, alpha, colour->x, colour->y, colour->z}};
    Send(v, alpha == 1.0f ? LINE_FLAGS_OPAQUE : LINE_FLAGS_BLENDED, list);
}

}  // namespace

void Line_RegisterLine3D(const Real64x3* start, const Real64x3* end, const Real32x3* startColour, float startAlpha,
                         const Real32x3* endColour, float endAlpha) {
    Line3D(start, end, startColour, startAlpha, endColour, endAlpha, LINE_LIST_QUEUED);
}

void Line_DrawLine3D(const Real64x3* start, const Real64x3* end, const Real32x3* startColour, float startAlpha,
                     const Real32x3* endColour, float endAlpha) {
    Line3D(start, end, startColour, startAlpha, endColour, endAlpha, LINE_LIST_AT_ONCE);
}

void Line_RegisterLine2D(const Real32x3* start, const Real32x3* end, const Real32x3* colour, float alpha) {
    Line2D(start, end, colour, alpha, LINE_LIST_QUEUED);
}

void Line_DrawLine2D(const Real32x3* start, const Real32x3* end, const Real32x3* colour, float alpha) {
    Line2D(start, end, colour, alpha, LINE_LIST_AT_ONCE);
}
