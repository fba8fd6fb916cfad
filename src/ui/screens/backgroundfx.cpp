/*
 * Draws three faint vector figures from constant tables. Run adds one to vTime each tick. Draw
 * nulls the active texture and palette and then draws every figure twice, at vTime and at vTime +
 * 1. For each figure, BackgroundFX_GetTransform gives an angle, scale and translation, which
 * MatrixOf turns into a Matrix. Apply maps line ends, circle centres and the grid centre through
 * that Matrix, and every segment reaches the active render mode as a vertex strip with one fixed
 * colour and alpha.
 */
#include "ui/screens/backgroundfx.h"

#include <cmath>

#include "presentation/qvertex.h"
#include "presentation/rendermode.h"
#include "level/parameterlist.h"
#include "presentation/screen.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float BACKGROUNDFX_RED = 0.4f;
constexpr float BACKGROUNDFX_GREEN = 0.6f;
constexpr float BACKGROUNDFX_BLUE = 1.0f;
constexpr float BACKGROUNDFX_ALPHA = 0.075f;
// Every strip is registered with alpha blending, in list 0.
constexpr int32_t BACKGROUNDFX_RENDER_FLAGS = QVERTEX_FLAG_ALPHA;
constexpr int32_t BACKGROUNDFX_LIST = 0;
// Pixels of circumference per circle segment.
constexpr float BACKGROUNDFX_SEGMENT_LENGTH = 20.0f;
// Grid lines step by a twentieth of the grid, whatever its counts.
constexpr float BACKGROUNDFX_GRID_DIVISOR = 20.0f;

// Line, circle and grid coordinates are in figure space, before the figure's Matrix is applied.
struct Line {
    float x0, y0, x1, y1;
};
struct Circle {
    float x, y, radius;
};
struct Grid {
    int32_t nAcross, nDown;
    float x, y, width, height;
};
struct LineSet {
    int32_t nLines;
    const Line* ptLines;
};
struct Figure {
    const LineSet* ptLineSet;
    int32_t nCircles;
    const Circle* ptCircles;
    const Grid* ptGrid;
};

// A 20 by 20 grid, 300 units square, centred on the figure's origin.
constexpr Grid BackgroundFX_atGridFX[1] = {{20, 20, 0.0f, 0.0f, 300.0f, 300.0f}};
constexpr Line kLines1[] = {{0, 70, 0, 300}, {5, 70, 5, 300}, {0, -80, 0, -300}, {90, 0, 300, 0}, {-65, 65, -190, 190}};
constexpr Line kLines2[] = {{-300, -100, 300, -100}, {-300, 100, 300, 100}, {-200, 100, -200, -100},
                            {200, 100, 200, -100}, {0, -400, 0, 150}};
constexpr LineSet BackgroundFX_tLineFX = {5, kLines1};
constexpr LineSet BackgroundFX_tLineFX2 = {5, kLines2};
constexpr Circle kCircles1[] = {{0, 0, 100}, {28, -28, 60}};
constexpr Circle kCircles2[] = {{0, -100, 200}};
// Figure 0 is only the grid. Figures 1 and 2 are a line set with circles. A null part, or a circle
// count of 0, is skipped.
constexpr Figure BackgroundFX_atObjects[BACKGROUNDFX_FIGURES] = {
    {nullptr, 0, nullptr, &BackgroundFX_atGridFX[0]},
    {&BackgroundFX_tLineFX, 2, kCircles1, nullptr},
    {&BackgroundFX_tLineFX2, 1, kCircles2, nullptr},
};

struct BackgroundFXModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
};
BackgroundFXModule BackgroundFX_t;

// The figure's 2D transform: rotation and scale, then translation.
struct Matrix {
    // (m0, m1) is the scaled, turned x axis and (m2, m3) the scaled, turned y axis; s is the bare
    // scale used for radii.
    float m0, m1, m2, m3, tx, ty, s;
    // Example at angle 0, scale 2 and translation (200, 300): the point (100, 0) maps to (400,
    // 300).
    void Apply(float px, float py, float* x, float* y) const {
        *x = px * m0 + py * m2 + tx;
        *y = px * m1 + py * m3 + ty;
    }
};

