// Bone hierarchies and animation files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/node.h"

// A registered bone topology. The pointer is the hierarchy key: every model
// and animation of one skeleton holds the same one.
struct Hierarchy;

// Most bones a topology may describe.
constexpr int32_t HIERARCHY_MAX_BONES = 256;
// Bytes of one bone name in a model's "BNAM" chunk.
constexpr int32_t HIERARCHY_BONE_NAME_SIZE = 16;

// A loaded animation. Built beside its file: the file's bytes are never
// written; links into them are kept here.
struct Anim {
    Node tNode;  // on its package's animation list
    int32_t isRepeat;
    int32_t nTotalTime;  // animation ticks, 4800 a second
    int32_t nAnimatedBones;
    Hierarchy* ptHierarchy;  // null when no model registered its topology
    int32_t nEvents;
    const uint8_t* ptEvents;  // the "EVNT" data
    uint32_t nEventBytes;
    int32_t nAttach;
    const uint8_t* ptAttach;  // the "ATTA" data, 80 bytes an entry; null without entries
    void* pFileData;          // the loaded file, released with the animation
    const char* zName;        // inside the file's "ANHD" data
};

void Hierarchy_Open();
void Hierarchy_Close();

// Bytes the topology string at `topology` takes, reading at most `available`
// bytes; -1 when it does not end within them or describes more than
// HIERARCHY_MAX_BONES bones.
int32_t Hierarchy_GetTopologyLength(const uint8_t* topology, size_t available);
int32_t Hierarchy_GetNumBones(const uint8_t* topology);
// The registry's copy of the topology string.
const uint8_t* Hierarchy_GetTopology(const Hierarchy* hierarchy);
// `topology` must have passed Hierarchy_GetTopologyLength; `names` is
// HIERARCHY_BONE_NAME_SIZE bytes a bone, or null.
Hierarchy* Hierarchy_Register(const uint8_t* topology, Anim* anim, const char* names);
void Hierarchy_UnRegister(Hierarchy* hierarchy);
void Hierarchy_UnRegisterAnim(Anim* anim);
// Loads an animation file by resource name; a broken file is fatal.
Anim* Hierarchy_LoadAnim(const char* name);
// Releases what Hierarchy_LoadAnim made (after Hierarchy_UnRegisterAnim).
void Hierarchy_FreeAnim(Anim* anim);

int32_t Hierarchy_GetBone(Hierarchy* hierarchy, const char* name);
Anim* Hierarchy_GetAnim(Hierarchy* hierarchy, const char* name);
int32_t Hierarchy_GetAnimTotalTime(Hierarchy* hierarchy, const char* name);
void Hierarchy_GetAnimDeltaTranslation(float* out, Hierarchy* hierarchy, const char* name);
void Hierarchy_MarkSubHierarchy(const uint8_t* topology, int32_t n, uint8_t* mask);
