/*
 * Keeps a pool of skeletons keyed by their topology strings, each one reference-counted by the
 * models that register it and holding a table of the animations loaded for it, by name. Animation
 * files are checked whole at load: their chunks, event records, key chains and bone indices. An
 * Anim then points straight into the file's data, which is released only when the last animation
 * made from that file is freed. The AnimEvent readers at the end decode records of that stream
 * with no checks of their own, relying on the load check. An animation joins only a skeleton that
 * a model has already registered.
 */
#include "models/hierarchy.h"

#include <cstring>
#include <map>
#include <vector>

#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tvf.h"

struct Hierarchy {
    // First, so that the key is also the address of the topology copy.
    uint8_t atTopology[HIERARCHY_MAX_BONES];
    QHashTable* ptAnims;  // animation name -> Anim, keys not copied
    // The bone count from Hierarchy_GetNumBones; also the number of names copied into atNames.
    int32_t nBones;
    int32_t nRefs;  // 0: the entry is free
    // The first names a model gave, HIERARCHY_BONE_NAME_SIZE bytes a bone.
    // Copied: the model that gave them may go before the entry does.
    int32_t hasNames;
    char atNames[HIERARCHY_MAX_BONES * HIERARCHY_BONE_NAME_SIZE];
};

namespace {

constexpr int32_t POOL_SIZE = HIERARCHY_MAX_SKELETONS;
constexpr uint32_t REGISTRY_BUCKETS = 16;
constexpr uint32_t ANIM_BUCKETS = 256;

// Every event record starts with a kind byte, an index byte, its length in words in bytes 2 and 3,
// a time at byte 4 and a next-key word offset at byte 8.
constexpr uint32_t EVENT_HEADER_SIZE = 12;
constexpr uint32_t EVENT_HEADER_WORDS = 3;
// An attach-object key reads a position at byte 12 and a rotation ending at byte 44, which is 11
// words.
constexpr uint32_t ATTACH_KEY_WORDS = 11;
// Header fields of "ANHD".
constexpr size_t HEADER_REPEAT = 12;
constexpr size_t HEADER_TOTAL_TIME = 16;
constexpr size_t HEADER_ANIMATED_BONES = 20;
constexpr size_t HEADER_EVENT_COUNT = 28;
constexpr size_t HEADER_ATTACH_COUNT = 36;
constexpr size_t HEADER_NAME = 52;
// Fields of an attach entry.
constexpr size_t ATTACH_BONE = 68;
constexpr size_t ATTACH_FIRST_KEY = 76;

struct HierarchyModule {
    Hierarchy atPool[POOL_SIZE];
    QHashTable* ptRegistry;
    // Animation records made per loaded file: the file is released with the last.
    std::map<const void*, int32_t> tFileUses;
};
HierarchyModule Hierarchy_t;

// Reads go through memcpy, so file bytes need no alignment for the type they hold.
int32_t ReadI32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

float ReadF32(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

Real32x3 ReadVec(const uint8_t* p) { return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8)}; }

// Four floats and a 32-bit int, 20 bytes in all.
Quat32 ReadQuat(const uint8_t* p) { return {ReadF32(p), ReadF32(p + 4), ReadF32(p + 8), ReadF32(p + 12), ReadI32(p + 16)}; }

const uint8_t* Bytes(const AnimEvent* event) { return reinterpret_cast<const uint8_t*>(event); }
const AnimEvent* EventAt(const uint8_t* p) { return reinterpret_cast<const AnimEvent*>(p); }

// A little-endian 16-bit count in bytes 2 and 3 of the record.
uint32_t LengthWords(const uint8_t* record) { return static_cast<uint32_t>(record[2]) | (static_cast<uint32_t>(record[3]) << 8); }