// Example: figure 0 at time 0 has angle 0 and scale 1.5, giving m0 = m3 = 1.5, m1 = m2 = 0 and
// translation (200, 300).
Matrix MatrixOf(const BackgroundFXTransform& t) {
    const float c = t.vScale * std::cos(t.vAngle);
    const float s = t.vScale * std::sin(t.vAngle);
    return Matrix{c, s, -s, c, t.vX, t.vY, t.vScale};
}

QVertex Vertex(float x, float y) {
    return QVertex{x, y, 0.0f, 0.0f, 0.0f, BACKGROUNDFX_ALPHA, BACKGROUNDFX_RED, BACKGROUNDFX_GREEN, BACKGROUNDFX_BLUE};
}

// Hands n vertices to the active render mode's registered strip method. Every line and circle goes
// through here.
void Strip(const QVertex* v, int32_t n) {
    QVertexStrip strip{1, BACKGROUNDFX_RENDER_FLAGS, BACKGROUNDFX_LIST, n, v};
    RenderMode_CallActive(QVertex_GetRegisterStripMethod(), &strip);
}

void DrawLine(float x0, float y0, float x1, float y1) {
    const QVertex v[2] = {Vertex(x0, y0), Vertex(x1, y1)};
    Strip(v, 2);
}

// Only the centre goes through the Matrix. The points are then laid out around it with the scaled
// radius, since a circle looks the same at any rotation.
void DrawCircle(const Matrix& m, const Circle& c) {
    float cx, cy;
    m.Apply(c.x, c.y, &cx, &cy);
    const float r = c.radius * m.s;
    // Example: the circle of radius 60 at scale 1.15 gives 2π·69/20 ≈ 21.7, so 21 segments. The
    // radius-100 circle at scale 1.5 would need 47 and is capped at 40.
    const int32_t n = BackgroundFX_GetCircleSegments(c.radius, m.s);
    // One slot more than the segment cap, for the closing vertex.
    QVertex v[BACKGROUNDFX_MAX_CIRCLE_SEGMENTS + 1];
    for (int32_t i = 0; i < n; ++i) {
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
        v[i] = Vertex(cx + r * std::cos(a), cy + r * std::sin(a));
    }
    // Repeating the first point closes the ring.
    v[n] = v[0];
    Strip(v, n + 1);
}

void DrawGrid(const Matrix& m, const Grid& g) {
    float cx, cy;
    m.Apply(g.x, g.y, &cx, &cy);
    // (wx, wy) spans the grid's width along the transformed x axis and (hx, hy) its height along
    // the transformed y axis, with scale and rotation included.
    const float wx = g.width * m.m0, wy = g.width * m.m1;
    const float hx = g.height * m.m2, hy = g.height * m.m3;
    // The corner is the mapped centre minus half of both spans. Example: scale 1.5, angle 0,
    // centre (200, 300) gives spans of 450, so the corner is (-25, 75).
    const float ox = cx - (wx + hx) * 0.5f, oy = cy - (wy + hy) * 0.5f;
    // Lines parallel to the width, stepped along the height by i/20. With nAcross = 20 the 21
    // lines run from edge to edge. In the example, i = 10 draws from (-25, 300) to (425, 300).
    for (int32_t i = 0; i <= g.nAcross; ++i) {
        const float k = static_cast<float>(i) / BACKGROUNDFX_GRID_DIVISOR;
        DrawLine(ox + hx * k, oy + hy * k, ox + hx * k + wx, oy + hy * k + wy);
    }
    // Lines parallel to the height, stepped along the width in the same way.
    for (int32_t i = 0; i <= g.nDown; ++i) {
        const float k = static_cast<float>(i) / BACKGROUNDFX_GRID_DIVISOR;
        DrawLine(ox + wx * k, oy + wy * k, ox + wx * k + hx, oy + wy * k + hy);
    }
}

