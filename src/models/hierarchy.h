// Bone hierarchies and animation files.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foundation/node.h"
#include "foundation/real.h"

// A registered bone topology. The pointer is the hierarchy key: every model
// and animation of one skeleton holds the same one.
struct Hierarchy;

// Most bones a topology may describe.
constexpr int32_t HIERARCHY_MAX_BONES = 256;
// Most different skeletons registered at once.
constexpr int32_t HIERARCHY_MAX_SKELETONS = 16;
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

// One record of an animation's event stream, read in place through the
// AnimEvent_ accessors: a 12-byte header (kind, index, length in words, time,
// next key of its channel) and a body that depends on the kind.
struct AnimEvent;

// Event kinds. Kinds 0, 2, 5 and 7 are skipped by the stream walk; attach-object
// keys carry one of them. Kinds 8 to 254 are refused at load.
constexpr uint8_t ANIMEVENT_ATTACH_POSE = 1;
constexpr uint8_t ANIMEVENT_ROOT_TRANSLATION = 3;
constexpr uint8_t ANIMEVENT_BONE_ROTATION = 4;
constexpr uint8_t ANIMEVENT_TRIGGER = 6;
constexpr uint8_t ANIMEVENT_END = 255;

// Bytes of one attach entry of an animation; its first 72 are an attach point
// laid out as in a model.
constexpr int32_t ANIM_ATTACH_ENTRY_SIZE = 80;
constexpr int32_t ANIM_ATTACH_POINT_SIZE = 72;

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
// HIERARCHY_BONE_NAME_SIZE bytes a bone, or null (the entry copies the first
// names it is given).
Hierarchy* Hierarchy_Register(const uint8_t* topology, Anim* anim, const char* names);
void Hierarchy_UnRegister(Hierarchy* hierarchy);
void Hierarchy_UnRegisterAnim(Anim* anim);
// Checks a whole animation file image of `size` bytes: null when the loader can
// take it, else what is wrong. Every record and link a reader follows is
// checked, so the readers below never leave the file.
const char* Hierarchy_CheckAnimImage(const void* image, size_t size);
// Loads an animation file by resource name; a broken file is fatal.
Anim* Hierarchy_LoadAnim(const char* name);
// Releases what Hierarchy_LoadAnim made (after Hierarchy_UnRegisterAnim).
void Hierarchy_FreeAnim(Anim* anim);

// The index of the named bone, -1 when the skeleton has none.
int32_t Hierarchy_FindBone(Hierarchy* hierarchy, const char* name);
// The same, fatal when the skeleton has none.
int32_t Hierarchy_GetBone(Hierarchy* hierarchy, const char* name);
Anim* Hierarchy_GetAnim(Hierarchy* hierarchy, const char* name);
int32_t Hierarchy_GetAnimTotalTime(Hierarchy* hierarchy, const char* name);
void Hierarchy_GetAnimDeltaTranslation(float* out, Hierarchy* hierarchy, const char* name);
void Hierarchy_MarkSubHierarchy(const uint8_t* topology, int32_t n, uint8_t* mask);

// ---------------------------------------------------------------------------
// Readers of a loaded animation's stream and attach entries.

const AnimEvent* Anim_GetFirstEvent(const Anim* anim);
// The record after `event` in stream order; null after the end event.
const AnimEvent* AnimEvent_GetFollowing(const AnimEvent* event);
// The next key of the same channel, or null.
const AnimEvent* AnimEvent_GetNext(const Anim* anim, const AnimEvent* event);
uint8_t AnimEvent_GetKind(const AnimEvent* event);
uint8_t AnimEvent_GetIndex(const AnimEvent* event);
int32_t AnimEvent_GetTime(const AnimEvent* event);
// Attach pose and trigger: the bone, -1 for none.
int32_t AnimEvent_GetBone(const AnimEvent* event);
// Attach pose: relative orientation (rows, with its counter) and position.
Real32x9 AnimEvent_GetAttachOrientation(const AnimEvent* event);
Real32x3 AnimEvent_GetAttachPosition(const AnimEvent* event);
// Root translation: the root offset in object space.
Real32x3 AnimEvent_GetRootOffset(const AnimEvent* event);
// Bone rotation: the rotation and its incoming and outgoing tangents.
Quat32 AnimEvent_GetRotation(const AnimEvent* event);
Quat32 AnimEvent_GetInTangent(const AnimEvent* event);
Quat32 AnimEvent_GetOutTangent(const AnimEvent* event);
// Trigger: its id and its offset in the bone's frame.
int16_t AnimEvent_GetTriggerId(const AnimEvent* event);
Real32x3 AnimEvent_GetTriggerOffset(const AnimEvent* event);
// Attach-object key: relative position and rotation.
Real32x3 AnimEvent_GetAttachKeyPosition(const AnimEvent* event);
Quat32 AnimEvent_GetAttachKeyRotation(const AnimEvent* event);

// Attach entry `i` (below nAttach): its attach point, bone and first key.
const uint8_t* Anim_GetAttachPoint(const Anim* anim, int32_t i);
int32_t Anim_GetAttachBone(const Anim* anim, int32_t i);
const AnimEvent* Anim_GetAttachFirstKey(const Anim* anim, int32_t i);
