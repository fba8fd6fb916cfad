/*
 * Provides an editor level object, derived from the BspTreeDynCubeObj type, that names a BSP file
 * and loads it into the task whenever its internal data is updated. The load stops the program
 * when the file is not there. BspTreeEdit_Open builds the editor list of position, size, a
 * Generate button and the file name, then registers the type with a get-list handler; Close
 * deletes both. BspTreeEdit_Test runs the score-list generation on a small random triangle set
 * with a fixed seed.
 */
#include "levelobjects/bsptreeedit.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/ldebug.h"
#include "foundation/resource.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"

namespace {

// File name a newly created object starts with.
constexpr char kDefaultFileName[] = "ChangeThis.bsp";
constexpr int32_t kTestPoints = 12;
constexpr int32_t kTestTriangles = 4;

struct BspTreeEditModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
BspTreeEditModule BspTreeEdit_t;

// Declares no run or script-symbol handlers and no serialize list; objects are saved without their
// children.
const LevelObjectType BspTreeEdit_tType = {
    "BspTreeEdit", sizeof(BspTreeEdit), BspTreeDynCubeObj_GetQTaskType, LEVELOBJECT_SAVED_NO_CHILDREN,
    BspTreeEdit_CreateHandler, nullptr, BspTreeEdit_DeleteHandler, BspTreeEdit_UpdateInternalDataHandler,
    nullptr, nullptr, &BspTreeEdit_t.ptParameterList, nullptr,
};

// rand() scaled to [0, range): the C generator's numbers are below 2^31.
double Draw(double range) { return static_cast<double>(std::rand()) / 2147483648.0 * range; }

}  // namespace

QTaskType BspTreeEdit_GetQTaskType() { return BspTreeEdit_t.eQTaskType; }

QTask* BspTreeEdit_New(QTask* parent) { return QTask_NewFn(parent, BspTreeEdit_t.eQTaskType, nullptr); }

// Runs the base create first. The whole name field is then zeroed, so the bytes after the default
// name stay zero, and position, size, button and nExtra are reset.
void* BspTreeEdit_CreateHandler(QTask* task, void* context) {
    BspTreeDynCubeObj_CreateHandler(task, context);
    BspTreeEdit* e = BspTreeEdit_Get(task);
    std::memset(e->zFileName, 0, sizeof e->zFileName);
    std::memcpy(e->zFileName, kDefaultFileName, sizeof kDefaultFileName);
    e->vPos = Real64x3{0.0, 0.0, 0.0};
    e->vSize = Real32x3{0.0f, 0.0f, 0.0f};
    e->isGenerate = 0;
    e->nExtra = 0;
    return nullptr;
}

// Deletion is passed on to the base type's handler.
void* BspTreeEdit_DeleteHandler(QTask* task) {
    return QTask_TriggerBaseHandlerNoContext(task, BspTreeEdit_t.eQTaskType, QTASK_EVENT_DELETE);
}

// The context must point at a ParameterList pointer.
void* BspTreeEdit_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = BspTreeEdit_t.ptParameterList;
    return nullptr;
}

void* BspTreeEdit_UpdateInternalDataHandler(QTask* task, void*) {
    BspTreeEdit* e = BspTreeEdit_Get(task);
    char path[sizeof "LOCAL:" + BSPTREEEDIT_FILE_NAME_SIZE];
    // Copies at most size-1 name characters, so the buffer holds "LOCAL:", the name and a
    // terminator; the default name gives "LOCAL:ChangeThis.bsp".
    std::snprintf(path, sizeof path, "LOCAL:%.*s", BSPTREEEDIT_FILE_NAME_SIZE - 1, e->zFileName);
    // The loader only warns about a missing file; level data that is not
    // there stops the program with the resource layer's message.
    if (!Resource_Exists(path)) LDebug_Fatal("Failed to load resource: '%s'", path);
    BspTreeDynCubeObj_Load(task, path);
    return nullptr;
}

void BspTreeEdit_Test() {
    // Seed 0 gives the same points and triangles on every run.
    std::srand(0);
    Real32x3 points[kTestPoints];
    for (Real32x3& p : points) {
        const double x = Draw(100.0), y = Draw(100.0), z = Draw(100.0);
        p = Real32x3{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    }
    int32_t indices[kTestTriangles * 3];
    Real32x3 normals[kTestTriangles];
    uint8_t flags[kTestTriangles] = {};
    // Each triangle takes three distinct point indices; Draw(12) truncates to 0 through 11. A
    // triangle is drawn again when its cross product has zero length, so every stored normal is
    // unit length. All flags stay zero.
    for (int32_t t = 0; t < kTestTriangles; ++t) {
        int32_t* v = &indices[3 * t];
        for (;;) {
            v[0] = static_cast<int32_t>(Draw(kTestPoints));
            do v[1] = static_cast<int32_t>(Draw(kTestPoints));
            while (v[1] == v[0]);
            do v[2] = static_cast<int32_t>(Draw(kTestPoints));
            while (v[2] == v[0] || v[2] == v[1]);
            const Real32x3& a = points[v[0]];
            const Real32x3& b = points[v[1]];
            const Real32x3& c = points[v[2]];
            const Real32x3 u = {b.x - a.x, b.y - a.y, b.z - a.z};
            const Real32x3 w = {c.x - a.x, c.y - a.y, c.z - a.z};
            const Real32x3 n = {u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length == 0.0f) continue;
            normals[t] = Real32x3{n.x / length, n.y / length, n.z / length};
            break;
        }
    }
    BspTreeDynCubeObj_ptTree = nullptr;
    // The task has no parent and is deleted right after the score run; the scores are not used
    // afterwards.
    QTask* task = BspTreeEdit_New(nullptr);
    int32_t scores[kTestTriangles] = {};
    BspTreeDynCubeObj_GenerateScoreList2(kTestPoints, points, kTestTriangles * 3, indices, flags, normals, scores);
    QTask_Delete(task);
}

void BspTreeEdit_Open() {
    BspTreeEditModule& m = BspTreeEdit_t;
    ParameterList* list = ParameterList_New(4);
    list = ParameterList_AddParameter(list, offsetof(BspTreeEdit, vPos), Level_GetParameterTypeObjectPos(), "Pos", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(BspTreeEdit, vSize), Level_GetParameterTypeReal32x3(), "Size", 7,
                                      nullptr);
    list = ParameterList_AddParameter(list, offsetof(BspTreeEdit, isGenerate), Level_GetParameterTypePushButton(),
                                      "Generate", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(list, offsetof(BspTreeEdit, zFileName),
                                                   Level_GetParameterTypeString32(), "FileName", 7, nullptr);
    // Registers the type only after the list is complete, together with the handler that hands the
    // list out.
    m.eQTaskType = LevelObject_NewType(BspTreeEdit_tType, BspTreeEdit_GetParameterListHandler, nullptr);
}

void BspTreeEdit_Close() {
    BspTreeEditModule& m = BspTreeEdit_t;
    LevelObject_DeleteType(&m.eQTaskType, &m.ptParameterList, nullptr);
}
