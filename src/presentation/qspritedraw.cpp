// The sprite register family: every 2D element reaches the back end as one
// strip request built here, on the stack, for the one call.
#include <cmath>

#include "presentation/qsprite.h"
#include "presentation/qvertex.h"
#include "presentation/rendermode.h"

namespace {

// Colour inputs run 0..255 with 128 as full intensity, so 128 becomes 1.0 and 255 about 1.99.
constexpr float QSPRITE_COLOUR_SCALE = 1.0f / 128.0f;

QVertex Vertex(float x, float y, float z, float u, float v, float alpha, float r, float g, float b) {
    return QVertex{x, y, z, u, v, alpha, r * QSPRITE_COLOUR_SCALE, g * QSPRITE_COLOUR_SCALE, b * QSPRITE_COLOUR_SCALE};
}

// Sets the active texture and palette and leaves them set after the call returns. The vertices
// live on the caller's stack only for this call. Returns whatever the active render mode's
// register-strip method returns.
void* Send(const QVertex* vertices, int32_t n, int32_t isLineStrip, uint32_t flags, int32_t list,
           const Texture* texture, const Palette* palette) {
    QVertex_ptActiveTexture = texture;
    QVertex_ptActivePalette = palette;
    QVertexStrip strip{isLineStrip, static_cast<int32_t>(flags), list, n, vertices};
    return RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

// The frame's record, or null for a number the set does not hold.
const QSpriteFrame* Frame(const QSprite* sprite, int32_t frame) {
    // Valid frame numbers stop below nFrames, so the header entry is never drawn.
    if (!sprite || !sprite->ptFrames || frame < 0 || frame >= sprite->nFrames) return nullptr;
    return &sprite->ptFrames[frame];
}

// A box is two vertices, top-left and bottom-right, with texture coordinates 0 to 1 and no texture
// or palette.
void* Box(float x, float y, float width, float height, float r, float g, float b, float alpha, float z,
          uint32_t flags, int32_t list) {
    const QVertex v[2] = {Vertex(x, y, z, 0.0f, 0.0f, alpha, r, g, b),
                          Vertex(x + width, y + height, z, 1.0f, 1.0f, alpha, r, g, b)};
    return Send(v, 2, 0, flags, list, nullptr, nullptr);
}

// Null for a frame the set lacks. The frame's offsets shift the box: x 100 with offset -3 gives
// left 97 and right 97 plus the frame width.
void* Placed(const QSprite* sprite, float x, float y, float r, float g, float b, float alpha, float z, int32_t frame,
             uint32_t flags, int32_t list) {
    const QSpriteFrame* f = Frame(sprite, frame);
    if (!f) return nullptr;
    const float left = x + f->nXOffset;
    const float top = y + f->nYOffset;
    const QVertex v[2] = {Vertex(left, top, z, f->fLeftU, f->fTopV, alpha, r, g, b),
                          Vertex(left + f->nWidth, top + f->nHeight, z, f->fRightU, f->fBottomV, alpha, r, g, b)};
    return Send(v, 2, 0, flags, list, f->ptTexture, sprite->ptPalette);
}

// Four corners with their own texture coordinates, colours and alphas.
void* Quad(const QSprite* sprite, const QSpriteCorners& c, const float uv[8], const QSpriteRGB colours[4],
           const float alphas[4], float z, int32_t frame, uint32_t flags, int32_t list) {
    // Null for an unknown frame, before any corner is read.
    const QSpriteFrame* f = Frame(sprite, frame);
    if (!f) return nullptr;
    const float xy[8] = {c.fX0, c.fY0, c.fX1, c.fY1, c.fX2, c.fY2, c.fX3, c.fY3};
    QVertex v[4];
    // The vertices keep the corner order top-left, top-right, bottom-left, bottom-right.
    for (int32_t i = 0; i < 4; ++i)
        v[i] = Vertex(xy[2 * i], xy[2 * i + 1], z, uv[2 * i], uv[2 * i + 1], alphas[i], colours[i].fR, colours[i].fG,
                      colours[i].fB);
    return Send(v, 4, 0, flags, list, f->ptTexture, sprite->ptPalette);
}

// The frame's own texture coordinates at the four corners.
void FrameUV(const QSprite* sprite, int32_t frame, float uv[8]) {
    // An unknown frame gives all zeros, but Quad then returns null, so they are never sent.
    const QSpriteFrame* f = Frame(sprite, frame);
    const float l = f ? f->fLeftU : 0.0f, t = f ? f->fTopV : 0.0f, r = f ? f->fRightU : 0.0f,
                b = f ? f->fBottomV : 0.0f;
    // Pairs in corner order: (l,t), (r,t), (l,b), (r,b).
    const float out[8] = {l, t, r, t, l, b, r, b};
    for (int32_t i = 0; i < 8; ++i) uv[i] = out[i];
}

void* OneColourQuad(const QSprite* sprite, const QSpriteCorners& c, const float uv[8], float r, float g, float b,
                    float alpha, float z, int32_t frame, uint32_t flags, int32_t list) {
    const QSpriteRGB colours[4] = {{r, g, b}, {r, g, b}, {r, g, b}, {r, g, b}};
    const float alphas[4] = {alpha, alpha, alpha, alpha};
    return Quad(sprite, c, uv, colours, alphas, z, frame, flags, list);
}

}  // namespace

// The Blank family passes 1.0 for the alpha or depth its name lacks.
void* QSprite_RegisterBlank(float x, float y, float width, float height, float r, float g, float b, uint32_t flags,
                            int32_t list) {
    return Box(x, y, width, height, r, g, b, 1.0f, 1.0f, flags, list);
}

void* QSprite_RegisterBlankZ(float x, float y, float width, float height, float r, float g, float b, uint32_t flags,
                             int32_t list, float z) {
    return Box(x, y, width, height, r, g, b, 1.0f, z, flags, list);
}

void* QSprite_RegisterBlankA(float x, float y, float width, float height, float r, float g, float b, float alpha,
                             uint32_t flags, int32_t list) {
    return Box(x, y, width, height, r, g, b, alpha, 1.0f, flags, list);
}

void* QSprite_RegisterBlankAZ(float x, float y, float width, float height, float r, float g, float b, float alpha,
                              float z, uint32_t flags, int32_t list) {
    return Box(x, y, width, height, r, g, b, alpha, z, flags, list);
}

void* QSprite_RegisterBlank4RGBAZ(float x, float y, float width, float height, const QSpriteRGB colours[4],
                                  const float alphas[4], float z, uint32_t flags, int32_t list) {
    // The corners follow the order of the colours and alphas arrays. The texture coordinates cover
    // 0..1 even though no texture is set.
    const float xy[8] = {x, y, x + width, y, x, y + height, x + width, y + height};
    const float uv[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};
    QVertex v[4];
    for (int32_t i = 0; i < 4; ++i)
        v[i] = Vertex(xy[2 * i], xy[2 * i + 1], z, uv[2 * i], uv[2 * i + 1], alphas[i], colours[i].fR, colours[i].fG,
                      colours[i].fB);
    return Send(v, 4, 0, flags, list, nullptr, nullptr);
}

// Register, RegisterZ and RegisterAZ differ only in passing 1.0 for a missing alpha or depth.
void* QSprite_Register(const QSprite* sprite, float x, float y, float r, float g, float b, int32_t frame,
                       uint32_t flags, int32_t list) {
    return Placed(sprite, x, y, r, g, b, 1.0f, 1.0f, frame, flags, list);
}

void* QSprite_RegisterZ(const QSprite* sprite, float x, float y, float r, float g, float b, int32_t frame,
                        uint32_t flags, int32_t list, float z) {
    return Placed(sprite, x, y, r, g, b, 1.0f, z, frame, flags, list);
}

void* QSprite_RegisterAZ(const QSprite* sprite, float x, float y, float r, float g, float b, float alpha, float z,
                         int32_t frame, uint32_t flags, int32_t list) {
    return Placed(sprite, x, y, r, g, b, alpha, z, frame, flags, list);
}

void* QSprite_Register4(const QSprite* sprite, const QSpriteCorners& corners, float r, float g, float b, int32_t frame,
                        uint32_t flags, int32_t list) {
    float uv[8];
    // The frame's own texture rectangle is stretched over the given corners.
    FrameUV(sprite, frame, uv);
    return OneColourQuad(sprite, corners, uv, r, g, b, 1.0f, 1.0f, frame, flags, list);
}

void* QSprite_Register4AZ(const QSprite* sprite, const QSpriteCorners& corners, float r, float g, float b, float alpha,
                          float z, int32_t frame, uint32_t flags, int32_t list) {
    float uv[8];
    FrameUV(sprite, frame, uv);
    return OneColourQuad(sprite, corners, uv, r, g, b, alpha, z, frame, flags, list);
}

// The caller's uv pairs replace the frame's rectangle, in corner order.
void* QSprite_Register4AZUV(const QSprite* sprite, const QSpriteCorners& corners, const float uv[8], float r, float g,
                            float b, float alpha, float z, int32_t frame, uint32_t flags, int32_t list) {
    return OneColourQuad(sprite, corners, uv, r, g, b, alpha, z, frame, flags, list);
}

void* QSprite_Register4RGBAZ(const QSprite* sprite, const QSpriteCorners& corners, const QSpriteRGB colours[4],
                             const float alphas[4], float z, int32_t frame, uint32_t flags, int32_t list) {
    float uv[8];
    FrameUV(sprite, frame, uv);
    return Quad(sprite, corners, uv, colours, alphas, z, frame, flags, list);
}

void* QSprite_RegisterLine(float x0, float y0, float z0, float x1, float y1, float z1, float r0, float g0, float b0,
                           float r1, float g1, float b1, float alpha, float width, uint32_t flags, int32_t list) {
    // Exactly 1.0 selects a two-vertex line strip, with both ends moved half a pixel up and left.
    if (width == 1.0f) {
        const QVertex v[2] = {Vertex(x0 - 0.5f, y0 - 0.5f, z0, 0.0f, 0.0f, alpha, r0, g0, b0),
                              Vertex(x1 - 0.5f, y1 - 0.5f, z1, 0.0f, 0.0f, alpha, r1, g1, b1)};
        return Send(v, 2, 1, flags, list, nullptr, nullptr);
    }
    float dx = x1 - x0;
    float dy = y1 - y0;
    const float length = std::sqrt(dx * dx + dy * dy);
    // A zero-length line points along x, so the quad still has its width.
    if (length > 0.0f) {
        dx /= length;
        dy /= length;
    } else {
        dx = 1.0f;
        dy = 0.0f;
    }
    // The direction is scaled to half the width and turned 90 degrees for the sides. From (0,0) to
    // (10,0) with width 4: d = (2,0) and n = (0,2). The ends become (-2,0) and (12,0), and the
    // corners are (-2,-2), (-2,2), (12,-2) and (12,2).
    const float half = width * 0.5f;
    dx *= half;
    dy *= half;
    const float nx = -dy;
    const float ny = dx;
    const float ax = x0 - dx, ay = y0 - dy, bx = x1 + dx, by = y1 + dy;
    // Each end keeps its own depth and colour, so both run along the line.
    const QVertex v[4] = {Vertex(ax - nx, ay - ny, z0, 0.0f, 0.0f, alpha, r0, g0, b0),
                          Vertex(ax + nx, ay + ny, z0, 0.0f, 0.0f, alpha, r0, g0, b0),
                          Vertex(bx - nx, by - ny, z1, 0.0f, 0.0f, alpha, r1, g1, b1),
                          Vertex(bx + nx, by + ny, z1, 0.0f, 0.0f, alpha, r1, g1, b1)};
    return Send(v, 4, 0, flags, list, nullptr, nullptr);
}

int32_t QSprite_RegisterLineMesh(const float* points, int32_t n, float x, float y, float z, float r, float g, float b,
                                 float alpha, float width, float angle, float scaleX, float scaleY, uint32_t flags,
                                 int32_t list) {
    // Null points or fewer than 2 points register nothing.
    if (!points || n < 2) return 0;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    auto place = [&](int32_t i, float* px, float* py) {
        float u = points[2 * i] * scaleX;
        float v = points[2 * i + 1] * scaleY;
        // Scaling comes before turning, and an angle of 0 skips the turn.
        if (angle != 0.0f) {
            const float turned = c * u - s * v;
            v = s * u + c * v;
            u = turned;
        }
        *px = u + x;
        *py = v + y;
    };
    // Each neighbouring pair is a separate line request in one colour. Their results are not kept,
    // so the count is of lines tried, not lines drawn.
    for (int32_t i = 0; i + 1 < n; ++i) {
        float ax, ay, bx, by;
        place(i, &ax, &ay);
        place(i + 1, &bx, &by);
        QSprite_RegisterLine(ax, ay, z, bx, by, z, r, g, b, r, g, b, alpha, width, flags, list);
    }
    return n - 1;
}

void QSprite_CreateCircleSegment(float* points, float start, float end, float radius, int32_t n) {
    if (!points || n < 2) return;
    // Dividing by n - 1 puts the last point at end: n = 3 from 0 to pi gives angles 0, pi/2 and
    // pi. Adding step each time lets float error build up over long runs.
    const float step = (end - start) / static_cast<float>(n - 1);
    float a = start;
    for (int32_t i = 0; i < n; ++i) {
        points[2 * i] = std::cos(a) * radius;
        points[2 * i + 1] = std::sin(a) * radius;
        a += step;
    }
}

int32_t QSprite_CalcCircleSegmentVertices(float start, float end, float radius, float quality) {
    // Grows with the square root of the radius and with the arc: radius 16, quality 1 and arc pi
    // give 6.28, truncated to 6 and returned as 7.
    const float n = std::sqrt(radius) * 0.5f * quality * (end - start);
    // Truncated toward zero; a NaN counts as 0 and a huge arc is held below
    // the int32 range.
    if (!(n >= 1.0f)) return 2;
    const int32_t whole = n < 2.0e9f ? static_cast<int32_t>(n) : 2000000000;
    // One more than the whole count, and never below 2.
    return whole + 1 > 2 ? whole + 1 : 2;
}
