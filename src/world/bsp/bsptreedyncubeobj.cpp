#include "world/bsp/bsptreedyncubeobj.h"

// STAND-IN: the module's registrations replace these empty bodies.
void BspTreeDynCubeObj_Open() {}
void BspTreeDynCubeObj_Close() {}

BspTree* BspTreeDynCubeObj_ptTree = nullptr;

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskType BspTreeDynCubeObj_GetQTaskType() { return QTASK_TYPE_UNDEFINED; }
void BspTreeDynCubeObj_Load(QTask* /*tree*/, const char* /*path*/) {}
void BspTreeDynCubeObj_GenerateScoreList2(int32_t /*vertexCount*/, const Real32x3* /*positions*/,
                                          int32_t /*indexCount*/, const int32_t* /*indices*/,
                                          const uint8_t* /*materials*/, const Real32x3* /*normals*/,
                                          int32_t* /*scores*/) {}
