// Bone hierarchies and animation files.
#pragma once

struct Anim;
struct Hierarchy;

void Hierarchy_Open();
void Hierarchy_Close();

Anim* Hierarchy_GetAnim(Hierarchy* hierarchy, const char* name);
