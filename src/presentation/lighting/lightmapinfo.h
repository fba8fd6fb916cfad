// Lightmap information and resources: the level's lightmap pack, its table of
// lightmapped models (one entry per model and level of detail, found by a
// generated name), the LightmapInfo level object that gives each model below
// it a lightmap list (from a ".olm" file or white), hemicubes, and the editor's
// bake tools (texel placement, recalculation with a progress bar, saved names).
//
// ".olm" file, little-endian: real version 0.12, real mesh version, seven int32
// creation time, int32 resource flag, int32 loaded word, int32 N, int32 texels,
// int32 light texels, int32 calculation array (60 bytes); N records of 52
// bytes (44 texture bytes and a 4-byte pointer, both ignored, int16 width,
// int16 height); then each lightmap's w x h 32-bit texels, row by row.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/calendar.h"
#include "foundation/qtask.h"
#include "foundation/real.h"
#include "presentation/texture.h"
#include "world/dyncubeobj.h"

struct LODVirModel;
struct Model;
struct QSprite;
struct RenderContext;
struct TextWindow;
struct VirModel;
struct World;

constexpr float LIGHTMAP_FILE_VERSION = 0.12f;
constexpr size_t LIGHTMAP_FILE_HEADER = 60;
constexpr size_t LIGHTMAP_FILE_RECORD = 52;
constexpr int32_t LIGHTMAP_MAX_TASKS = 1000;
constexpr int32_t LIGHTMAP_MAX_SAVED_NAMES = 10000;
constexpr int32_t LIGHTMAP_SAVED_NAME_SIZE = 100;
constexpr int32_t LIGHTMAP_NAME_SIZE = 32;  // "%04d%c_%04d_%1d.olm" and wider numbers
constexpr int32_t LIGHTMAP_HASH_BUCKETS = 256;
constexpr int32_t LIGHTMAP_DEFAULT_HEMICUBE = 150;
constexpr uint32_t LIGHTMAP_WHITE = 0xFFFFFFFFu;
// How far (texels) a texel centre outside every triangle may be and still take
// the nearest one.
constexpr float LIGHTMAP_EDGE_REACH = 1.5f;
// A texel on a face without the flag is lifted this far off it (0.02 m).
constexpr float LIGHTMAP_TEXEL_LIFT = 81.92f;

// One lightmap of a list.
struct LightmapRecord {
    Texture tTexture;
    uint32_t* pnTexels;  // owned; null once sent (a list from a file)
    int16_t nWidth;
    int16_t nHeight;
};

// A texel as the bake sees it: model-space position and unit normal, and the
// flag byte of its face. All zero when no triangle covers it.
struct LightmapCalculationTexel {
    Real32x3 vPosition;
    Real32x3 vNormal;
    int32_t nFlag;
};

struct LightmapList {
    float vVersion;
    float vMeshVersion;
    QCalendar tCreated;
    int32_t isResource;  // always 0: lists are the program's own records
    int32_t nLoaded;     // 1
    int32_t nLightmaps;
    int32_t nTexels;
    int32_t nLightTexels;
    LightmapCalculationTexel** pptCalculation;  // per lightmap; null until made
    LightmapRecord* atLightmaps;
};

struct LightmapModelEntry {
    LightmapList* ptList;  // null until made
    VirModel* ptVirModel;
    QTask* ptOwner;
    const Real32x9* ptOrientation;
    const Real64x3* ptPosition;
    int32_t nVisibility;
    int32_t nLevel;
    int32_t nLevels;
    int32_t isFromFile;
    char zName[LIGHTMAP_NAME_SIZE];
};

using LightmapEntryVector = std::vector<LightmapModelEntry*>;

// What "EnumerateLightmapVirModels" hands each object: names of new entries
// come from the letter, object and sub numbers.
struct LightmapEnumeration {
    QTask* ptLightmapTask;  // the enumerating task
    int32_t nLetter;  // 0: none, 1: "a", 2: "b", ...
    int32_t nObject;  // level task id in names
    int32_t nSub;  // counter of models within that id
    LightmapEntryVector* ptEntries;  // the collecting vector
    float afAmbient[3];
};

// A level object; kept on its world's manual list, so it begins with a world
// object's fields.
struct LightmapInfo {
    DynCubeObj tDynCubeObj;
    World* ptWorld;
    uint8_t isPropagate;
    uint8_t isUpdateAllAndSave;
    uint8_t isUpdate;
    uint8_t isCalculateAllAndSave;
    uint8_t isCalculate;
    uint8_t isShowTexelNormals;
    int32_t nHemicubeResolution;
    int32_t nTexelsToCalculate;
    int32_t nTexelsAllocated;
    int32_t anCalculation[3];
    int32_t nTotalTexels;
    int32_t nTotalLightTexels;
    Real32x3 vIndoorsAmbient;
    int32_t nSpare;
    char zFilename[16];
};

struct LightmapHemicube {
    int32_t nResolution;
    int32_t nHalf;
    uint32_t* pnTop;
    uint32_t* apnSide[4];
    uint32_t* pnTop2;
    uint32_t* apnSide2[4];
    float* pvTopFactors;   // n x n, row i column j
    float* pvSideFactors;  // n/2 rows of n
};

