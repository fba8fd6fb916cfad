#include "models/hierarchy.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Hierarchy_Open() {}
void Hierarchy_Close() {}

// STAND-IN: the bone hierarchies and the animation loader replace these
// neutral answers: no topology is registered and no animation loads.
int32_t Hierarchy_GetTopologyLength(const uint8_t* /*topology*/, size_t /*available*/) { return -1; }
int32_t Hierarchy_GetNumBones(const uint8_t* /*topology*/) { return 0; }
const uint8_t* Hierarchy_GetTopology(const Hierarchy* /*hierarchy*/) { return nullptr; }
Hierarchy* Hierarchy_Register(const uint8_t* /*topology*/, Anim* /*anim*/, const char* /*names*/) { return nullptr; }
void Hierarchy_UnRegister(Hierarchy* /*hierarchy*/) {}
void Hierarchy_UnRegisterAnim(Anim* /*anim*/) {}
Anim* Hierarchy_LoadAnim(const char* /*name*/) { return nullptr; }
void Hierarchy_FreeAnim(Anim* /*anim*/) {}
int32_t Hierarchy_GetBone(Hierarchy* /*hierarchy*/, const char* /*name*/) { return 0; }
Anim* Hierarchy_GetAnim(Hierarchy* /*hierarchy*/, const char* /*name*/) { return nullptr; }
int32_t Hierarchy_GetAnimTotalTime(Hierarchy* /*hierarchy*/, const char* /*name*/) { return 0; }
void Hierarchy_GetAnimDeltaTranslation(float* out, Hierarchy* /*hierarchy*/, const char* /*name*/) {
    out[0] = out[1] = out[2] = 0.0f;
}
void Hierarchy_MarkSubHierarchy(const uint8_t* /*topology*/, int32_t /*n*/, uint8_t* /*mask*/) {}
