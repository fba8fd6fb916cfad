// Physics-driven model parts: a magic-object configuration names the type to
// make a model part a physics object typed by its model's name.
#pragma once
#include "foundation/qtask.h"
#include "physics/physicsobj.h"

void PhysicsMagicObj_Open();
void PhysicsMagicObj_Close();
QTaskType PhysicsMagicObj_GetQTaskType();
// The context is a create record beginning with the model name.
void* PhysicsMagicObj_CreateHandler(QTask* object, void* context);