void DrawFigures(float time) {
    for (int32_t f = 0; f < BACKGROUNDFX_FIGURES; ++f) {
        const Figure& fig = BackgroundFX_atObjects[f];
        // The transform is computed again for every figure and every call, so the two passes of
        // Draw differ by one tick of motion.
        const Matrix m = MatrixOf(BackgroundFX_GetTransform(f, time));
        if (fig.ptLineSet) {
            for (int32_t i = 0; i < fig.ptLineSet->nLines; ++i) {
                const Line& l = fig.ptLineSet->ptLines[i];
                float x0, y0, x1, y1;
                m.Apply(l.x0, l.y0, &x0, &y0);
                m.Apply(l.x1, l.y1, &x1, &y1);
                DrawLine(x0, y0, x1, y1);
            }
        }
        for (int32_t i = 0; i < fig.nCircles; ++i) DrawCircle(m, fig.ptCircles[i]);
        if (fig.ptGrid) DrawGrid(m, *fig.ptGrid);
    }
}

BackgroundFX* AsFX(QTask* task) { return reinterpret_cast<BackgroundFX*>(task); }

void* Create(QTask* task, void*) {
    AsFX(task)->vTime = 0.0f;
    return nullptr;
}

void* Run(QTask* task) {
    AsFX(task)->vTime += 1.0f;
    return nullptr;
}

void* Draw(QTask* task) {
    // The active texture and palette are nulled before any strip is registered.
    QVertex_ptActiveTexture = nullptr;
    QVertex_ptActivePalette = nullptr;
    const float t = AsFX(task)->vTime;
    DrawFigures(t);
    DrawFigures(t + 1.0f);
    return nullptr;
}

}  // namespace

BackgroundFXTransform BackgroundFX_GetTransform(int32_t figure, float t) {
    switch (figure) {
        case 0:
            // Figure 0 turns at t/500 rad per tick, and its scale swings between 1.0 and 1.5.
            return {t / 500.0f, std::cos(t / 200.0f) * 0.25f + 1.25f, 200.0f, 300.0f};
        case 1:
            // Figure 1 turns the other way, and its scale swings between 1.0 and 1.3.
            return {-t / 700.0f, std::cos(t / 400.0f) * 0.15f + 1.15f, 400.0f, 250.0f};
        default:
            // Any index other than 0 or 1 takes this case. Its scale swings between 1 and 3 and is
            // 2 at t = 0.
            return {t / 900.0f, std::sin(t / 300.0f) + 2.0f, 150.0f, 250.0f};
    }
}

int32_t BackgroundFX_GetCircleSegments(float radius, float scale) {
    // The count is the scaled circumference in 20-pixel pieces, truncated. Example: radius 100 at
    // scale 1 gives 31.4, so 31.
    const float n = 2.0f * kPi * radius * scale / BACKGROUNDFX_SEGMENT_LENGTH;
    // A tiny circle still gets a triangle rather than a division by zero.
    if (!(n >= static_cast<float>(BACKGROUNDFX_MIN_CIRCLE_SEGMENTS))) return BACKGROUNDFX_MIN_CIRCLE_SEGMENTS;
    // Values from 40 up give 40, which keeps DrawCircle inside its vertex array.
    if (n >= static_cast<float>(BACKGROUNDFX_MAX_CIRCLE_SEGMENTS)) return BACKGROUNDFX_MAX_CIRCLE_SEGMENTS;
    return static_cast<int32_t>(n);
}

// Before Open, the type is still undefined when this is called.
QTask* BackgroundFX_New(QTask* parent) { return QTask_NewFn(parent, BackgroundFX_t.eType, nullptr); }

void BackgroundFX_Delete(QTask* task) {
    if (task) QTask_Delete(task);
}

void BackgroundFX_Open() {
    const QTaskType t = QTask_NewQTaskType("BackgroundFX", sizeof(BackgroundFX), QTask_GetBaseQTaskType(), 0);
    BackgroundFX_t.eType = t;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, Create);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, Run);
    QTask_LinkQTaskEventHandlerNoContextFn(t, Screen_GetDrawQTaskEvent(), Draw);
    // Deletion needs no cleanup, since the record holds only vTime.
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, QTask_NullHandlerNoContext);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(), QTask_NullHandler);
}

void BackgroundFX_Close() {
    // Close only deletes a type that was created, and clears the id so a repeated Close does
    // nothing.
    if (BackgroundFX_t.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(BackgroundFX_t.eType);
    BackgroundFX_t.eType = QTASK_TYPE_UNDEFINED;
}

QTaskType BackgroundFX_GetQTaskType() { return BackgroundFX_t.eType; }
