// The editor's lightmap tools: texel placement, the level recalculation with
// its progress bar, the command-line bake, propagation and saved names.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/debugconsole.h"
#include "foundation/inputdevice.h"
#include "foundation/timer.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "presentation/display.h"
#include "presentation/fontmanager.h"
#include "presentation/lighting/lightmapinfo.h"
#include "presentation/qsprite.h"
#include "presentation/rendercontext.h"
#include "presentation/rendermode.h"
#include "presentation/textwindow.h"
#include "world/spline/splineobjsegment.h"

namespace {

constexpr int32_t kCancelKeyA = 1;
constexpr int32_t kCancelKeyB = 69;

// Module state shared by the calculation, progress-bar and saved-name tools; there is one instance
// for the whole process.
struct LightmapToolsModule {
    int32_t nCalculationTexels = 0;
    int32_t nCalculatedTexels = 0;
    ProgressBar* ptProgressBar = nullptr;
    // Rows of LIGHTMAP_SAVED_NAME_SIZE chars, LIGHTMAP_MAX_SAVED_NAMES rows once StartSave
    // allocates them; EndSave frees them and sets this back to null.
    char (*pazSavedNames)[LIGHTMAP_SAVED_NAME_SIZE] = nullptr;
    int32_t nSavedNames = 0;
    // Bit 1 marks that the start handler has run, and the command-line callbacks set bit 2 for
    // calculate and bit 4 for update.
    int32_t hasStarted = 0;  // the command-line bake runs once a process
};

LightmapToolsModule LightmapTools_t;

// True only while both keyboard slots report KEYBOARD_KEY_DOWN at once; placement checks this
// after every texel.
bool IsCancelKeyHeld() {
    return (Keyboard_tKeyboard.abyKey[kCancelKeyA] & KEYBOARD_KEY_DOWN) != 0 &&
           (Keyboard_tKeyboard.abyKey[kCancelKeyB] & KEYBOARD_KEY_DOWN) != 0;
}

// The nearest place found so far for a texel outside every triangle.
struct Nearest {
    // Starts far above any real distance, so the first candidate always replaces it; a null face
    // means no candidate was found.
    float fDistance = 1e30f;
    const MeshLightmapFace* ptFace = nullptr;
    int32_t nTriangle = -1;
    float s = 0.0f, t = 0.0f;
};

// Only a strictly smaller distance replaces the kept one, so on a tie the face and triangle
// visited first stay.
void Consider(Nearest* n, float distance, const MeshLightmapFace* face, int32_t triangle, float s, float t) {
    if (distance >= n->fDistance) return;
    *n = Nearest{distance, face, triangle, s, t};
}

// Distance in texels from p to segment a-b, and the parameter of the nearest point.
float SegmentDistance(const Real32x2& p, const Real32x2& a, const Real32x2& b, float* k) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float length2 = dx * dx + dy * dy;
    // When a and b coincide, length2 is 0 and param is 0, so the result is the distance to a.
    // Example: p=(2,1), a=(0,0), b=(4,0) gives param 8/16=0.5, nearest point (2,0) and distance 1.
    float param = length2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0.0f;
    param = param < 0.0f ? 0.0f : (param > 1.0f ? 1.0f : param);
    *k = param;
    const float x = a.x + param * dx - p.x, y = a.y + param * dy - p.y;
    return std::sqrt(x * x + y * y);
}

// The vertex position, passed through the spline-segment transform when the owner's type derives
// from that type and that type is registered.
Real32x3 Corner(const LightmapModelEntry* entry, const MeshLightmapVertex& v) {
    Real32x3 c{v.x, v.y, v.z};
    const QTaskType segment = SplineObjSegment_GetTaskType();
    if (entry->ptOwner && segment != QTASK_TYPE_UNDEFINED && QTask_IsQTaskTypeDerived(entry->ptOwner->nType, segment))
        SplineObjSegment_TransformVertex(entry->ptOwner, &c, &c);
    return c;
}