// Hashes only the topology's own bytes, each read as signed; a string that does not end within the
// bone limit hashes to bucket 0.
uint32_t Hierarchy_HashFunction(uint32_t nBuckets, const void* key) {
    const auto* topology = static_cast<const uint8_t*>(key);
    const int32_t length = Hierarchy_GetTopologyLength(topology, HIERARCHY_MAX_BONES);
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) {
        const int32_t c = static_cast<int8_t>(topology[i]);
        h = ((h + static_cast<uint32_t>(c)) * 26099587u) % nBuckets;
    }
    return h;
}

// Over the stored string's length. Topologies end by their content, so two
// different ones differ before the shorter one ends.
int32_t Hierarchy_Compare(const void* storedKey, const void* wantedKey) {
    const auto* a = static_cast<const int8_t*>(storedKey);
    const auto* b = static_cast<const int8_t*>(wantedKey);
    const int32_t length = Hierarchy_GetTopologyLength(static_cast<const uint8_t*>(storedKey), HIERARCHY_MAX_BONES);
    for (int32_t i = 0; i < length; ++i) {
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
    return 0;
}

// The pool entry behind a key, or null when the key names no registered entry.
Hierarchy* Registered(Hierarchy* hierarchy) {
    // Membership is by address within the pool, so a pointer from elsewhere, or to an entry that
    // has been freed, is rejected.
    for (Hierarchy& h : Hierarchy_t.atPool)
        if (&h == hierarchy) return h.nRefs > 0 ? hierarchy : nullptr;
    return nullptr;
}

// Removes this very animation from the table; others of the same name stay.
void RemoveAnim(QHashTable* table, Anim* anim) {
    // The table can hold several animations under one name and hands out one at a time, so
    // elements are taken out until this one appears; the others are re-added in reverse of the
    // order they came out. When the animation is not in the table, all of them are taken out and
    // put back.
    std::vector<Anim*> others;
    bool isFound = false;
    while (auto* a = static_cast<Anim*>(QHashTable_GetElement(table, anim->zName))) {
        QHashTable_RemoveElement(table, anim->zName);
        if (a == anim)
            isFound = true;
        else
            others.push_back(a);
        if (isFound) break;
    }
    for (auto it = others.rbegin(); it != others.rend(); ++it) QHashTable_AddElement(table, (*it)->zName, *it);
}

// Keeps the first names given (h->nBones must be set).
void TakeNames(Hierarchy* h, const char* names) {
    // A call without names, or after names were taken, changes nothing.
    if (!names || h->hasNames) return;
    std::memcpy(h->atNames, names, static_cast<size_t>(h->nBones) * HIERARCHY_BONE_NAME_SIZE);
    h->hasNames = 1;
}

// A chunk of a checked image: false when absent. An empty chunk has no data;
// `size` is then 0 and `data` null.
bool FindChunk(const void* image, const char (&id)[5], const uint8_t** data, uint32_t* size) {
    // Either byte order of the id: the first chunk that has one.
    TVFChunk* chunk = nullptr;
    for (TVFChunk* c = TVF_GetFirstChunk(image); c && !chunk; c = TVF_GetNextChunk(c))
        if (TVF_IsIdEitherOrder(TVF_GetChunkId(c), TVF_MakeId(id))) chunk = c;
    *data = nullptr;
    *size = 0;
    if (!chunk) return false;
    TVF_GetChunkAttributes(size, nullptr, chunk);
    *data = static_cast<const uint8_t*>(TVF_GetChunkData(chunk, image));
    if (!*data) *size = 0;
    return true;
}

// Words of the record that readers of each kind read.
uint32_t WordsRead(uint8_t kind) {
    // The least length in words each kind needs for its readers; e.g. a bone rotation reads three
    // 20-byte quaternions from byte 12, ending at byte 72, which is 18 words.
    switch (kind) {
        case ANIMEVENT_ATTACH_POSE: return 17;
        case ANIMEVENT_ROOT_TRANSLATION: return 6;
        case ANIMEVENT_BONE_ROTATION: return 18;
        case ANIMEVENT_TRIGGER: return 8;
        default: return EVENT_HEADER_WORDS;
    }
}

bool IsKnownKind(uint8_t kind) { return kind < 8 || kind == ANIMEVENT_END; }

// A bone a reader indexes with: -1 (none) or a bone of the skeleton.
bool IsBoneOrNone(int32_t bone, int32_t nBones) { return bone >= -1 && bone < nBones; }

// Walks records from word 0 by their lengths, at least nEvents of them and on until an end event,
// marking in isStart the word where each record begins. E.g. nEvents 2 with records of 6 and 3
// words, the second an end event, stops after word 9 and needs at least 36 bytes of data.
const char* CheckStream(const uint8_t* events, uint32_t size, int32_t nEvents, int32_t nBones,
                        std::vector<uint8_t>& isStart) {
    const uint32_t words = size / 4;
    isStart.assign(words, 0);
    std::vector<uint32_t> starts;
    uint32_t at = 0;  // words
    int32_t lastTime = 0;
    bool isEnded = false;
    // The 64-bit counter and products keep a huge nEvents or offset from wrapping.
    for (int64_t i = 0; i < nEvents || !isEnded; ++i) {
        if (static_cast<uint64_t>(at) * 4 + EVENT_HEADER_SIZE > size)
            return i < nEvents ? "the event count runs past the \"EVNT\" data" : "the event stream has no end event";
        const uint8_t* record = events + static_cast<size_t>(at) * 4;
        const uint8_t kind = record[0];
        const uint32_t length = LengthWords(record);
        // A zero length would never advance and the walk would not end.
        if (length == 0) return "an event record of length 0";
        if (!IsKnownKind(kind)) return "an unknown event kind";
        if (length < WordsRead(kind)) return "an event record shorter than its kind";
        if ((static_cast<uint64_t>(at) + length) * 4 > size) return "an event record runs past the \"EVNT\" data";
        const int32_t time = ReadI32(record + 4);
        if (i > 0 && time < lastTime) return "event times not in ascending order";
        lastTime = time;
        // For rotation keys the index byte is the bone.
        if (kind == ANIMEVENT_BONE_ROTATION && record[1] >= nBones) return "a rotation key of a bone outside the skeleton";
        if ((kind == ANIMEVENT_ATTACH_POSE || kind == ANIMEVENT_TRIGGER) && !IsBoneOrNone(ReadI32(record + 12), nBones))
            return "an event on a bone outside the skeleton";
        if (kind == ANIMEVENT_END) isEnded = true;
        isStart[at] = 1;
        starts.push_back(at);
        at += length;
    }
    // Next keys lead to a later record that its channel's reader can read.
    for (uint32_t start : starts) {
        const uint8_t* record = events + static_cast<size_t>(start) * 4;
        const uint32_t next = ReadU32(record + 8);
        if (next == 0) continue;
        // Every link points strictly forward, so any chain ends; an offset of words or more would
        // index past isStart.
        if (next <= start || next >= words || !isStart[next]) return "a next key that is not a later event record";
        const uint8_t kind = record[0];
        const bool isKeyed = kind == ANIMEVENT_ATTACH_POSE || kind == ANIMEVENT_ROOT_TRANSLATION ||
                             kind == ANIMEVENT_BONE_ROTATION || kind == ANIMEVENT_TRIGGER;
        // Only the four keyed kinds must link to records of their own kind.
        if (isKeyed && events[static_cast<size_t>(next) * 4] != kind) return "a next key of another kind";
    }
    return nullptr;
}

// Each chain from an attach entry's first key holds records long enough for
// an attach-object key. Records already walked are not walked again.
const char* CheckAttach(const uint8_t* attach, int32_t nAttach, const uint8_t* events, uint32_t size,
                        const std::vector<uint8_t>& isStart, int32_t nBones) {
    std::vector<uint8_t> isWalked(isStart.size(), 0);
    for (int32_t i = 0; i < nAttach; ++i) {
        const uint8_t* entry = attach + static_cast<size_t>(i) * ANIM_ATTACH_ENTRY_SIZE;
        if (!IsBoneOrNone(ReadI32(entry + ATTACH_BONE), nBones)) return "an attach entry on a bone outside the skeleton";
        uint32_t key = ReadU32(entry + ATTACH_FIRST_KEY);
        if (key != 0 && (key >= size / 4 || !isStart[key])) return "an attach entry's first key is not an event record";
        // isWalked keeps shared chain tails from being read twice.
        while (key != 0 && !isWalked[key]) {
            isWalked[key] = 1;
            const uint8_t* record = events + static_cast<size_t>(key) * 4;
            // Each record on the chain must hold the 11 words an attach-object key reads.
            if (LengthWords(record) < ATTACH_KEY_WORDS) return "an attach-object key shorter than 11 words";
            key = ReadU32(record + 8);
        }
    }
    return nullptr;
}

}  // namespace

