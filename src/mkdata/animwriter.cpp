/*
 * Builds an animation file image from an MkAnim. Each key builder packs the key's body as 32-bit
 * words, with floats kept by their bit pattern. MkAnim_Write copies the events and appends an end
 * event unless told not to. It then gives each record a word offset, chains the keys of each
 * channel through a next offset, and points each attach entry at its first attach-object key.
 * Finally it puts the header, stream, topology and attach chunks into a TVF "ANIM" container and
 * returns the written bytes. Optional fields in the description replace the computed values.
 */
#include "mkdata/animwriter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "foundation/tvf.h"
#include "mkdata/mkbytes.h"

namespace {

// memcpy keeps the float's exact bits in a word, with no numeric conversion.
uint32_t Bits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

void PushVec(std::vector<uint32_t>& body, Real32x3 v) {
    body.push_back(Bits(v.x));
    body.push_back(Bits(v.y));
    body.push_back(Bits(v.z));
}

// Five words: x, y, z, w, then nOperations as a word.
void PushQuat(std::vector<uint32_t>& body, Quat32 q) {
    body.push_back(Bits(q.x));
    body.push_back(Bits(q.y));
    body.push_back(Bits(q.z));
    body.push_back(Bits(q.w));
    body.push_back(static_cast<uint32_t>(q.nOperations));
}

// Channel of a key for the next-key chains; nullopt: not chained.
std::optional<std::pair<int32_t, int32_t>> ChannelOf(const MkAnimEvent& e) {
    // Attach-object keys form one channel per entry, whatever their kind; the -1 cannot match any
    // event kind, since kinds are unsigned bytes.
    if (e.nAttach >= 0) return std::make_pair(-1, e.nAttach);
    switch (e.nKind) {
        case MKANIM_ROOT_TRANSLATION:
            // All root translations share the channel (3, 0), whatever their index.
            return std::make_pair(static_cast<int32_t>(e.nKind), 0);
        case MKANIM_ATTACH_POSE:
        case MKANIM_BONE_ROTATION:
        case MKANIM_TRIGGER:
            return std::make_pair(static_cast<int32_t>(e.nKind), static_cast<int32_t>(e.nIndex));
        default:
            return std::nullopt;
    }
}

MkAnimEvent NewKey(uint8_t kind, uint8_t index, int32_t time) {
    MkAnimEvent e;
    e.nKind = kind;
    e.nIndex = index;
    e.nTime = time;
    return e;
}

}  // namespace

MkAnimEvent MkAnim_RootKey(int32_t time, Real32x3 offset) {
    MkAnimEvent e = NewKey(MKANIM_ROOT_TRANSLATION, 0, time);
    PushVec(e.atBody, offset);
    return e;
}

MkAnimEvent MkAnim_RotationKey(int32_t time, uint8_t bone, Quat32 rotation, Quat32 in, Quat32 out) {
    MkAnimEvent e = NewKey(MKANIM_BONE_ROTATION, bone, time);
    PushQuat(e.atBody, rotation);
    PushQuat(e.atBody, in);
    PushQuat(e.atBody, out);
    return e;
}

MkAnimEvent MkAnim_RotationKey(int32_t time, uint8_t bone, Quat32 rotation) {
    // The in and out tangents are set equal to the rotation.
    return MkAnim_RotationKey(time, bone, rotation, rotation, rotation);
}

MkAnimEvent MkAnim_TriggerKey(int32_t time, int32_t bone, int16_t id, Real32x3 offset) {
    MkAnimEvent e = NewKey(MKANIM_TRIGGER, 0, time);
    e.atBody.push_back(static_cast<uint32_t>(bone));
    // The cast through uint16_t gives zero upper bytes: an id of -1 is stored as 0x0000FFFF.
    e.atBody.push_back(static_cast<uint16_t>(id));  // the upper two bytes are not read
    PushVec(e.atBody, offset);
    return e;
}

MkAnimEvent MkAnim_AttachPoseKey(int32_t time, uint8_t attachObject, int32_t bone, const Real32x9& m,
                                 Real32x3 position) {
    MkAnimEvent e = NewKey(MKANIM_ATTACH_POSE, attachObject, time);
    e.atBody.push_back(static_cast<uint32_t>(bone));
    // The orientation goes column by column; attach entries below write it row by row.
    for (float f : {m.m00, m.m10, m.m20, m.m01, m.m11, m.m21, m.m02, m.m12, m.m22}) e.atBody.push_back(Bits(f));
    e.atBody.push_back(static_cast<uint32_t>(m.nOperations));
    PushVec(e.atBody, position);
    return e;
}

MkAnimEvent MkAnim_AttachObjectKey(int32_t time, int32_t attach, Real32x3 position, Quat32 rotation, uint8_t kind) {
    MkAnimEvent e = NewKey(kind, 0, time);
    e.nAttach = attach;
    PushVec(e.atBody, position);
    PushQuat(e.atBody, rotation);
    return e;
}