void FillTexel(LightmapCalculationTexel* out, const LightmapModelEntry* entry, const MeshLightmapData* lm,
               const MeshLightmapFace* face, int32_t triangle, float s, float t) {
    // s and t are weights along the edges ab and ac of this triangle, so the point is a + s*ab +
    // t*ac.
    const uint16_t* idx = face->pnIndices + 3 * triangle;
    const Real32x3 a = Corner(entry, lm->ptVertices[idx[0]]);
    const Real32x3 b = Corner(entry, lm->ptVertices[idx[1]]);
    const Real32x3 c = Corner(entry, lm->ptVertices[idx[2]]);
    const Real32x3 ab{b.x - a.x, b.y - a.y, b.z - a.z};
    const Real32x3 ac{c.x - a.x, c.y - a.y, c.z - a.z};
    // The normal is the cross product ab x ac. It is negated as it is normalised, and a degenerate
    // triangle of zero area gets (1,0,0).
    Real32x3 normal{ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
    if (length > 0.0f)
        normal = Real32x3{-normal.x / length, -normal.y / length, -normal.z / length};
    else
        normal = Real32x3{1.0f, 0.0f, 0.0f};
    // Example: s=0.5 and t=0 give the midpoint of edge ab.
    Real32x3 p{a.x + s * ab.x + t * ac.x, a.y + s * ab.y + t * ac.y, a.z + s * ab.z + t * ac.z};
    // Faces whose flag is 0 have the point lifted along the normal by LIGHTMAP_TEXEL_LIFT; flagged
    // faces keep it on the surface.
    if (face->nFlag == 0) {
        p.x += LIGHTMAP_TEXEL_LIFT * normal.x;
        p.y += LIGHTMAP_TEXEL_LIFT * normal.y;
        p.z += LIGHTMAP_TEXEL_LIFT * normal.z;
    }
    *out = LightmapCalculationTexel{p, normal, face->nFlag};
}

// Places one texel of lightmap a: on the triangle holding its centre, else on
// the nearest one within reach, else nowhere (all zero).
void PlaceTexel(LightmapCalculationTexel* out, const LightmapModelEntry* entry, const MeshLightmapData* lm, int32_t a,
                int32_t row, int32_t column) {
    const MeshLightmapSize& size = lm->ptSizes[a];
    const float w = size.nWidth, h = size.nHeight;
    // A zero scale is treated as 1 so the uv division below never divides by zero.
    const float scaleU = size.vScaleU != 0.0f ? size.vScaleU : 1.0f;
    const float scaleV = size.vScaleV != 0.0f ? size.vScaleV : 1.0f;
    // Texel centre in uv space: column 3 of a lightmap 8 wide gives x = 3.5/8 = 0.4375.
    const Real32x2 centre{(column + 0.5f) / w, (row + 0.5f) / h};
    Nearest nearest;
    for (int32_t f = 0; f < lm->nFaces; ++f) {
        const MeshLightmapFace* face = &lm->ptFaces[f];
        // Only faces assigned to lightmap a that have an index array are searched.
        if (face->nLightmap == -1 || face->nLightmap != a || !face->pnIndices) continue;
        for (int32_t k = 0; k < face->nTriangles; ++k) {
            const uint16_t* idx = face->pnIndices + 3 * k;
            // Triangles with a repeated index or an index past the vertex count are skipped.
            if (idx[0] == idx[1] || idx[1] == idx[2] || idx[0] == idx[2]) continue;
            if (idx[0] >= lm->nVertices || idx[1] >= lm->nVertices || idx[2] >= lm->nVertices) continue;
            Real32x2 uv[3];
            for (int32_t c = 0; c < 3; ++c)
                uv[c] = Real32x2{lm->ptVertices[idx[c]].u / scaleU, lm->ptVertices[idx[c]].v / scaleV};
            const Real32x2 p{centre.x - uv[0].x, centre.y - uv[0].y};
            const Real32x2 e1{uv[1].x - uv[0].x, uv[1].y - uv[0].y};
            const Real32x2 e2{uv[2].x - uv[0].x, uv[2].y - uv[0].y};
            float s = 0.0f, t = 0.0f;
            // The first triangle found to contain the centre wins, and the search stops there.
            if (Real32x2_PointOnTriangle(&s, &t, &p, &e1, &e2)) {
                FillTexel(out, entry, lm, face, k, s, t);
                return;
            }
            // In texels, to each corner and the nearest point of each edge.
            Real32x2 q[3];
            // Corners and centre are scaled by w and h so that distances, and LIGHTMAP_EDGE_REACH,
            // are measured in texels.
            for (int32_t c = 0; c < 3; ++c) q[c] = Real32x2{uv[c].x * w, uv[c].y * h};
            const Real32x2 pc{centre.x * w, centre.y * h};
            float param = 0.0f;
            const float toAB = SegmentDistance(pc, q[0], q[1], &param);
            // Each edge parameter is mapped to (s,t). AB gives (param,0), AC gives (0,param) and
            // BC gives (1-param,param); for example param 0.25 on BC gives s=0.75 and t=0.25.
            Consider(&nearest, toAB, face, k, param, 0.0f);
            const float toAC = SegmentDistance(pc, q[0], q[2], &param);
            Consider(&nearest, toAC, face, k, 0.0f, param);
            const float toBC = SegmentDistance(pc, q[1], q[2], &param);
            Consider(&nearest, toBC, face, k, 1.0f - param, param);
        }
    }
    // A nearest edge 1.2 texels away is accepted, while one 2 texels away leaves the texel all
    // zero.
    if (nearest.ptFace && nearest.fDistance <= LIGHTMAP_EDGE_REACH) {
        FillTexel(out, entry, lm, nearest.ptFace, nearest.nTriangle, nearest.s, nearest.t);
        return;
    }
    *out = LightmapCalculationTexel{};
}

// Runs the task's UpdateInternalData handler, as a pressed button does.
void Update(QTask* task) {
    // Passes a null context to the event.
    QTask_TriggerQTaskEvent(task, ParameterList_GetUpdateInternalDataQTaskEvent(), nullptr);
}

// Callbacks for the command-line switches; they only set bits that DUVStartHandler reads
// afterwards.
void OnCalculate(const char*) { LightmapTools_t.hasStarted |= 2; }
void OnUpdate(const char*) { LightmapTools_t.hasStarted |= 4; }

}  // namespace