void Hierarchy_Open() {
    // Every entry starts free; the registry hashes and compares by topology content.
    for (Hierarchy& h : Hierarchy_t.atPool) h = Hierarchy{};
    Hierarchy_t.ptRegistry =
        QHashTable_NewEx(REGISTRY_BUCKETS, Hierarchy_HashFunction, Hierarchy_Compare, nullptr, 1);
    Hierarchy_t.tFileUses.clear();
}

void Hierarchy_Close() {
    for (Hierarchy& h : Hierarchy_t.atPool) {
        if (h.ptAnims) QHashTable_Delete(h.ptAnims);
        h = Hierarchy{};
    }
    if (Hierarchy_t.ptRegistry) QHashTable_Delete(Hierarchy_t.ptRegistry);
    Hierarchy_t.ptRegistry = nullptr;
    // The file uses stay: animations freed after this still release their files.
}

// The string ends after the byte that leaves no bone pending; each byte is one
// bone, so the length is also the bone count.
int32_t Hierarchy_GetTopologyLength(const uint8_t* topology, size_t available) {
    // pending counts bones announced by earlier bytes but not yet read. E.g. [2,0,0]: after byte 0
    // pending is 1, after byte 1 it is 0, and byte 2 leaves it at 0, so the length is 3. A string
    // not ending within the limit gives -1.
    int64_t pending = 0;
    // Never reads past the available bytes or the bone limit.
    const size_t limit = available < static_cast<size_t>(HIERARCHY_MAX_BONES) ? available : HIERARCHY_MAX_BONES;
    for (size_t i = 0; i < limit; ++i) {
        pending += topology[i];
        if (pending <= 0) return static_cast<int32_t>(i + 1);
        --pending;
    }
    return -1;
}

