// Physics object types.
#pragma once

void PhysicsObjType_Open();
void PhysicsObjType_Close();

void PhysicsObjType_Delete();
void PhysicsObjType_ParseConfigDirectory(const char* directory);