std::vector<uint8_t> MkAnim_Write(const MkAnim& anim) {
    // Stream layout: word offset of every record, the end event last.
    std::vector<MkAnimEvent> events = anim.atEvents;
    if (!anim.isWithoutEnd) {
        MkAnimEvent end;
        end.nKind = MKANIM_END;
        int32_t last = anim.nTotalTime;
        // For example, a total time of 30 with keys at 10 and 40 gives an end time of 40, unless
        // nEndTime is set.
        for (const MkAnimEvent& e : anim.atEvents) last = std::max(last, e.nTime);
        end.nTime = anim.nEndTime.value_or(last);
        events.push_back(end);
    }
    std::vector<uint32_t> offsets;
    uint32_t words = 0;
    for (const MkAnimEvent& e : events) {
        offsets.push_back(words);
        // Each record is 3 header words plus its body, so a root key (3 body words) takes 6 words
        // and the next record starts 6 words later.
        words += 3 + static_cast<uint32_t>(e.atBody.size());
    }

    // Next keys: each key points at the following key of its channel.
    std::vector<uint32_t> next(events.size(), 0);
    // Maps a channel to the index of its latest key; when a later key of that channel appears, the
    // earlier key's next is set to it. The last key of a channel keeps 0.
    std::map<std::pair<int32_t, int32_t>, size_t> lastOfChannel;
    std::map<int32_t, uint32_t> firstOfAttach;
    for (size_t i = 0; i < events.size(); ++i) {
        auto channel = ChannelOf(events[i]);
        if (!channel) continue;
        auto it = lastOfChannel.find(*channel);
        if (it != lastOfChannel.end()) next[it->second] = offsets[i];
        lastOfChannel[*channel] = i;
        // emplace never overwrites, so only the entry's first key offset is kept.
        if (events[i].nAttach >= 0) firstOfAttach.emplace(events[i].nAttach, offsets[i]);
    }

    MkBytes stream;
    for (size_t i = 0; i < events.size(); ++i) {
        const MkAnimEvent& e = events[i];
        stream.U8(e.nKind);
        stream.U8(e.nIndex);
        stream.U16(e.nLengthWords.value_or(static_cast<uint16_t>(3 + e.atBody.size())));
        stream.I32(e.nTime);
        stream.U32(e.nNext.value_or(next[i]));
        for (uint32_t w : e.atBody) stream.U32(w);
    }

    MkBytes attach;
    for (size_t i = 0; i < anim.atAttach.size(); ++i) {
        const MkAnimAttach& a = anim.atAttach[i];
        attach.FixedText(a.zName, 16);
        attach.F32(a.tPosition.x);
        attach.F32(a.tPosition.y);
        attach.F32(a.tPosition.z);
        const Real32x9& m = a.tOrientation;
        for (float f : {m.m00, m.m01, m.m02, m.m10, m.m11, m.m12, m.m20, m.m21, m.m22}) attach.F32(f);
        attach.I32(m.nOperations);
        attach.I32(a.nBone);
        attach.U32(0);
        auto first = firstOfAttach.find(static_cast<int32_t>(i));
        // 0 is written when the entry has no key, which is why an attach-object key must not be at
        // offset 0.
        attach.U32(a.nFirstKey.value_or(first == firstOfAttach.end() ? 0 : first->second));
    }

    const int32_t eventCount = anim.nEventCount.value_or(static_cast<int32_t>(events.size()));
    const int32_t attachCount = anim.nAttachCount.value_or(static_cast<int32_t>(anim.atAttach.size()));
    MkBytes header;
    // Thirteen words (52 bytes, MKANIM_HEADER_NAME_OFFSET) come before the name.
    header.U32(0);  // list link, kept by the loader beside the file
    header.U32(0);
    header.U32(0);
    header.I32(anim.isRepeat);
    header.I32(anim.nTotalTime);
    header.I32(anim.nAnimatedBones);
    header.U32(0);  // hierarchy key
    header.I32(eventCount);
    header.U32(0);  // event stream
    header.I32(attachCount);
    header.U32(0);  // attach list
    header.U32(0);
    header.U32(0);  // resource
    header.Text(anim.zName);
    header.Align(4);
    // resize cuts the header, or pads it with zeros, to the override size.
    if (anim.nHeaderBytes) header.atData.resize(*anim.nHeaderBytes, 0);

    auto isOmitted = [&](const char* id) {
        return std::find(anim.atOmitChunks.begin(), anim.atOmitChunks.end(), id) != anim.atOmitChunks.end();
    };
    TVFContainerNode* root = TVF_NewContainterNode(TVF_ID_CONTAINER, TVF_MakeId("ANIM"));
    // Chunks listed in atOmitChunks are skipped; the rest go in the order ANHD, EVNT, HIER, ATTA.
    auto add = [&](const char (&id)[5], const std::vector<uint8_t>& data) {
        if (isOmitted(id)) return;
        TVFChunkNode* chunk = TVF_NewChunkNode(TVF_MakeId(id));
        TVF_SetChunkData(chunk, data.data(), static_cast<uint32_t>(data.size()), 0);
        TVF_AddChunk(root, chunk);
    };
    add("ANHD", header.atData);
    add("EVNT", stream.atData);
    add("HIER", anim.atTopology);
    // Written when there are entries or the count override is non-zero, so a file can claim
    // entries that have an empty chunk.
    if (!anim.atAttach.empty() || attachCount != 0) add("ATTA", attach.atData);

    // The buffer is sized from the tree before writing, and the tree is deleted once it has been
    // written.
    std::vector<uint8_t> image(TVF_GetImageSize(root));
    TVF_WriteToBuffer(root, image.data(), image.size());
    TVF_DeleteContainerNode(root);
    return image;
}