int32_t Hierarchy_GetNumBones(const uint8_t* topology) {
    const int32_t length = Hierarchy_GetTopologyLength(topology, HIERARCHY_MAX_BONES);
    // One for the root plus every child count; for [2,0,0] that is 1 + 2 = 3, equal to the length
    // of a well-formed string.
    int32_t bones = 1;
    for (int32_t i = 0; i < length; ++i) bones += topology[i];
    return bones;
}

const uint8_t* Hierarchy_GetTopology(const Hierarchy* hierarchy) { return hierarchy ? hierarchy->atTopology : nullptr; }

Hierarchy* Hierarchy_Register(const uint8_t* topology, Anim* anim, const char* names) {
    const int32_t length = Hierarchy_GetTopologyLength(topology, HIERARCHY_MAX_BONES);
    // A topology that does not end within the bone limit stops the program.
    if (length < 0) LDebug_Fatal("Hierarchy_Register: a topology of more than %d bones", HIERARCHY_MAX_BONES);
    // Lookup by content, so models giving equal strings share one entry.
    if (auto* h = static_cast<Hierarchy*>(QHashTable_GetElement(Hierarchy_t.ptRegistry, topology))) {
        // An animation joins the entry's table but takes no reference; only a model's call adds
        // one.
        if (anim)
            QHashTable_AddElement(h->ptAnims, anim->zName, anim);
        else
            ++h->nRefs;
        TakeNames(h, names);
        return h;
    }
    // An animation never creates an entry; it gets null when no model has registered its skeleton.
    if (anim) return nullptr;
    Hierarchy* h = nullptr;
    // The first free entry; when none is left the program stops.
    for (Hierarchy& entry : Hierarchy_t.atPool)
        if (entry.nRefs == 0) {
            h = &entry;
            break;
        }
    if (!h) LDebug_Fatal("Hierarchy_Register: more than %d different skeletons", POOL_SIZE);
    *h = Hierarchy{};
    // Copies exactly the topology's bytes; the rest of atTopology stays zero from the reset above.
    std::memcpy(h->atTopology, topology, static_cast<size_t>(length));
    h->ptAnims = QHashTable_New(ANIM_BUCKETS, 0, 1);
    h->nBones = Hierarchy_GetNumBones(topology);
    TakeNames(h, names);
    h->nRefs = 1;
    // The key is the entry's own copy, so the registry never points into the caller's memory.
    QHashTable_AddElement(Hierarchy_t.ptRegistry, h->atTopology, h);
    return h;
}