void LightmapInfo_CreateCalculationLightmaps(LightmapModelEntry* entry, int32_t isForce) {
    // Needs a list, a VirModel and its Model; an entry missing any of them gets nothing.
    if (!entry || !entry->ptList || !entry->ptVirModel || !entry->ptVirModel->ptModel) return;
    LightmapList* list = entry->ptList;
    // Existing arrays are kept unless forced; when forced, they are freed before being placed
    // again.
    if (list->pptCalculation && !isForce) return;
    LightmapInfo_DeleteCalculationLightmaps(list);
    const MeshLightmapData* lm = entry->ptVirModel->ptModel->tHeader.ptLightmap;
    // When the mesh has no lightmap data or a different lightmap count, pptCalculation stays null.
    if (!lm || lm->nLightmaps != list->nLightmaps) return;
    // Row pointers start null, so after a cancel DeleteCalculationLightmaps can free rows that
    // were never made.
    list->pptCalculation = new LightmapCalculationTexel*[static_cast<size_t>(list->nLightmaps)]();
    for (int32_t a = 0; a < list->nLightmaps; ++a) {
        const int32_t w = list->atLightmaps[a].nWidth, h = list->atLightmaps[a].nHeight;
        // Zero-initialised, row-major at e*w+g, the same row-by-row order as the texels of a file.
        auto* texels = new LightmapCalculationTexel[static_cast<size_t>(w) * static_cast<size_t>(h)]();
        list->pptCalculation[a] = texels;
        for (int32_t e = 0; e < h; ++e)
            for (int32_t g = 0; g < w; ++g) {
                PlaceTexel(&texels[static_cast<size_t>(e) * w + g], entry, lm, a, e, g);
                // A cancel sets the global flag and returns at once, leaving the rows placed so
                // far; CalculateAll stops on that flag.
                if (IsCancelKeyHeld()) {
                    LightmapInfo_isCancel = 1;
                    return;
                }
            }
    }
}

