// Model view box: a menu widget showing a model in a world of its own, with
// its own camera and a viewport that draws that world.
#pragma once
#include <cstdint>

#include "foundation/qreference.h"
#include "foundation/qtask.h"
#include "ui/menu/menuwindow.h"
#include "world/qcamera.h"

struct World;
struct LODVirModel;

constexpr char MODELVIEWBOX_MODEL[] = "minefield";
constexpr int32_t MODELVIEWBOX_CUBE_NODES = 4096;

struct ModelViewBox {
    MenuWindow tWindow;
    uint8_t isSymbolsRegistered;
    World* ptWorld;
    // Weak: the viewport lives under the manager's parent, which may delete
    // it before the box.
    QReference* ptViewport;
    QCamera tCamera;
    LODVirModel* ptModel;
    QTask* ptModelObj;  // the latest model object, a child of the box
};

void ModelViewBox_Open();
void ModelViewBox_Close();

QTaskType ModelViewBox_GetQTaskType();