void Hierarchy_UnRegister(Hierarchy* hierarchy) {
    Hierarchy* h = Registered(hierarchy);
    // An unknown pointer or one still referenced is left alone; only the last release frees the
    // entry.
    if (!h || --h->nRefs > 0) return;
    // The animations stay loaded; their keys no longer find this entry.
    QHashTable_Delete(h->ptAnims);
    QHashTable_RemoveElement(Hierarchy_t.ptRegistry, h->atTopology);
    *h = Hierarchy{};
}

void Hierarchy_UnRegisterAnim(Anim* anim) {
    if (!anim) return;
    if (Hierarchy* h = Registered(anim->ptHierarchy)) RemoveAnim(h->ptAnims, anim);
}

const char* Hierarchy_CheckAnimImage(const void* image, size_t size) {
    if (!image) return "no data";
    // The container is checked first, so the chunk lookups below walk a checked image.
    const TVFImageError error = TVF_CheckImage(image, size);
    if (error != TVF_IMAGE_OK) return TVF_GetImageErrorText(error);

    uint32_t headerSize, eventSize, hierSize, attachSize;
    const uint8_t *header, *events, *hier, *attach;
    if (!FindChunk(image, "ANHD", &header, &headerSize)) return "no \"ANHD\" chunk";
    if (!FindChunk(image, "EVNT", &events, &eventSize)) return "no \"EVNT\" chunk";
    if (!FindChunk(image, "HIER", &hier, &hierSize)) return "no \"HIER\" chunk";
    // With the chunk longer than 52 bytes, every header field read below, the last ending at byte
    // 40, lies inside it.
    if (headerSize <= HEADER_NAME) return "the \"ANHD\" chunk is too short";
    // zName will point here, so the name must end inside the chunk.
    if (!std::memchr(header + HEADER_NAME, 0, headerSize - HEADER_NAME)) return "the animation name is not terminated";

    // The topology length is also the bone count used for every bone check below.
    const int32_t nBones = Hierarchy_GetTopologyLength(hier, hierSize);
    if (nBones < 0) return "the topology does not end in the \"HIER\" chunk or has more than 256 bones";
    if (ReadI32(header + HEADER_TOTAL_TIME) < 1) return "a total time below 1";
    if (ReadI32(header + HEADER_ANIMATED_BONES) > nBones) return "more animated bones than the skeleton has";
    const int32_t nEvents = ReadI32(header + HEADER_EVENT_COUNT);
    if (nEvents < 0) return "a negative event count";
    std::vector<uint8_t> isStart;
    if (const char* fault = CheckStream(events, eventSize, nEvents, nBones, isStart)) return fault;

    const int32_t nAttach = ReadI32(header + HEADER_ATTACH_COUNT);
    if (nAttach < 0) return "a negative attach entry count";
    // An ATTA chunk is needed only when there are attach entries.
    if (nAttach == 0) return nullptr;
    if (!FindChunk(image, "ATTA", &attach, &attachSize)) return "no \"ATTA\" chunk";
    // 64-bit, so a large count cannot wrap the product.
    if (static_cast<uint64_t>(nAttach) * ANIM_ATTACH_ENTRY_SIZE > attachSize)
        return "the attach entries run past the \"ATTA\" data";
    return CheckAttach(attach, nAttach, events, eventSize, isStart, nBones);
}