// Accepts a null list or absent arrays, and clears the pointer so a second call does nothing.
void LightmapInfo_DeleteCalculationLightmaps(LightmapList* list) {
    if (!list || !list->pptCalculation) return;
    for (int32_t a = 0; a < list->nLightmaps; ++a) delete[] list->pptCalculation[a];
    delete[] list->pptCalculation;
    list->pptCalculation = nullptr;
}

void LightmapInfo_CalculateLightmaps(QTask*, int32_t, int32_t) {}
void LightmapInfo_CalculateCollFaceToRenderFaceTable(LightmapModelEntry*) {}

void LightmapInfo_CalculateAll(int32_t isUpdate) {
    LightmapToolsModule& m = LightmapTools_t;
    const DisplayMode* mode = Display_GetActiveMode();
    // Falls back to 640x480 when there is no active display mode.
    const int32_t width = mode ? mode->nWidth : 640, height = mode ? mode->nHeight : 480;
    const int32_t start = Timer_Read();
    // The 400-pixel-wide bar is centred horizontally, 280 pixels above the bottom of the display.
    m.ptProgressBar = ProgressBar_New((width - 400) / 2, height - 280);
    m.nCalculatedTexels = 0;
    m.nCalculationTexels = 0;
    // A copy: a handler may create or delete tasks.
    const std::vector<QTask*> tasks = LightmapInfo_GetTasks();
    for (QTask* t : tasks) {
        // The tracked tasks are treated as LightmapInfo objects.
        const LightmapInfo* l = reinterpret_cast<const LightmapInfo*>(t);
        // An update sums the texels still to calculate; a full calculation sums the allocated
        // texels.
        m.nCalculationTexels += isUpdate ? l->nTexelsToCalculate : l->nTexelsAllocated;
    }
    int32_t done = 0;
    for (QTask* t : tasks) {
        // Checked before each task, so a cancel raised inside one task's handler skips all the
        // remaining tasks.
        if (LightmapInfo_isCancel) break;
        LightmapInfo* l = reinterpret_cast<LightmapInfo*>(t);
        // Setting the flag and then firing UpdateInternalData lets the task's own handler do the
        // work.
        if (isUpdate)
            l->isUpdate = 1;
        else
            l->isCalculate = 1;
        Update(t);
        ++done;
    }
    ProgressBar_Delete(m.ptProgressBar);
    m.ptProgressBar = nullptr;
    // A cancel prints no summary, and this function leaves LightmapInfo_isCancel set.
    if (LightmapInfo_isCancel) return;
    // Example: 3725000 ms is 3725 s, printed as 1:02:05.
    const int32_t seconds = (Timer_Read() - start) / 1000;
    DebugConsole_printf("\nCalculated %d lightmapinfo tasks.\n", done);
    DebugConsole_printf("Total time: % 2d:%02d:%02d\n", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void LightmapInfo_SaveAll() {
    const QTaskEvent save = Level_GetSaveQTaskEvent();
    // A copy, as in CalculateAll; each task receives the level save event.
    const std::vector<QTask*> tasks = LightmapInfo_GetTasks();
    for (QTask* t : tasks) QTask_TriggerQTaskEvent(t, save, nullptr);
}

void LightmapInfo_PropagateLightmapInfo(QTask* source, QTask* task) {
    if (!source || !task) return;
    const QTaskType type = LightmapInfo_GetQTaskType();
    const QTaskEvent enumerate = LightmapInfo_GetEnumerateLightmapVirModelsEvent();
    const int32_t resolution = reinterpret_cast<const LightmapInfo*>(source)->nHemicubeResolution;
    // A task of another type whose type has an enumerate handler gets one LightmapInfo child,
    // created if it is absent, with the source's resolution and then updated.
    if (task->nType != type && QTask_GetHandler(enumerate, task->nType).pfContext) {
        QTask* own = QTask_GetFirstChildOfType(task, type);
        if (!own) own = QTask_NewFn(task, type, nullptr);
        if (own) {
            reinterpret_cast<LightmapInfo*>(own)->nHemicubeResolution = resolution;
            Update(own);
        }
    }
    // Recursion covers the whole subtree but never descends into LightmapInfo tasks.
    for (QTask* c = QTask_GetFirstChild(task); c; c = QTask_GetNextSibling(c))
        if (c->nType != type) LightmapInfo_PropagateLightmapInfo(source, c);
}

void* LightmapInfo_DUVStartHandler(QTask* task, void*) {
    LightmapToolsModule& m = LightmapTools_t;
    // Only the first call does anything; later calls return at once because bit 1 is already set.
    if (m.hasStarted & 1) return nullptr;
    m.hasStarted = 1;
    AppMain_ParseCmdLineArgs("CalculateLightmapsSaveAndQuit", OnCalculate);
    AppMain_ParseCmdLineArgs("UpdateLightmapsSaveAndQuit", OnUpdate);
    LightmapInfo* l = reinterpret_cast<LightmapInfo*>(task);
    // When both switches are given, calculate takes precedence over update.
    if (m.hasStarted & 2)
        l->isCalculateAllAndSave = 1;
    else if (m.hasStarted & 4)
        l->isUpdateAllAndSave = 1;
    else
        return nullptr;
    // The task's handler runs the whole bake and save, and then the application quits.
    Update(task);
    App_Quit();
}

void* LightmapInfo_DUVCreateHandler(QTask*, void* context) {
    auto* placement = static_cast<LightmapPlacement*>(context);
    if (!placement) return nullptr;
    // Allowed only under a parent that has no LightmapInfo child yet, which keeps at most one per
    // parent.
    placement->isAllowed =
        placement->ptParent && !QTask_GetFirstChildOfType(placement->ptParent, LightmapInfo_GetQTaskType()) ? 1 : 0;
    return nullptr;
}

void LightmapInfo_StartSave() {
    LightmapToolsModule& m = LightmapTools_t;
    // The buffer survives repeated StartSave calls; only the count is reset.
    if (!m.pazSavedNames) m.pazSavedNames = new char[LIGHTMAP_MAX_SAVED_NAMES][LIGHTMAP_SAVED_NAME_SIZE];
    m.nSavedNames = 0;
}

int32_t LightmapInfo_RegisterOLM(const char* name) {
    LightmapToolsModule& m = LightmapTools_t;
    // Returns 0 when StartSave has not run or the table is full.
    if (!m.pazSavedNames || m.nSavedNames >= LIGHTMAP_MAX_SAVED_NAMES) return 0;
    // Names longer than 99 chars are truncated, and a null name is stored as empty.
    std::snprintf(m.pazSavedNames[m.nSavedNames], LIGHTMAP_SAVED_NAME_SIZE, "%s", name ? name : "");
    ++m.nSavedNames;
    return 1;
}

int32_t LightmapInfo_GetNumberOfSavedNames() { return LightmapTools_t.nSavedNames; }

void LightmapInfo_EndSave() {
    LightmapToolsModule& m = LightmapTools_t;
    delete[] m.pazSavedNames;
    m.pazSavedNames = nullptr;
    m.nSavedNames = 0;
    // Ending a save also clears the level's updated flag.
    LightmapInfo_isUpdated = 0;
}

// ---- Progress bar ----

ProgressBar* ProgressBar_New(int32_t x, int32_t y) {
    auto* bar = new ProgressBar{};
    bar->nX = x;
    bar->nY = y;
    bar->ptFont = Font_Load("LOCAL:debug.fnt");
    // A 380x100 text window placed 10 pixels inside the 400x120 frame that Draw paints.
    bar->ptWindow = TextWindow_New(bar->ptFont, 380, 100);
    TextWindow_SetPos(bar->ptWindow, x + 10, y + 10);
    TextWindow_SetPri(bar->ptWindow, -1);
    TextWindow_Show(bar->ptWindow, 1);
    bar->ptContext = new RenderContext;
    RenderContext_Alloc(bar->ptContext, 1);
    bar->nStartTime = Timer_Read();
    return bar;
}

void ProgressBar_Delete(ProgressBar* bar) {
    if (!bar) return;
    // Three cleared and swapped frames are presented before the window and context are torn down.
    for (int32_t i = 0; i < 3; ++i) {
        ProgressBar_BeginScene();
        ProgressBar_EndScene();
    }
    TextWindow_Delete(bar->ptWindow);
    // The font may be null when loading failed.
    if (bar->ptFont) Font_Delete(bar->ptFont);
    RenderContext_DeAlloc(bar->ptContext);
    delete bar->ptContext;
    delete bar;
}

void ProgressBar_BeginScene() { RenderMode_CallActive(Display_GetClearMethod(), nullptr); }
void ProgressBar_EndScene() { RenderMode_CallActive(Display_GetSwapBuffersMethod(), nullptr); }

void ProgressBar_FormatText(char* out, size_t size, const char* text, float fraction, int32_t elapsed) {
    // The negated test also turns a NaN fraction into 0.
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    const int32_t seconds = elapsed / 1000;
    // Time left is total estimate minus elapsed: 120 s at 0.25 gives 480-120 = 360 s, shown as
    // 0:06:00. A fraction of 0 gives 0.
    const int32_t left = fraction > 0.0f ? static_cast<int32_t>(seconds / fraction - seconds) : 0;
    // Hour fields wrap at 24.
    std::snprintf(out, size,
                  "%s\n\n%d%% complete\n\nElapsed time:         %2d:%02d:%02d\nEstimated time left:  %2d:%02d:%02d\n\n"
                  "Press and hold Ctrl+Shift+C to cancel\n",
                  text ? text : "", static_cast<int32_t>(fraction * 100.0f), seconds / 3600 % 24, seconds / 60 % 60,
                  seconds % 60, left / 3600 % 24, left / 60 % 60, left % 60);
}

void ProgressBar_Draw(ProgressBar* bar, float fraction, const char* text) {
    if (!bar) return;
    if (!(fraction >= 0.0f)) fraction = 0.0f;
    if (fraction > 1.0f) fraction = 1.0f;
    // The bar draws over the whole display; whatever context was active is
    // active again afterwards.
    const RenderContext saved = RenderContext_tActiveRenderContext;
    const DisplayMode* mode = Display_GetActiveMode();
    RenderContext_SetDisplayArea(bar->ptContext, 0.0f, 0.0f, mode ? static_cast<float>(mode->nWidth) : 640.0f,
                                 mode ? static_cast<float>(mode->nHeight) : 480.0f);
    RenderContext_SetActiveRenderContext(bar->ptContext, 0);
    const float x = static_cast<float>(bar->nX), y = static_cast<float>(bar->nY);
    struct Box {
        float x, y, w, h, r, g, b;
    };
    // Boxes are offsets from the bar's origin: frame, shadow and fill, the track, and the filled
    // part whose width is fraction*378, so 0.5 gives 189 pixels.
    const Box boxes[7] = {{0, 0, 399, 119, 128, 128, 128}, {1, 1, 399, 119, 40, 40, 40},
                          {1, 1, 398, 118, 80, 80, 80},    {10, 90, 379, 19, 40, 40, 40},
                          {11, 91, 379, 19, 128, 128, 128}, {11, 91, 378, 18, 80, 80, 80},
                          {11, 91, fraction * 378.0f, 18, 0, 0, 80}};
    for (const Box& b : boxes) QSprite_RegisterBlank(x + b.x, y + b.y, b.w, b.h, b.r, b.g, b.b, 0, 0);
    char status[TEXTWINDOW_FORMAT_SIZE];
    // Elapsed time counts from the bar's creation, not from the start of the calculation.
    ProgressBar_FormatText(status, sizeof status, text, fraction, Timer_Read() - bar->nStartTime);
    TextWindow_Clear(bar->ptWindow);
    TextWindow_PrintText(bar->ptWindow, status);
    TextWindow_Register(bar->ptWindow);
    RenderContext_InvalidateActiveRenderContext();
    RenderContext_tActiveRenderContext = saved;
}
