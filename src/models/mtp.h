// Model packages (".mtp") and the level-of-detail model slots through which
// every object reaches its model.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/node.h"
#include "models/mtpmodel.h"

struct Palette;
struct Texture;

// Indexes at or past this refer to the first package of the list.
constexpr int32_t MTP_FIRST_PACKAGE_INDEX = 8192;
constexpr int32_t MTP_ROOT_DIR_SIZE = 128;
// Longest name a package may list: every file name made from it fits.
constexpr int32_t MTP_MAX_NAME = 100;
constexpr int32_t MTP_MAX_LOD_VIR_MODELS = 600;
constexpr int32_t MTP_MAX_LOD_LEVELS = 5;
constexpr int32_t MTP_LOD_NAME_SIZE = 16;

// A named model with its textures, one per "VNAM" entry; one block with its
// two pointer arrays right behind it.
struct VirModel {
    Node tNode;
    const char* zName;  // inside the package data
    Model* ptModel;     // null: no model
    Texture** aptTextures;
    Palette** aptPalettes;
    int32_t nTextures;
};

struct MTP {
    Node tNode;  // on MTP_tMTPList
    void* pData;
    int32_t nDataSize;
    void* pModelArchive;
    List tModels;                // Model, in "MODS" order
    List tShadowVolumes;         // ShadowVolume, in "SVOL" order
    List tVirModels;             // VirModel, in "VNAM" order
    List tAnims;                 // Anim, in "BANM" order
    Texture* atTextures;         // one per "TEXF" entry; null without textures
    Palette* atTexturePalettes;  // the palette each texture brought; null without textures
    Palette* atPalettes;         // one per "PALF" entry; null when none
    int32_t nTextures;
    int32_t nPalettes;
    int32_t isDataNotOwned;  // 1: the data came from MTP_New and live behind the record
};

// A level-of-detail slot: level i is the virtual model named like the slot
// with its last character raised i times.
struct LODVirModel {
    VirModel* aptLevel[MTP_MAX_LOD_LEVELS];
    char zName[MTP_LOD_NAME_SIZE];
    int32_t isExplicitDistance;
    float avDistance[MTP_MAX_LOD_LEVELS];  // world units, while isExplicitDistance is 1
    int16_t nLevels;                       // 0: the model draws nothing
    int16_t anWeight[MTP_MAX_LOD_LEVELS];
};

extern List MTP_tMTPList;
extern LODVirModel MTP_atLODVirModel[MTP_MAX_LOD_VIR_MODELS];
extern int32_t MTP_nLODVirModel;
extern int32_t MTP_nLODVirModelInOpen;
extern LODVirModel* MTP_ptMissingModel;

void MTP_Open();
void MTP_Close();

void MTP_SetRootDir(const char* directory);
void MTP_SetAnimationRootDir(const char* directory);
// Loads "<root><name>.mtp" and everything it names; a broken package is fatal.
MTP* MTP_Load(const char* name);
// Unloads one package; packages go last loaded first.
void MTP_Free(MTP* package);
// A package record holding a copy of the data; nothing parsed.
MTP* MTP_New(const void* data, int32_t length);
void MTP_InstallTextures(MTP* package);
void MTP_InstallRest(MTP* package, const char* name);
void MTP_ParseMTP(MTP* package, const char* name, int32_t withTextures);

// The mission's model package, kept for the level.
extern MTP* Level_ptMTP;
void Level_SetMTP(MTP* package);
void Level_FreeMTP();
// Loads "mission.mtp" from the directory (cut to 71 characters).
void Level_LoadMTP(const char* directory);
int32_t MTP_GetMTPCount();
MTP* MTP_GetMTP(int32_t n);

// What is wrong with a package image, or null when it loads. `first` is the
// package at the head of the list it would join (null: it is the first);
// `withTextures` says whether "TEXF" and "PALF" are read.
const char* MTP_CheckPackageImage(const void* data, size_t size, const MTP* first, int32_t withTextures);
// The data of the first chunk with that id, or null; of a checked image only.
const void* MTP_GetChunkData(const void* data, const char (&id)[5], uint32_t* size);

ShadowVolume* MTP_GetShadowVolumePtrByName(const char* name);
Model* MTP_GetModelPtrByName(const char* name);
VirModel* MTP_VirModel_GetPtr(const char* name);

// Render-mode method ids; -1 before MTP_Open.
int32_t MTP_GetInitModelsRenderModeMethod();
int32_t MTP_GetDeinitModelsRenderModeMethod();
int32_t MTP_GetLoadModelRenderModeMethod();
int32_t MTP_GetUnloadModelRenderModeMethod();

// Level-of-detail slots.
LODVirModel* MTP_GetLODVirModel(const char* name);
LODVirModel* MTP_GetLODVirModelExists(const char* name);
LODVirModel* MTP_GetLODVirModelExistsFn(const char* name);
LODVirModel* MTP_GetBoneLODVirModel(const char* name);
void MTP_CreateLODVirModel(LODVirModel* slot);
void MTP_ReloadLOD();
void MTP_SetOpenedLODVirModels();
void MTP_InitLODVirModelSystem();
LODVirModel* MTP_GetLODVirModelArray();
int32_t MTP_GetLODVirModelCount();