Anim* Hierarchy_LoadAnim(const char* name) {
    int32_t size = 0;
    void* data = Resource_Load(name, &size);
    // A negative size counts as zero bytes; every fault is fatal, so past this point the image has
    // passed the check.
    if (const char* fault = Hierarchy_CheckAnimImage(data, size < 0 ? 0 : static_cast<size_t>(size)))
        LDebug_Fatal("Animation \"%s\": %s", name, fault);

    uint32_t headerSize, eventSize, hierSize, attachSize;
    const uint8_t *header, *events, *hier, *attach;
    // After the check these lookups succeed, except ATTA, which yields null and 0 when the chunk
    // is absent.
    FindChunk(data, "ANHD", &header, &headerSize);
    FindChunk(data, "EVNT", &events, &eventSize);
    FindChunk(data, "HIER", &hier, &hierSize);
    FindChunk(data, "ATTA", &attach, &attachSize);
    auto* anim = static_cast<Anim*>(Mem_AllocFn(sizeof(Anim), alignof(Anim)));
    *anim = Anim{};
    anim->isRepeat = ReadI32(header + HEADER_REPEAT);
    anim->nTotalTime = ReadI32(header + HEADER_TOTAL_TIME);
    anim->nAnimatedBones = ReadI32(header + HEADER_ANIMATED_BONES);
    anim->nEvents = ReadI32(header + HEADER_EVENT_COUNT);
    // Points into the file's data rather than copying it, so the file must stay loaded while any
    // animation from it exists; tFileUses counts them.
    anim->ptEvents = events;
    anim->nEventBytes = eventSize;
    anim->nAttach = ReadI32(header + HEADER_ATTACH_COUNT);
    // With no attach entries, ptAttach keeps its value from Anim{}.
    if (anim->nAttach) anim->ptAttach = attach;
    anim->pFileData = data;
    // The name also points into the file, and the animation table uses this very pointer as its
    // key.
    anim->zName = reinterpret_cast<const char*>(header + HEADER_NAME);
    ++Hierarchy_t.tFileUses[data];
    // Joins the skeleton's existing entry, or gets null when no model has registered that
    // skeleton.
    anim->ptHierarchy = Hierarchy_Register(hier, anim, nullptr);
    return anim;
}

void Hierarchy_FreeAnim(Anim* anim) {
    if (!anim) return;
    // A table must not keep a freed animation even when its owner forgot to
    // unregister it.
    Hierarchy_UnRegisterAnim(anim);
    auto it = Hierarchy_t.tFileUses.find(anim->pFileData);
    // The file is released only when its count drops to zero; data not in the map is not released
    // here.
    if (it != Hierarchy_t.tFileUses.end() && --it->second == 0) {
        Hierarchy_t.tFileUses.erase(it);
        Resource_Flush(anim->pFileData);
    }
    Mem_DeAllocFn(anim);
}

int32_t Hierarchy_FindBone(Hierarchy* hierarchy, const char* name) {
    // Compares at most HIERARCHY_BONE_NAME_SIZE bytes per name; an unregistered skeleton, or one
    // never given names, yields -1.
    if (Hierarchy* h = Registered(hierarchy); h && h->hasNames)
        for (int32_t i = 0; i < h->nBones; ++i)
            if (std::strncmp(h->atNames + static_cast<size_t>(i) * HIERARCHY_BONE_NAME_SIZE, name,
                             HIERARCHY_BONE_NAME_SIZE) == 0)
                return i;
    return -1;
}

