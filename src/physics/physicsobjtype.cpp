/*
 * Keeps a fixed table of physics object types, filled by the script function
 * "DefinePhysicsObjType" that Open registers next to three events it creates on the base task
 * type. Config scripts are run one file at a time, and directories are walked recursively up to a
 * depth cap, skipping "." and "..". Each definition is checked, copied into the next table slot
 * and, when its task type answers the size event with a usable byte count, given a zeroed
 * extension block that the type fills from the remaining script arguments through the parse event.
 * Delete sends the delete event to each entry and frees what is left, while Close also frees
 * leftovers and removes the events and the script function. Lookups go by model name, and GetSize
 * measures sides left at 0 from the model's magic vertices.
 */
#include "physics/physicsobjtype.h"

#include <cmath>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "models/mesh3d.h"
#include "models/mtp.h"
#include "models/mtpmodel.h"
#include "script/script.h"

// Only the first PhysicsObjType_nType entries are valid; definitions are appended at that index
// and Delete or Close resets the count.
PhysicsObjType PhysicsObjType_atPhysicsObjType[PHYSICSOBJTYPE_MAX_TYPES];
int32_t PhysicsObjType_nType = 0;

namespace {

// The three events exist from Open to Close, and nDepth is the directory nesting that
// ParseConfigDirectory checks against kMaxDirectoryDepth.
struct PhysicsObjTypeModule {
    QTaskEvent eParse = QTASK_EVENT_NULL;
    QTaskEvent eGetSize = QTASK_EVENT_NULL;
    QTaskEvent eDelete = QTASK_EVENT_NULL;
    int32_t nDepth = 0;  // directories being read
};
PhysicsObjTypeModule PhysicsObjType_t;

// Links through directories (or a listing that names itself) cannot recurse
// without end.
constexpr int32_t kMaxDirectoryDepth = 16;
// An extension block is a handful of fields; a larger answer is a fault.
constexpr int32_t kMaxExtensionSize = 1 << 20;

// True only when the event exists, the type is valid and a handler with a context function is
// linked for that pair, so the size event goes only to types that answer it.
bool HasHandler(QTaskType type, QTaskEvent event) {
    return event != QTASK_EVENT_NULL && QTask_IsQTaskTypeValid(type) &&
           QTask_GetHandler(event, type).pfContext != nullptr;
}

// Only the last path component is compared, so "a/b/.." counts as a dot entry while "..x" does
// not.
bool IsDotEntry(const char* path) {
    const char* slash = std::strrchr(path, '/');
    const char* name = slash ? slash + 1 : path;
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Subdirectories recurse through the depth check and every other entry is run as a script; the
// user data is ignored.
void ReadEntry(FileDirEntry* entry, void*) {
    if (entry->isDirectory) {
        if (!IsDotEntry(entry->zName)) PhysicsObjType_ParseConfigDirectory(entry->zName);
    } else {
        PhysicsObjType_ParseConfigFile(entry->zName);
    }
}

float ArgFloat(ScriptArgs* args, int32_t index) { return static_cast<float>(Script_EvalArgFloat(args, index)); }

// Header of level 0 of the named model, or null when the model is not loaded or its first level
// has no model.
const MeshHeader* ModelHeader(const char* model) {
    const LODVirModel* slot = MTP_GetLODVirModelExists(model);
    if (!slot || slot->nLevels < 1 || !slot->aptLevel[0] || !slot->aptLevel[0]->ptModel) return nullptr;
    return &slot->aptLevel[0]->ptModel->tHeader;
}

}  // namespace

// Must run before any config is parsed, because it creates the events that handlers link to and
// registers the function that fills the table.
void PhysicsObjType_Open() {
    PhysicsObjTypeModule& m = PhysicsObjType_t;
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eParse = QTask_NewQTaskEventFn(base, "ParsePhysicsObjType");
    m.eGetSize = QTask_NewQTaskEventFn(base, "GetPhysicsObjTypeSize");
    m.eDelete = QTask_NewQTaskEventFn(base, "PhysicsObjTypeDelete");
    PhysicsObjType_nType = 0;
    Script_RegisterFunction("DefinePhysicsObjType", PhysicsObjType_DefinePhysicsObjTypeCB, 0, -1);
}

void PhysicsObjType_Close() {
    PhysicsObjTypeModule& m = PhysicsObjType_t;
    // Blocks of a table the flow did not empty go with the module.
    for (int32_t i = 0; i < PhysicsObjType_nType; ++i) {
        if (PhysicsObjType_atPhysicsObjType[i].pExtension) Mem_DeAlloc(PhysicsObjType_atPhysicsObjType[i].pExtension);
        PhysicsObjType_atPhysicsObjType[i].pExtension = nullptr;
    }
    PhysicsObjType_nType = 0;
    Symbol* symbol = nullptr;
    // The name is looked up first, so a Close with no earlier Open, or a second Close, removes
    // nothing.
    if (Symbol_Find("DefinePhysicsObjType", &symbol)) Script_RemoveSymbol("DefinePhysicsObjType");
    QTask_DeleteQTaskEvent(m.eDelete);
    QTask_DeleteQTaskEvent(m.eGetSize);
    QTask_DeleteQTaskEvent(m.eParse);
    m = PhysicsObjTypeModule{};
}

// Each returns QTASK_EVENT_NULL before Open and after Close.
QTaskEvent PhysicsObjType_GetParsePhysicsObjTypeEvent() { return PhysicsObjType_t.eParse; }
QTaskEvent PhysicsObjType_GetGetPhysicsObjTypeSizeEvent() { return PhysicsObjType_t.eGetSize; }
QTaskEvent PhysicsObjType_GetPhysicsObjTypeDeleteEvent() { return PhysicsObjType_t.eDelete; }

// The scripts are outside input: a definition the table, the entry or the
// task system cannot hold is refused with a warning instead of writing past
// the table or dividing by a bad mass.
ScriptValue PhysicsObjType_DefinePhysicsObjTypeCB(ScriptContext, ScriptArgs* args) {
    const int32_t nArgs = Script_GetNumArguments(args);
    if (PhysicsObjType_nType >= PHYSICSOBJTYPE_MAX_TYPES) {
        Script_Warning("DefinePhysicsObjType: the table holds %d types; definition refused", PHYSICSOBJTYPE_MAX_TYPES);
        return ScriptValue_Int(0);
    }
    // HEAD_ARGS + 2 is the head plus idle speed and spin: a definition with no points needs at
    // least 12 arguments.
    if (nArgs < PHYSICSOBJTYPE_HEAD_ARGS + 2) {
        Script_Warning("DefinePhysicsObjType: %d arguments, at least %d needed; definition refused", nArgs,
                       PHYSICSOBJTYPE_HEAD_ARGS + 2);
        return ScriptValue_Int(0);
    }
    // Built in a local and copied into the table only after every check passes, so a refused
    // definition leaves the table unchanged.
    PhysicsObjType e{};
    const int32_t taskType = Script_EvalArgInt(args, 0);
    // Stored in 16 bits; the checks below use the full int read from the script.
    e.nTaskType = static_cast<uint16_t>(taskType);
    e.nValue = Script_EvalArgInt(args, 1);
    e.fMass = ArgFloat(args, 2);
    e.vSize = {ArgFloat(args, 3), ArgFloat(args, 4), ArgFloat(args, 5)};
    Script_EvalArgString(args, 6, e.zName, PHYSICSOBJTYPE_NAME_SIZE);
    Script_EvalArgString(args, 7, e.zText, PHYSICSOBJTYPE_TEXT_SIZE);
    Script_EvalArgString(args, 8, e.zModel, PHYSICSOBJTYPE_MODEL_SIZE);
    // Forces a terminator in case the script string filled its buffer.
    e.zName[PHYSICSOBJTYPE_NAME_SIZE - 1] = 0;
    e.zText[PHYSICSOBJTYPE_TEXT_SIZE - 1] = 0;
    e.zModel[PHYSICSOBJTYPE_MODEL_SIZE - 1] = 0;
    // A repeated model is fatal rather than a warning, and the check uses the model name after
    // termination.
    if (PhysicsObjType_FindType(e.zModel)) LDebug_Fatal("Physics obj model %s is defined multiple times.", e.zModel);
    const int32_t points = Script_EvalArgInt(args, 9);
    if (points < 0 || points > PHYSICSOBJTYPE_MAX_POINTS) {
        Script_Warning("DefinePhysicsObjType: model %s has %d points, at most %d; definition refused", e.zModel,
                       points, PHYSICSOBJTYPE_MAX_POINTS);
        return ScriptValue_Int(0);
    }
    // Index 9 is the point count and points start at index 10; for example 3 points need 10 + 6·3
    // + 2 = 30 arguments.
    const int32_t common = PHYSICSOBJTYPE_HEAD_ARGS + PHYSICSOBJTYPE_POINT_ARGS * points + 2;
    if (nArgs < common) {
        Script_Warning("DefinePhysicsObjType: model %s has %d arguments, at least %d needed; definition refused",
                       e.zModel, nArgs, common);
        return ScriptValue_Int(0);
    }
    if (taskType < 0 || taskType >= QTASK_MAX_TYPES || !QTask_IsQTaskTypeValid(taskType)) {
        Script_Warning("DefinePhysicsObjType: model %s names task type %d, which is not registered; definition "
                       "refused",
                       e.zModel, taskType);
        return ScriptValue_Int(0);
    }
    // Rejects NaN, infinities, zero and negative masses.
    if (!std::isfinite(e.fMass) || !(e.fMass > 0.0f)) {
        Script_Warning("DefinePhysicsObjType: model %s has mass %g; definition refused", e.zModel,
                       static_cast<double>(e.fMass));
        return ScriptValue_Int(0);
    }
    e.nPoints = points;
    // After the loop next points just past idle spin, where the type's own values begin.
    int32_t next = PHYSICSOBJTYPE_HEAD_ARGS;
    for (int32_t i = 0; i < points; ++i) {
        PhysicsObjTypePoint& p = e.atPoint[i];
        p.nMagicVertex = Script_EvalArgInt(args, next++);
        p.nValueA = Script_EvalArgInt(args, next++);
        p.nValueB = Script_EvalArgInt(args, next++);
        p.fRestitution = ArgFloat(args, next++);
        p.fFrictionX = ArgFloat(args, next++);
        p.fFriction = ArgFloat(args, next++);
    }
    e.fIdleSpeed = ArgFloat(args, next++);
    e.fIdleSpin = ArgFloat(args, next++);
    e.pExtension = nullptr;

    // Written before the count grows, so handlers triggered below work on this slot while FindType
    // and GetNumberOfTypes do not yet include it.
    PhysicsObjType& entry = PhysicsObjType_atPhysicsObjType[PhysicsObjType_nType];
    entry = e;
    const auto type = static_cast<QTaskType>(entry.nTaskType);
    if (HasHandler(type, PhysicsObjType_t.eGetSize)) {
        int32_t size = 0;
        QTask_QTaskTypeTriggerQTaskEvent(type, PhysicsObjType_t.eGetSize, &size);
        // A size of 0, a negative size or one above the 1 MiB cap gets no block, and the type's
        // own arguments go unread.
        if (size > 0 && size <= kMaxExtensionSize) {
            entry.pExtension = Mem_Alloc(static_cast<size_t>(size));
            // Zeroed so fields the parse handler leaves alone read as 0.
            std::memset(entry.pExtension, 0, static_cast<size_t>(size));
            PhysicsObjTypeParseRequest request{entry.pExtension, args, next};
            QTask_QTaskTypeTriggerQTaskEvent(type, PhysicsObjType_t.eParse, &request);
        }
    }
    // The entry counts even without a block; the script gets 1 here and 0 on any refusal.
    ++PhysicsObjType_nType;
    return ScriptValue_Int(1);
}

// The depth is shared module state, raised around the listing so nested calls through ReadEntry
// see it; at 16 levels the directory is skipped with a warning.
void PhysicsObjType_ParseConfigDirectory(const char* directory) {
    PhysicsObjTypeModule& m = PhysicsObjType_t;
    if (m.nDepth >= kMaxDirectoryDepth) {
        LDebug_Warning("PhysicsObjType: %s lies deeper than %d directories; not read", directory, kMaxDirectoryDepth);
        return;
    }
    ++m.nDepth;
    Script_DirList(directory, ReadEntry, nullptr);
    --m.nDepth;
}

// A script that cannot be loaded is fatal; running it performs its DefinePhysicsObjType calls.
void PhysicsObjType_ParseConfigFile(const char* path) {
    Script* script = Script_New(path);
    if (!script) LDebug_Fatal("PhysicsObjType_ParseConfigFile(): Couldn't load script: %s", path);
    Script_Execute(script);
    Script_Delete(script);
}

// The event's context is the entry itself, so a handler can reach and clear its own pExtension.
void PhysicsObjType_Delete() {
    for (int32_t i = 0; i < PhysicsObjType_nType; ++i) {
        PhysicsObjType& entry = PhysicsObjType_atPhysicsObjType[i];
        QTask_QTaskTypeTriggerQTaskEvent(static_cast<QTaskType>(entry.nTaskType), PhysicsObjType_t.eDelete, &entry);
        // A type that did not free its block does not leak it.
        if (entry.pExtension) Mem_DeAlloc(entry.pExtension);
        entry.pExtension = nullptr;
    }
    PhysicsObjType_nType = 0;
}

// Linear search over the valid entries; returns null for a null name or no match.
PhysicsObjType* PhysicsObjType_FindType(const char* model) {
    if (!model) return nullptr;
    for (int32_t i = 0; i < PhysicsObjType_nType; ++i) {
        PhysicsObjType& entry = PhysicsObjType_atPhysicsObjType[i];
        if (std::strncmp(entry.zModel, model, PHYSICSOBJTYPE_MODEL_SIZE) == 0) return &entry;
    }
    return nullptr;
}

int32_t PhysicsObjType_GetNumberOfTypes() { return PhysicsObjType_nType; }
// No bounds check: callers keep the index within [0, GetNumberOfTypes()).
PhysicsObjType* PhysicsObjType_GetType(int32_t index) { return &PhysicsObjType_atPhysicsObjType[index]; }

// Results are cached in the entry: once all three sides are nonzero they come back unchanged.
const Real32x3* PhysicsObjType_GetSize(PhysicsObjType* type) {
    Real32x3& s = type->vSize;
    // One zero side makes every side be measured again.
    if (s.x != 0.0f && s.y != 0.0f && s.z != 0.0f) return &s;
    const MeshHeader* header = ModelHeader(type->zModel);
    // Without a model or points there is nothing to measure: the size stays.
    if (!header || type->nPoints < 1) return &s;
    Real32x3 lo, hi;
    // The first point seeds both corners of the box; the loop widens it with the others.
    Mesh3D_GetMagicVertexPos(header, type->atPoint[0].nMagicVertex, &lo);
    hi = lo;
    for (int32_t i = 1; i < type->nPoints; ++i) {
        Real32x3 v;
        Mesh3D_GetMagicVertexPos(header, type->atPoint[i].nMagicVertex, &v);
        lo = {std::fmin(lo.x, v.x), std::fmin(lo.y, v.y), std::fmin(lo.z, v.z)};
        hi = {std::fmax(hi.x, v.x), std::fmax(hi.y, v.y), std::fmax(hi.z, v.z)};
    }
    // Spans are divided by 4096: x running from -2048 to 6144 gives 8192 / 4096 = 2. A flat axis
    // gives 0, so such a type is measured again on every call.
    s = {std::fabs(hi.x - lo.x) / 4096.0f, std::fabs(hi.y - lo.y) / 4096.0f, std::fabs(hi.z - lo.z) / 4096.0f};
    return &s;
}
