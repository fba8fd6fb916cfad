// The container of a model object's attach objects: passes the owner's run,
// draw and attach traffic on to them.
#pragma once
#include "foundation/qtask.h"

struct MagicObjContainer {
    QTask tQTask;
    QTask* ptOwner;  // the model object whose attach objects are the children
};

void MagicObjContainer_Open();
void MagicObjContainer_Close();

QTask* MagicObjContainer_New(QTask* parent, QTask* owner);
QTaskType MagicObjContainer_GetQTaskType();