int32_t Hierarchy_GetBone(Hierarchy* hierarchy, const char* name) {
    const int32_t bone = Hierarchy_FindBone(hierarchy, name);
    // A missing bone stops the program.
    if (bone < 0) LDebug_Fatal("Bone '%s' could not be located\n", name);
    return bone;
}

Anim* Hierarchy_GetAnim(Hierarchy* hierarchy, const char* name) {
    Hierarchy* h = Registered(hierarchy);
    return h ? static_cast<Anim*>(QHashTable_GetElement(h->ptAnims, name)) : nullptr;
}

int32_t Hierarchy_GetAnimTotalTime(Hierarchy* hierarchy, const char* name) {
    const Anim* anim = Hierarchy_GetAnim(hierarchy, name);
    // A missing animation reads as a total time of 0.
    return anim ? anim->nTotalTime : 0;
}

void Hierarchy_GetAnimDeltaTranslation(float* out, Hierarchy* hierarchy, const char* name) {
    out[0] = out[1] = out[2] = 0.0f;
    const Anim* anim = Hierarchy_GetAnim(hierarchy, name);
    if (!anim) return;
    // The first root-translation record in stream order starts the channel and its next links lead
    // to the last key; a missing channel or a single key leaves the zero result.
    const AnimEvent* first = Anim_GetFirstEvent(anim);
    while (first && AnimEvent_GetKind(first) != ANIMEVENT_ROOT_TRANSLATION) first = AnimEvent_GetFollowing(first);
    if (!first) return;
    const AnimEvent* last = first;
    while (const AnimEvent* next = AnimEvent_GetNext(anim, last)) last = next;
    if (last == first) return;
    const Real32x3 a = AnimEvent_GetRootOffset(first);
    const Real32x3 b = AnimEvent_GetRootOffset(last);
    out[0] = b.x - a.x;
    out[1] = b.y - a.y;
    out[2] = b.z - a.z;
}

// Breadth-first numbering: a bone's children come after every lower bone, so
// one pass in index order hands each bone's value down to its children.
void Hierarchy_MarkSubHierarchy(const uint8_t* topology, int32_t n, uint8_t* mask) {
    const int32_t nBones = Hierarchy_GetTopologyLength(topology, HIERARCHY_MAX_BONES);
    // A negative n selects bone -n and inverts the marks: its subtree gets 0 and every other bone
    // 1.
    const int64_t root = n >= 0 ? n : -static_cast<int64_t>(n);
    const uint8_t inside = n >= 0 ? 1 : 0;
    // E.g. [2,0,1,0], where bone 0 has bones 1 and 2 and bone 2 has bone 3: n = 2 gives [0,0,1,1],
    // n = -2 gives [1,1,0,0]. The selected bone's value is set when its index comes up, before it
    // is handed down; mask needs as many bytes as the topology has.
    mask[0] = 1 - inside;
    int32_t child = 1;
    for (int32_t i = 0; i < nBones; ++i) {
        if (i == root) mask[i] = inside;
        for (int32_t k = 0; k < topology[i] && child < nBones; ++k) mask[child++] = mask[i];
    }
}

// ---------------------------------------------------------------------------
// Stream readers. The load check guarantees every record and link they follow.

const AnimEvent* Anim_GetFirstEvent(const Anim* anim) { return EventAt(anim->ptEvents); }

const AnimEvent* AnimEvent_GetFollowing(const AnimEvent* event) {
    const uint8_t* p = Bytes(event);
    // The end event has no following record, which ends a walk along the stream.
    if (p[0] == ANIMEVENT_END) return nullptr;
    return EventAt(p + static_cast<size_t>(LengthWords(p)) * 4);
}

