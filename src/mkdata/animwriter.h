// Writer of skeletal animation files: a TVF container with the chunks "ANHD"
// (header and name), "EVNT" (the key stream), "HIER" (the skeleton's
// topology) and "ATTA" (attach entries). The description never gives offsets:
// the writer lays the stream out, chains the keys of each channel, points each
// attach entry at its first key and appends the end event. Optional overrides
// let tests write the broken files a loader must refuse.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/real.h"

// Event kinds of the stream.
constexpr uint8_t MKANIM_ATTACH_POSE = 1;
constexpr uint8_t MKANIM_ROOT_TRANSLATION = 3;
constexpr uint8_t MKANIM_BONE_ROTATION = 4;
constexpr uint8_t MKANIM_TRIGGER = 6;
constexpr uint8_t MKANIM_END = 255;

struct MkAnimEvent {
    uint8_t nKind = 0;
    uint8_t nIndex = 0;  // bone (rotations) or attach object (attach poses)
    int32_t nTime = 0;
    std::vector<uint32_t> atBody;  // the words after the 12-byte header
    // An attach-object key of this attach entry: chained with the entry's other
    // keys, the first one referenced by the entry. -1: not an attach-object key.
    int32_t nAttach = -1;
    // Overrides of the computed header fields (broken files).
    std::optional<uint16_t> nLengthWords;
    std::optional<uint32_t> nNext;  // in words from the start of the stream
};

struct MkAnimAttach {
    std::string zName;  // cut or padded to 16 bytes
    Real32x3 tPosition{};
    Real32x9 tOrientation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    int32_t nBone = -1;
    std::optional<uint32_t> nFirstKey;  // override, in words
};

struct MkAnim {
    std::string zName;
    int32_t isRepeat = 0;
    int32_t nTotalTime = 1;
    int32_t nAnimatedBones = 0;
    std::vector<uint8_t> atTopology;  // written as given ("HIER")
    // Stream order; the end event is added by the writer. Times are the
    // description's: the writer does not sort.
    std::vector<MkAnimEvent> atEvents;
    std::vector<MkAnimAttach> atAttach;

    // Overrides (broken files).
    std::optional<int32_t> nEventCount;     // default: the records, end event included
    std::optional<int32_t> nAttachCount;    // default: atAttach.size()
    std::optional<int32_t> nEndTime;        // default: the larger of total time and last key time
    bool isWithoutEnd = false;              // leave the end event out
    std::optional<uint32_t> nHeaderBytes;   // "ANHD" cut or zero-padded to this size
    std::vector<std::string> atOmitChunks;  // chunk ids left out, e.g. "EVNT"
};

// Key builders: the body words of each kind.
MkAnimEvent MkAnim_RootKey(int32_t time, Real32x3 offset);
MkAnimEvent MkAnim_RotationKey(int32_t time, uint8_t bone, Quat32 rotation, Quat32 in, Quat32 out);
MkAnimEvent MkAnim_RotationKey(int32_t time, uint8_t bone, Quat32 rotation);
MkAnimEvent MkAnim_TriggerKey(int32_t time, int32_t bone, int16_t id, Real32x3 offset);
// The orientation is stored column by column.
MkAnimEvent MkAnim_AttachPoseKey(int32_t time, uint8_t attachObject, int32_t bone, const Real32x9& orientation,
                                 Real32x3 position);
// An attach-object key of attach entry `attach`; `kind` must be one of 0, 2, 5, 7.
MkAnimEvent MkAnim_AttachObjectKey(int32_t time, int32_t attach, Real32x3 position, Quat32 rotation,
                                   uint8_t kind = 0);

// Byte sizes of the file's parts.
constexpr uint32_t MKANIM_HEADER_NAME_OFFSET = 52;
constexpr uint32_t MKANIM_EVENT_HEADER_SIZE = 12;
constexpr uint32_t MKANIM_ATTACH_SIZE = 80;

// The file image. Keys of one channel are chained in stream order: one channel
// per (kind, index) for attach poses, bone rotations and triggers, one for all
// root translations, one per attach entry for attach-object keys. An
// attach-object key cannot be the stream's first record (offset 0 means none).
std::vector<uint8_t> MkAnim_Write(const MkAnim& anim);
