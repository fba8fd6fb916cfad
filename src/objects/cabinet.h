// Cabinets and drawers. A player searches a cabinet by standing at it for the
// search time while his animation opens and shuts its drawer; the cabinet is
// then "isSearched". Drawers are magic objects made at the cabinet model's
// attach points that slide along their own y axis, closed or 0.2 m open.
// Searching is local to each machine.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "foundation/real.h"
#include "models/rigiddyncubeobj.h"
#include "models/rigidmagicobj.h"

struct ParameterList;

constexpr int32_t CABINET_MODEL_SIZE = 16;
constexpr int32_t CABINET_SOUND_SIZE = 32;
constexpr float CABINET_DRAWER_TRAVEL = 819.2f;  // 0.2 m
constexpr float CABINET_DRAWER_STEP = 671088.625f;  // far beyond the travel: a slide ends in one run

struct Cabinet {
    RigidDynCubeObj tRigid;  // the interior-object base adds no fields
    Real64x3 vPosition;  // "Position"
    float fAngle;  // "Orientation": about the vertical axis, radians
    char zModel[CABINET_MODEL_SIZE];  // "Model"
    char zActivateSound[CABINET_SOUND_SIZE];  // "Activate Sound"
    uint8_t isSymbolsRegistered;
    float fSearchTime;  // "Search Time (s)"
    uint8_t isSnapOpen;  // the drawers jump open on their next run
    uint8_t isSnapShut;  // the drawers jump shut on their next run
    uint8_t isDrawerMoving;  // the drawers are run
    uint8_t isOpenDrawer;
    uint8_t isCloseDrawer;
    uint8_t isInUse;
    uint8_t isLastInUse;
    int32_t nLastInUseTick;
    uint8_t isSearched;
};

struct Drawer {
    RigidMagicObj tMagicObj;  // its owner first
    Real64x3 vClosed;  // world position when shut
    Real32x3 vSlide;  // in the drawer's frame; only y moves
    QTask* ptCabinet;  // the owner when it is a cabinet, else null
};

inline Cabinet* Cabinet_Get(QTask* task) { return reinterpret_cast<Cabinet*>(task); }
inline Drawer* Drawer_Get(QTask* task) { return reinterpret_cast<Drawer*>(task); }

void Cabinet_Open();
void Cabinet_Close();
QTaskType Cabinet_GetQTaskType();
QTaskType Drawer_GetQTaskType();
ParameterList* Cabinet_GetParameterList();
ParameterList* Cabinet_GetSerializeParameterList();

// What the searching player asks of a cabinet: where to stand and face, how
// long the search takes (seconds), the drawer moves and the end of the search.
void Cabinet_GetActivatePosAndOrientation(QTask* cabinet, Real64x3* position, Real32x9* orientation);
float Cabinet_GetActivateTime(QTask* cabinet);
const char* Cabinet_GetActivateSound(QTask* cabinet);
void Cabinet_OpenDrawer(QTask* cabinet);
void Cabinet_CloseDrawer(QTask* cabinet);
// An interrupted search: the drawers jump shut.
void Cabinet_ShutDrawer(QTask* cabinet);
void Cabinet_Searched(QTask* cabinet);

void* Cabinet_CreateHandler(QTask* task, void* context);
void* Cabinet_RunHandler(QTask* task);
void* Cabinet_DeleteHandler(QTask* task);
void* Cabinet_GetParameterListHandler(QTask* task, void* context);
void* Cabinet_UpdateInternalDataHandler(QTask* task, void* context);
void* Cabinet_EvaluateActivateHandler(QTask* task, void* context);
void* Cabinet_GetActivateHandler(QTask* task, void* context);
void* Cabinet_ActivateHandler(QTask* task, void* context);
void* Cabinet_WeaponHitHandler(QTask* task, void* context);
void* Cabinet_RegisterScriptSymbolsHandler(QTask* task);
void* Cabinet_RemoveScriptSymbolsHandler(QTask* task);
void* Cabinet_GetSerializeParameterListHandler(QTask* task, void* context);
void* Cabinet_DeSerializeHandler(QTask* task, void* context);

void* Drawer_CreateHandler(QTask* task, void* context);
void* Drawer_RunHandler(QTask* task);
void* Drawer_DeleteHandler(QTask* task);
void* Drawer_UpdateAttachmentHandler(QTask* task);