const AnimEvent* AnimEvent_GetNext(const Anim* anim, const AnimEvent* event) {
    const uint32_t next = ReadU32(Bytes(event) + 8);
    // Word offset 0 ends a channel; word 0 is always the first record, so it is never a later one.
    return next ? EventAt(anim->ptEvents + static_cast<size_t>(next) * 4) : nullptr;
}

uint8_t AnimEvent_GetKind(const AnimEvent* event) { return Bytes(event)[0]; }
uint8_t AnimEvent_GetIndex(const AnimEvent* event) { return Bytes(event)[1]; }
int32_t AnimEvent_GetTime(const AnimEvent* event) { return ReadI32(Bytes(event) + 4); }
int32_t AnimEvent_GetBone(const AnimEvent* event) { return ReadI32(Bytes(event) + 12); }

// Stored column by column: float k is row k mod 3, column k div 3.
Real32x9 AnimEvent_GetAttachOrientation(const AnimEvent* event) {
    const uint8_t* p = Bytes(event) + 16;
    float m[3][3];
    for (int k = 0; k < 9; ++k) m[k % 3][k / 3] = ReadF32(p + k * 4);
    // Float 3, for example, is row 0 column 1 and lands in m01; the int after the nine floats, at
    // byte 52, becomes nOperations.
    return {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2], ReadI32(p + 36)};
}

// Right after the 40-byte orientation that starts at byte 16; 56 + 12 is 68 bytes, the 17 words an
// attach pose must have.
Real32x3 AnimEvent_GetAttachPosition(const AnimEvent* event) { return ReadVec(Bytes(event) + 56); }
// Bytes 12 to 24, the 6 words a root translation must have.
Real32x3 AnimEvent_GetRootOffset(const AnimEvent* event) { return ReadVec(Bytes(event) + 12); }
// The three quaternions start 20 bytes apart, at 12, 32 and 52.
Quat32 AnimEvent_GetRotation(const AnimEvent* event) { return ReadQuat(Bytes(event) + 12); }
Quat32 AnimEvent_GetInTangent(const AnimEvent* event) { return ReadQuat(Bytes(event) + 32); }
Quat32 AnimEvent_GetOutTangent(const AnimEvent* event) { return ReadQuat(Bytes(event) + 52); }

int16_t AnimEvent_GetTriggerId(const AnimEvent* event) {
    int16_t id;
    // A 16-bit id at byte 16; the offset that follows ends at byte 32, the 8 words a trigger must
    // have.
    std::memcpy(&id, Bytes(event) + 16, sizeof id);
    return id;
}

Real32x3 AnimEvent_GetTriggerOffset(const AnimEvent* event) { return ReadVec(Bytes(event) + 20); }
// Bytes 12 to 24, followed by the rotation in bytes 24 to 44.
Real32x3 AnimEvent_GetAttachKeyPosition(const AnimEvent* event) { return ReadVec(Bytes(event) + 12); }
Quat32 AnimEvent_GetAttachKeyRotation(const AnimEvent* event) { return ReadQuat(Bytes(event) + 24); }

// i must lie in 0..nAttach-1, the range the load check covered.
const uint8_t* Anim_GetAttachPoint(const Anim* anim, int32_t i) {
    return anim->ptAttach + static_cast<size_t>(i) * ANIM_ATTACH_ENTRY_SIZE;
}

int32_t Anim_GetAttachBone(const Anim* anim, int32_t i) { return ReadI32(Anim_GetAttachPoint(anim, i) + ATTACH_BONE); }

const AnimEvent* Anim_GetAttachFirstKey(const Anim* anim, int32_t i) {
    const uint32_t key = ReadU32(Anim_GetAttachPoint(anim, i) + ATTACH_FIRST_KEY);
    // An offset of 0 means the entry has no keys.
    return key ? EventAt(anim->ptEvents + static_cast<size_t>(key) * 4) : nullptr;
}