// The level's texel totals, the largest form factors ever made, and the flags.
extern int32_t LightmapInfo_nNumTexels;
extern int32_t LightmapInfo_nNumLightTexels;
extern float LightmapInfo_vMaxDeltaFormFactor;
extern float LightmapInfo_vMaxDeltaFormFactorSide;
extern int32_t LightmapInfo_isUpdated;
extern int32_t LightmapInfo_isCancel;

void LightmapInfo_Open();
void LightmapInfo_Close();

// Loads "MISSION:lightmaps/lightmaps.res" when it exists, and makes the empty
// model table.
void LightmapInfo_LoadResource();
// Unloads the pack, deletes every entry's list and the table.
void LightmapInfo_FreeResource();
int32_t LightmapInfo_IsResourceLoaded();
int32_t LightmapInfo_GetNumberOfEntries();
// The entry of that name, or null.
LightmapModelEntry* LightmapInfo_FindEntry(const char* name);

LightmapHemicube* LightmapInfo_NewHemicube(int32_t resolution);
void LightmapInfo_DeleteHemicube(LightmapHemicube* hemicube);

QTaskType LightmapInfo_GetQTaskType();
// The tracked tasks, in creation order (the bake tools walk them).
const std::vector<QTask*>& LightmapInfo_GetTasks();
QTaskEvent LightmapInfo_GetEnumerateLightmapVirModelsEvent();
const char* LightmapInfo_GetDirectory();
const char* LightmapInfo_GetResourceFilename();
float LightmapInfo_GetMaxRadiosityPerSquareMeter();
void LightmapInfo_SetMaxRadiosityPerSquareMeter(float value);

// The entry name of a model level: "%04d_%04d_%1d.olm", or with the letter
// after the id while it is 1 to 26 (any other letter number names none).
void LightmapInfo_MakeEntryName(char* out, size_t size, const LightmapEnumeration* enumeration, int32_t level);
// Fills the five per-level references of the model (null model: nothing).
void LightmapInfo_AddLightmapVirModelToEnumeration(QTask* object, LODVirModel* model, void* lightmaps[5],
                                                   LightmapEnumeration* enumeration);

// The list an ".olm" image holds for the mesh, texels copied, or null when the
// image does not fit the mesh (version, mesh version, age, counts, sizes, or
// any byte past its end).
LightmapList* LightmapInfo_ParseOLM(const void* data, size_t size, const Model* mesh);
// Frees a list: calculation arrays, textures, texel buffers.
void LightmapInfo_DeleteLightmapList(LightmapList* list);
// Gives the entry its list: from a file unless forced, else white.
void LightmapInfo_CreateLightmapList(LightmapModelEntry* entry, int32_t isForce, int32_t globalLight,
                                     const char* filename, int32_t index);
// Resends the texels of a list that was not loaded from a file.
void LightmapInfo_UploadLightmaps(LightmapModelEntry* entry);

void* LightmapInfo_CreateHandler(QTask* task, void* context);
void* LightmapInfo_DeleteHandler(QTask* task);
void* LightmapInfo_UpdateInternalDataHandler(QTask* task, void* context);
void* LightmapInfo_UpdateInternalDataAfterLoadHandler(QTask* task);
// Context: a LightmapEnumeration.
void* QTask_EnumerateLightmapVirModelsHandler(QTask* task, void* context);
void* RigidDynCubeObj_EnumerateLightmapVirModelsHandler(QTask* task, void* context);

// ---- Bake tools ----

// Places the calculation texels of the entry's list (again when forced).
void LightmapInfo_CreateCalculationLightmaps(LightmapModelEntry* entry, int32_t isForce);
void LightmapInfo_DeleteCalculationLightmaps(LightmapList* list);
// The lighting itself and the collision-face table: nothing in this system.
void LightmapInfo_CalculateLightmaps(QTask* task, int32_t word, int32_t isUpdate);
void LightmapInfo_CalculateCollFaceToRenderFaceTable(LightmapModelEntry* entry);
void LightmapInfo_CalculateAll(int32_t isUpdate);
void LightmapInfo_SaveAll();
void LightmapInfo_PropagateLightmapInfo(QTask* source, QTask* task);
void* LightmapInfo_DUVStartHandler(QTask* task, void* context);
// Context: a LightmapPlacement.
struct LightmapPlacement {
    QTask* ptParent;
    int32_t isAllowed;
};
void* LightmapInfo_DUVCreateHandler(QTask* task, void* context);
void LightmapInfo_StartSave();
// 1 when kept; 0 once the list holds LIGHTMAP_MAX_SAVED_NAMES or without a list.
int32_t LightmapInfo_RegisterOLM(const char* name);
int32_t LightmapInfo_GetNumberOfSavedNames();
void LightmapInfo_EndSave();

struct ProgressBar {
    int32_t nX;
    int32_t nY;
    int32_t nStartTime;
    TextWindow* ptWindow;
    QSprite* ptFont;  // null when the font is missing: the window then prints nothing
    RenderContext* ptContext;  // the whole display
};
ProgressBar* ProgressBar_New(int32_t x, int32_t y);
void ProgressBar_Delete(ProgressBar* bar);
void ProgressBar_Draw(ProgressBar* bar, float fraction, const char* text);
void ProgressBar_BeginScene();
void ProgressBar_EndScene();
// The bar's status text for a fraction (clamped to 0..1) after `elapsed` ms.
void ProgressBar_FormatText(char* out, size_t size, const char* text, float fraction, int32_t elapsed);
