/*
 * The sound system keeps three lists of state in one module record, SoundSys_t. Definition-file
 * tasks run their script when created and hold the definitions it makes. Sound tasks are built
 * from those definitions, and requests feed a play list of voices taken from a fixed pool. The
 * null output only tracks each voice's position per tick. Samples come from resource packs: a
 * pack's .WAV and .MP3 members go into a sample table keyed by name, but only while an output is
 * attached, and its .SYN members go into a lip-sync table. SoundSys_Open must run first.
 * SoundSys_AttachOutput sizes the voice pool and enables sound. The controller task's run drives
 * SoundSys_UpdatePlaylist once per tick.
 */
#include "presentation/soundsys.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/hashtable.h"
#include "foundation/ldebug.h"
#include "foundation/lstring.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "foundation/tasklist.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "script/script.h"
#include "script/symbol.h"

// A sample the attached output knows: a pack member by its upper-case name.
struct SoundSample {
    // Holds the key made by MakeKey, not the member name: for example "DOOR" for "sfx/door.wav".
    char zName[256];
    // RemoveSample compares this field case-insensitively, so unloading another pack whose member
    // has the same key leaves this sample loaded.
    char zMember[RESOURCE_NAME_SIZE];  // the member it came from, for its removal
    // Only WAVE members are measured, so an MP3 sample keeps 0 here. With length 0, Output_Advance
    // ends a non-looped voice on its first tick, and a looped one never wraps.
    double fLength;  // seconds; 0 when unknown
    uint64_t nFrames;  // 0 when unknown
    uint32_t nRate;
    // When a name is registered again, RegisterSample reuses a record that has this flag at 0. The
    // pointer stays the same, so a request that still holds it sees the sample as loaded again.
    uint8_t isLoaded;  // 0 once its pack is unloaded: requests may still hold the record
};

namespace {

constexpr int32_t kLipsyncBuckets = 32;
constexpr int32_t kSampleBuckets = 256;
// Keys are truncated to 255 characters by MakeKey, so every key buffer in this file has this size.
constexpr int32_t kKeySize = 256;  // 255 characters and the terminator
// File_GetFilenamePath writes the pack's directory into a buffer of this size before its members
// are listed.
constexpr int32_t kPackDirectorySize = 128;

// Indexes both aeEvent and kEventNames, so the order here must match the order of the names;
// EVENT_COUNT sizes both arrays.
enum SoundEvent : int32_t {
    EVENT_SAVE,
    EVENT_UPDATE_PARAMETER_LIST,
    EVENT_FIND_SOUND_DEF,
    EVENT_REQUEST_SOUND_DEF,
    EVENT_SET_POSITION,
    EVENT_SET_SECTOR,
    EVENT_SET_VOLUME,
    EVENT_SET_PITCH,
    EVENT_SET_RELATIVE_TO_MICROPHONE,
    EVENT_GET_SOUND_RADIUS,
    EVENT_GET_SOUND_LENGTH,
    EVENT_COUNT
};
// Each name is given to QTask_NewQTaskEventFn the first time Event() is asked for that event.
const char* const kEventNames[EVENT_COUNT] = {
    "SaveSounds",       "UpdateSoundParameterList", "FindSoundDef",   "RequestSoundDef",
    "SetSoundPosition", "SetSoundSector",           "SetSoundVolume", "SetSoundPitch",
    "SetSoundRelativeToMicrophone", "GetSoundRadius", "GetSoundLength",
};

// Registered with the script system in SoundSys_Open and removed by name in SoundSys_Close.
const ScriptExport kDefines[] = {
    {"DefineGroup", SoundDefGroup_ScriptParseCB, -1},
    {"DefineSound", SoundDefSound_ScriptParseCB, -1},
    {"DefineGraph", SoundDefGraph_ScriptParseCB, -1},
    {"DefineTriggerOnce", SoundDefTriggerOnce_ScriptParseCB, -1},
};

struct SoundSysModule {
    QTaskList* ptSoundList = nullptr;
    QTaskList* ptDefList = nullptr;
    QTaskType eControllerType = QTASK_TYPE_UNDEFINED;
    QTaskType eDefType = QTASK_TYPE_UNDEFINED;
    QTaskType eDefParentType = QTASK_TYPE_UNDEFINED;
    QTaskType eDefCreateType = QTASK_TYPE_UNDEFINED;
    QTaskType eDefParentCreateType = QTASK_TYPE_UNDEFINED;
    // SoundSys_Open sets each entry to QTASK_EVENT_NULL, so Event() creates every event lazily.
    // SoundSys_Close deletes only the events that were actually created.
    QTaskEvent aeEvent[EVENT_COUNT];
    // Request ids are taken by post-increment, starting at 1. SoundSys_RequestSoundFn treats an id
    // of 0 as "no id yet".
    int32_t nNextRequestID = 1;
    // Ticks per second. At 0, Output_Advance moves no voice forward and SoundSys_GetRequestLength
    // answers 0.
    double fFrequency = 0.0;
    // The play list's voices.
    int32_t nVoices = 0;
    // Backs the two doubly linked lists below. Each voice is on exactly one of them:
    // AllocateVoices puts all of them on the free list, and a voice only moves between the lists.
    // nPlaying counts the voices on the play list.
    SoundVoice* atVoice = nullptr;
    SoundVoice* ptPlayList = nullptr;
    SoundVoice* ptFreeList = nullptr;
    int32_t nPlaying = 0;
    // Starts at 1. Only SoundSys_AttachOutput clears it, and SoundSys_DisableSound or
    // SoundSys_DetachOutput set it again.
    uint8_t isSoundDisabled = 1;
    uint8_t isEditorEnabled = 0;
    uint8_t isShowSpheres = 0;
    // When set, a new voice goes on the play list with output state 0 and no output start. A later
    // request after the flag is cleared starts it.
    uint8_t isKeepWithoutOutput = 0;
    // Limits the "list is full" warning to one until a sound task is removed.
    uint8_t isFullWarned = 0;
    World* ptActiveWorld = nullptr;
    // The null output and its samples.
    uint8_t isOutputAttached = 0;
    // Holds nVoices slots. A slot whose nHandle is 0 is free.
    SoundOutputVoice* atOutput = nullptr;
    uint32_t nNextHandle = 0;
    // Exists only while an output is attached, and is null otherwise.
    QHashTable* ptSamples = nullptr;
    // Packs, lip-sync and music.
    std::vector<std::string> atPacks;
    QHashTable* ptLipsync = nullptr;
    uint8_t isMusicFileBased = 1;
    // The pointer given to SoundSys_MusicSetPath is kept as given, not copied. The caller's string
    // must still exist when SoundSys_MusicPlay runs.
    const char* zMusicPath = "";
    char zMusicFile[SOUNDSYS_MUSIC_NAME_SIZE] = {};
    float fMusicVolumeCurrent = 1.0f;
    float fMusicVolumeMaster = 1.0f;
};
SoundSysModule SoundSys_t;

// Both definition types are created with sizeof(SoundSysDef), so their tasks can be read as that
// record.
SoundSysDef* AsDef(QTask* task) { return reinterpret_cast<SoundSysDef*>(task); }

// Creates the event on first use and caches it in aeEvent.
QTaskEvent Event(SoundEvent e) {
    QTaskEvent& id = SoundSys_t.aeEvent[e];
    if (id == QTASK_EVENT_NULL) id = QTask_NewQTaskEventFn(0, kEventNames[e]);
    return id;
}

// Sends an event to the task's own type handler.
void* Send(QTask* task, SoundEvent e, void* context) {
    // A null task yields null, so every SoundSys_SetSound* call on a missing sound does nothing.
    return task ? QTask_TriggerQTaskEvent(task, Event(e), context) : nullptr;
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// Volume and pitch start at 1; every other field is zero.
SoundParameterBlock DefaultParameters() {
    SoundParameterBlock block{};
    block.fVolume = 1.0f;
    block.fPitch = 1.0f;
    return block;
}

// ---- Names ----

const char* NoPath(const char* name) {
    // Keeps what follows the last '/', '\\' or ':'. For example, "data:snd\\a.wav" gives "a.wav".
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\' || *p == ':') base = p + 1;
    return base;
}

// The upper-case extension of a name's last part ("" without one).
void UpperExtension(char* out, size_t size, const char* name) {
    // The dot is searched only in the last part of the name. "a.b.wav" gives ".WAV", while
    // "dir.x/file" gives "".
    const char* dot = std::strrchr(NoPath(name), '.');
    String_Copy(out, size, dot ? dot : "");
    String_ToUpper(out);
}

// The key of a name: no path, no extension, upper case, at most 255 characters.
void MakeKey(char* key, const char* name) {
    // Only the last dot ends the key: "sounds/Door.Open.wav" becomes "DOOR.OPEN".
    const char* base = NoPath(name);
    const char* dot = std::strrchr(base, '.');
    size_t length = dot ? static_cast<size_t>(dot - base) : std::strlen(base);
    if (length > kKeySize - 1) length = kKeySize - 1;
    std::memcpy(key, base, length);
    key[length] = 0;
    String_ToUpper(key);
}

// ---- The null output ----

SoundOutputVoice* OutputVoice(uint32_t handle) {
    // Free slots hold handle 0, so a handle of 0 never matches a slot.
    if (!handle || !SoundSys_t.isOutputAttached) return nullptr;
    for (int32_t i = 0; i < SoundSys_t.nVoices; ++i)
        if (SoundSys_t.atOutput[i].nHandle == handle) return &SoundSys_t.atOutput[i];
    return nullptr;
}

// The output's answer to a start: its handle, or 0 when it cannot play it.
uint32_t Output_Start(const SoundSample* sample, int32_t flags, const SoundParameterBlock& parameters) {
    if (!SoundSys_t.isOutputAttached || !sample || !sample->isLoaded) return 0;
    for (int32_t i = 0; i < SoundSys_t.nVoices; ++i) {
        SoundOutputVoice& v = SoundSys_t.atOutput[i];
        if (v.nHandle) continue;
        // The handle counter skips 0 when it wraps, so 0 keeps meaning "not started". The first
        // free slot is used.
        if (++SoundSys_t.nNextHandle == 0) ++SoundSys_t.nNextHandle;
        v = SoundOutputVoice{SoundSys_t.nNextHandle, sample, flags, parameters.fPitch, 0.0, 0};
        return v.nHandle;
    }
    return 0;
}

void Output_Stop(uint32_t handle) {
    if (SoundOutputVoice* v = OutputVoice(handle)) *v = SoundOutputVoice{};
}

// One tick of every output voice: looped ones wrap, the others end at their end.
void Output_Advance() {
    if (!SoundSys_t.isOutputAttached) return;
    // The step is in seconds per tick. For example, at 50 ticks per second with pitch 2, a voice
    // moves 0.04 s per tick.
    const double step = SoundSys_t.fFrequency > 0.0 ? 1.0 / SoundSys_t.fFrequency : 0.0;
    for (int32_t i = 0; i < SoundSys_t.nVoices; ++i) {
        SoundOutputVoice& v = SoundSys_t.atOutput[i];
        if (!v.nHandle) continue;
        ++v.nTicks;
        v.fPosition += step * static_cast<double>(v.fPitch);
        const double length = v.ptSample->fLength;
        if (v.nFlags & SOUND_FLAG_LOOPED) {
            // Wraps the position into the sample's length. With a length of 1.0 and a position of
            // 1.02, the new position is 0.02.
            if (length > 0.0 && v.fPosition >= length) v.fPosition = std::fmod(v.fPosition, length);
        } else if (v.fPosition >= length - 1e-9) {
            v = SoundOutputVoice{};
        }
    }
}

// ---- Play list ----

void Unlink(SoundVoice** head, SoundVoice* v) {
    // When v is the first voice, the list's head moves to the voice after it.
    if (v->ptPrevious) v->ptPrevious->ptNext = v->ptNext;
    else *head = v->ptNext;
    if (v->ptNext) v->ptNext->ptPrevious = v->ptPrevious;
    v->ptPrevious = v->ptNext = nullptr;
}

void PushHead(SoundVoice** head, SoundVoice* v) {
    v->ptPrevious = nullptr;
    v->ptNext = *head;
    if (*head) (*head)->ptPrevious = v;
    *head = v;
}

// Moves a play-list voice to the free list; the output keeps playing it
// unless told to stop.
void FreeVoice(SoundVoice* v, bool isStopOutput) {
    // A handle of 0 matches no output slot, so this stops nothing for a voice that never started.
    if (isStopOutput) Output_Stop(v->nOutputState);
    v->nOutputState = 0;
    Unlink(&SoundSys_t.ptPlayList, v);
    PushHead(&SoundSys_t.ptFreeList, v);
    // Callers must pass only voices that are on the play list, or this count drifts.
    --SoundSys_t.nPlaying;
}

// A voice is matched by both its sample and its request id. Two requests for the same sample are
// therefore separate voices.
SoundVoice* FindVoice(const SoundSample* sample, int32_t id) {
    for (SoundVoice* v = SoundSys_t.ptPlayList; v; v = v->ptNext)
        if (v->ptSample == sample && v->nID == id) return v;
    return nullptr;
}

void AllocateVoices(int32_t count) {
    SoundSysModule& m = SoundSys_t;
    m.nVoices = count;
    // A count of 0 leaves the array null and both lists empty.
    m.atVoice = count ? static_cast<SoundVoice*>(Mem_AllocFn(sizeof(SoundVoice) * static_cast<size_t>(count),
                                                             alignof(SoundVoice)))
                      : nullptr;
    m.ptPlayList = m.ptFreeList = nullptr;
    m.nPlaying = 0;
    // Pushing in reverse order leaves atVoice[0] at the head of the free list, so voices are
    // handed out in ascending order.
    for (int32_t i = count - 1; i >= 0; --i) {
        m.atVoice[i] = SoundVoice{};
        PushHead(&m.ptFreeList, &m.atVoice[i]);
    }
}

// Leaves atOutput alone; SoundSys_DetachOutput frees that array itself.
void FreeVoices() {
    SoundSysModule& m = SoundSys_t;
    Mem_DeAllocFn(m.atVoice);
    m.atVoice = m.ptPlayList = m.ptFreeList = nullptr;
    m.nVoices = m.nPlaying = 0;
}

// ---- Samples ----

void FreeSampleEntry(QHashTable*, const void*, void* value, void*) { Mem_DeAllocFn(value); }

// Checks a RIFF/WAVE member and measures it; null when the output can play
// it, else what is wrong. Every read stays inside the member.
const char* MeasureWave(const uint8_t* data, int32_t size, uint64_t* outFrames, uint32_t* outRate) {
    // RIFF stores its numbers little-endian, so these helpers read the bytes one at a time.
    auto u16 = [](const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); };
    auto u32 = [](const uint8_t* p) {
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    // The 12-byte header is "RIFF", a size, then "WAVE".
    if (!data || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return "not a RIFF/WAVE file";
    // Reading stops at whichever ends first, the member or the size the RIFF header states. A
    // header that claims more bytes than the member holds is cut down to the member.
    const uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(size), 8ull + u32(data + 4));
    uint64_t at = 12;
    const uint8_t* format = nullptr;
    uint64_t dataSize = 0;
    bool hasData = false;
    while (at + 8 <= end) {
        const uint8_t* chunk = data + at;
        const uint64_t chunkSize = u32(chunk + 4);
        // The test is written as a subtraction, which cannot wrap: the loop condition already
        // ensures that at + 8 <= end.
        if (chunkSize > end - at - 8) return "a chunk runs past the file";
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end at offset 16 inside the chunk, so a chunk shorter than
            // that is refused.
            if (chunkSize < 16) return "short \"fmt \" chunk";
            format = chunk + 8;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataSize = chunkSize;
            hasData = true;
        }
        // Chunks are padded to an even size. A 7-byte chunk therefore moves the walk on by 16
        // bytes.
        at += 8 + chunkSize + (chunkSize & 1);
    }
    if (!format) return "no \"fmt \" chunk";
    if (!hasData) return "no \"data\" chunk";
    // If a file has several "fmt " or "data" chunks, the last one of each is used.
    const uint32_t tag = u16(format), channels = u16(format + 2), rate = u32(format + 4), bits = u16(format + 14);
    if (tag != 1) return "not PCM";
    if (channels < 1 || channels > 2) return "not 1 or 2 channels";
    if (bits != 8 && bits != 16) return "not 8 or 16 bits";
    if (rate == 0) return "no sample rate";
    *outFrames = dataSize / (channels * bits / 8);
    *outRate = rate;
    return nullptr;
}

// Only a record with the same key that is already loaded blocks this one. An unloaded record is
// reused below.
void RegisterSample(const char* member, int32_t size, bool isWave) {
    SoundSysModule& m = SoundSys_t;
    char key[kKeySize];
    MakeKey(key, member);
    auto* sample = static_cast<SoundSample*>(QHashTable_GetElement(m.ptSamples, key));
    if (sample && sample->isLoaded) return;  // the first of a name stays
    uint64_t frames = 0;
    uint32_t rate = 0;
    if (isWave) {
        // The measured size is the smaller of the listing's size and the size actually loaded, so
        // MeasureWave never reads past the data.
        if (!Resource_Exists(member)) return;
        int32_t loaded = 0;
        const void* data = Resource_Load(member, &loaded);
        const char* error = MeasureWave(static_cast<const uint8_t*>(data), std::min(size, loaded), &frames, &rate);
        Resource_Unload(member);
        if (error) {
            LDebug_Warning("Sound sample '%s' refused: %s", member, error);
            return;
        }
    }
    // A new record is added under the key only after the member passes, so a refused member leaves
    // no entry.
    if (!sample) {
        sample = static_cast<SoundSample*>(Mem_AllocFn(sizeof(SoundSample), alignof(SoundSample)));
        String_Copy(sample->zName, sizeof sample->zName, key);
        QHashTable_AddElement(m.ptSamples, key, sample);
    }
    String_Copy(sample->zMember, sizeof sample->zMember, member);
    sample->nFrames = frames;
    sample->nRate = rate;
    // For example, 44100 frames at 44100 Hz give a length of 1.0 s. An MP3 sample has rate 0 and
    // gets length 0.
    sample->fLength = rate ? static_cast<double>(frames) / rate : 0.0;
    sample->isLoaded = 1;
}

// Unloads a member's sample and frees every voice that plays it. The record
// stays (requests hold it) until the output is detached.
void RemoveSample(const char* member) {
    SoundSysModule& m = SoundSys_t;
    char key[kKeySize];
    MakeKey(key, member);
    auto* sample = static_cast<SoundSample*>(QHashTable_GetElement(m.ptSamples, key));
    // Does nothing if the loaded sample under this key came from a different member.
    if (!sample || !sample->isLoaded || strcasecmp(sample->zMember, member) != 0) return;
    for (SoundVoice* v = m.ptPlayList; v;) {
        SoundVoice* next = v->ptNext;
        if (v->ptSample == sample) FreeVoice(v, true);
        v = next;
    }
    // Also clears one-shots that the play list has already handed over to the output.
    for (int32_t i = 0; i < m.nVoices && m.atOutput; ++i)
        if (m.atOutput[i].ptSample == sample) m.atOutput[i] = SoundOutputVoice{};
    sample->isLoaded = 0;
}

// ---- Handlers ----

void* SoundSys_ControlCreateHandler(QTask*, void*) { return nullptr; }
// The play list advances once for each run of the controller task.
void* SoundSys_ControlRunHandler(QTask*) {
    SoundSys_UpdatePlaylist();
    return nullptr;
}
void* SoundSys_ControlDeleteHandler(QTask*) { return nullptr; }

void* SoundSys_SoundDefCreateHandler(QTask* task, void* context) {
    SoundSysDef* def = AsDef(task);
    // The path comes from the create context, and a null context gives an empty path.
    String_Copy(def->zPath, sizeof def->zPath, context ? static_cast<const char*>(context) : "");
    QTaskList_Register(SoundSys_t.ptDefList, task);  // a ninth file is fatal
    SoundDefBase_SetDefineContext(task);
    // If the script cannot be opened, the task stays registered but holds no definitions.
    Script* script = Script_New(def->zPath);
    if (!script) return nullptr;
    Script_Execute(script);
    Script_Delete(script);
    return nullptr;
}

void* SoundSys_SoundDefDeleteHandler(QTask* task) {
    QTaskList_Remove(SoundSys_t.ptDefList, task);
    return nullptr;
}

// Each child is asked in turn; a child that knows the name fills the SoundFindRequest.
void* SoundSys_SoundDefFindSoundDefHandler(QTask* task, void* context) {
    QTask_TriggerQTaskEventChildren(task, Event(EVENT_FIND_SOUND_DEF), context);
    return nullptr;
}

// Only stores the directory. SoundSys_NewSoundDefParentQTask then creates the file task under it.
void* SoundSys_SoundDefParentCreateHandler(QTask* task, void* context) {
    String_Copy(AsDef(task)->zPath, sizeof AsDef(task)->zPath, context ? static_cast<const char*>(context) : "");
    return nullptr;
}

// ---- Packs ----

void SoundSys_RegisterSampleCallback(FileDirEntry* entry, void*) {
    // Lip-sync members are registered with or without an output; .WAV and .MP3 members only while
    // one is attached.
    if (entry->isDirectory) return;
    char extension[16];
    UpperExtension(extension, sizeof extension, entry->zName);
    if (std::strcmp(extension, ".SYN") == 0) {
        SoundSys_RegisterLipsync(entry->zName, entry->nSize);
    } else if (SoundSys_t.isOutputAttached) {
        if (std::strcmp(extension, ".WAV") == 0) RegisterSample(entry->zName, entry->nSize, true);
        else if (std::strcmp(extension, ".MP3") == 0) RegisterSample(entry->zName, entry->nSize, false);
    }
}

void SoundSys_RemoveSampleCallback(FileDirEntry* entry, void*) {
    if (entry->isDirectory) return;
    char extension[16];
    UpperExtension(extension, sizeof extension, entry->zName);
    // Without an output no sample was registered (and there is no sample table).
    if (std::strcmp(extension, ".SYN") == 0) SoundSys_RemoveLipsync(entry->zName);
    else if (SoundSys_t.isOutputAttached && (std::strcmp(extension, ".WAV") == 0 || std::strcmp(extension, ".MP3") == 0))
        RemoveSample(entry->zName);
}

// The members are listed from the resources under the pack name's directory part.
void ListPackMembers(const char* packName, FileDirListFn fn) {
    char directory[kPackDirectorySize];
    File_GetFilenamePath(directory, sizeof directory, packName);
    Resource_DirList(directory, fn, nullptr);
}

// Registers each .RES file of the directory as a pack; subdirectories are skipped.
void SoundSys_ScanDirectoryDirListRegisterCallback(FileDirEntry* entry, void*) {
    char extension[16];
    UpperExtension(extension, sizeof extension, entry->zName);
    if (!entry->isDirectory && std::strcmp(extension, ".RES") == 0) SoundSys_LoadSoundResource(entry->zName);
}

void SoundSys_ScanDirectoryDirListRemoveCallback(FileDirEntry* entry, void*) {
    char extension[16];
    UpperExtension(extension, sizeof extension, entry->zName);
    if (!entry->isDirectory && std::strcmp(extension, ".RES") == 0) SoundSys_UnloadSoundResource(entry->zName);
}

void FreeLipsyncEntry(QHashTable*, const void*, void* value, void*) { Mem_DeAllocFn(value); }

}  // namespace

// ---- Start-up and shut-down ----

void SoundSys_Open() {
    SoundSysModule& m = SoundSys_t;
    // Resets every field, so reopening after SoundSys_Close starts from a clean state.
    m = SoundSysModule{};
    for (QTaskEvent& e : m.aeEvent) e = QTASK_EVENT_NULL;
    // Mode 0 selects file-based music.
    SoundSys_MusicSetType(0);
    m.ptSoundList = QTaskList_New(SOUNDSYS_MAX_SOUND_TASKS);
    m.ptDefList = QTaskList_New(SOUNDSYS_MAX_DEFINITION_FILES);
    const QTaskType base = QTask_GetBaseQTaskType();
    m.eControllerType = QTask_NewQTaskType("SoundSysController", sizeof(QTask), base, 0);
    // The create types start equal to the plain types. A later SoundSys_SetSoundDefCreateQTask
    // changes which type new file tasks get.
    m.eDefType = m.eDefCreateType = QTask_NewQTaskType("SoundSysDef", sizeof(SoundSysDef), base, 0);
    m.eDefParentType = m.eDefParentCreateType =
        QTask_NewQTaskType("SoundSysDefParent", sizeof(SoundSysDef), base, 0);
    QTask_LinkQTaskEventHandlerFn(m.eControllerType, QTASK_EVENT_CREATE, SoundSys_ControlCreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eControllerType, QTASK_EVENT_RUN, SoundSys_ControlRunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eControllerType, QTASK_EVENT_DELETE, SoundSys_ControlDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eDefType, QTASK_EVENT_CREATE, SoundSys_SoundDefCreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(m.eDefType, QTASK_EVENT_DELETE, SoundSys_SoundDefDeleteHandler);
    QTask_LinkQTaskEventHandlerFn(m.eDefType, Event(EVENT_FIND_SOUND_DEF), SoundSys_SoundDefFindSoundDefHandler);
    QTask_LinkQTaskEventHandlerFn(m.eDefParentType, QTASK_EVENT_CREATE, SoundSys_SoundDefParentCreateHandler);
    m.nNextRequestID = 1;
    m.fFrequency = 0.0;
    // The pool is empty until an output is attached, so any request before that finds no free
    // voice.
    AllocateVoices(0);
    for (const ScriptExport& d : kDefines) Script_RegisterExport(&d);
    m.ptLipsync = QHashTable_New(kLipsyncBuckets, 1, 1);
    m.isSoundDisabled = 1;
}

void SoundSys_Close() {
    SoundSysModule& m = SoundSys_t;
    // Detaching first frees the samples and the output before the lists and types they depend on
    // are deleted.
    SoundSys_DetachOutput();
    QHashTable_Map(m.ptLipsync, FreeLipsyncEntry, nullptr);
    QHashTable_Delete(m.ptLipsync);
    m.ptLipsync = nullptr;
    QTaskList_Delete(m.ptSoundList);
    QTaskList_Delete(m.ptDefList);
    m.ptSoundList = m.ptDefList = nullptr;
    FreeVoices();
    for (QTaskEvent& e : m.aeEvent) {
        if (e != QTASK_EVENT_NULL) QTask_DeleteQTaskEvent(e);
        e = QTASK_EVENT_NULL;
    }
    QTask_DeleteQTaskType(m.eControllerType);
    QTask_DeleteQTaskType(m.eDefType);
    QTask_DeleteQTaskType(m.eDefParentType);
    m.eControllerType = m.eDefType = m.eDefParentType = QTASK_TYPE_UNDEFINED;
    m.eDefCreateType = m.eDefParentCreateType = QTASK_TYPE_UNDEFINED;
    for (const ScriptExport& d : kDefines) Script_RemoveSymbol(d.zName);
    m.atPacks.clear();
    m.atPacks.shrink_to_fit();
}

QTask* SoundSys_NewControlQTask(QTask* parent) { return QTask_NewFn(parent, SoundSys_t.eControllerType, nullptr); }

// ---- Definition files ----

QTask* SoundSys_NewSoundDefParentQTask(QTask* parent, const char* directory) {
    if (!directory) directory = "";
    QTask* task = QTask_NewFn(parent, SoundSys_t.eDefParentType, const_cast<char*>(directory));
    const size_t length = std::strlen(directory);
    const bool isEndSeparator = length && (directory[length - 1] == '/' || directory[length - 1] == '\\');
    char path[SOUNDSYS_PATH_SIZE];
    // The separator is added only when the directory does not end with one. "data/lvl" gives
    // "data/lvl/sounds.qsc", "data/" gives "data/sounds.qsc", and "" gives "/sounds.qsc".
    const int n = std::snprintf(path, sizeof path, isEndSeparator ? "%ssounds.qsc" : "%s/sounds.qsc", directory);
    // A path that does not fit would name another file: no file then.
    if (n >= 0 && n < static_cast<int>(sizeof path)) SoundSys_NewSoundDefQTask(task, path);
    return task;
}

QTask* SoundSys_NewSoundDefQTask(QTask* parent, const char* path) {
    // Uses the current create type, which may have been replaced since SoundSys_Open, rather than
    // the plain definition type.
    return QTask_NewFn(parent, SoundSys_t.eDefCreateType, const_cast<char*>(path ? path : ""));
}

void SoundSys_SetSoundDefCreateQTask(QTaskType type) { SoundSys_t.eDefCreateType = type; }
void SoundSys_SetSoundDefParentCreateQTask(QTaskType type) { SoundSys_t.eDefParentCreateType = type; }
QTaskType SoundSys_GetSoundDefQTaskType() { return SoundSys_t.eDefType; }
QTaskType SoundSys_GetSoundDefParentQTaskType() { return SoundSys_t.eDefParentType; }
const char* SoundSys_GetSoundDefPath(const QTask* task) { return reinterpret_cast<const SoundSysDef*>(task)->zPath; }
QTaskList* SoundSys_GetSoundDefList() { return SoundSys_t.ptDefList; }

// Files are asked in list order and the search stops at the first answer. A definition name in an
// earlier file therefore hides the same name in a later file.
QTask* SoundSys_GetSoundDef(const char* name) {
    QTaskList* list = SoundSys_t.ptDefList;
    if (!list || QTaskList_GetCount(list) == 0 || !name || !name[0]) return nullptr;
    SoundFindRequest find{name, nullptr};
    for (uint32_t i = 0; i < QTaskList_GetCount(list) && !find.ptFound; ++i)
        Send(QTaskList_Get(list, i), EVENT_FIND_SOUND_DEF, &find);
    return find.ptFound;
}

// ---- Sound tasks ----

QTask* SoundSys_NewSoundFn(QTask* parent, const char* name) {
    if (SoundSys_t.isSoundDisabled) return nullptr;
    QTask* definition = SoundSys_GetSoundDef(name);
    if (!definition) return nullptr;
    SoundDefCreateContext context{definition, 0};
    // The sound takes the definition's own type, with the definition as its create context.
    QTask* sound = QTask_NewFn(parent, definition->nType, &context);
    // Only direct children are copied, each as a task of that child's type with the child as
    // context.
    for (QTask* child = QTask_GetFirstChild(definition); child; child = QTask_GetNextSibling(child)) {
        SoundDefCreateContext childContext{child, 0};
        QTask_NewFn(sound, child->nType, &childContext);
    }
    return sound;
}

void SoundSys_SetSoundPosition(QTask* sound, const Real64x3* position) {
    // The handlers get a copy, so the caller's position cannot be changed through the event.
    Real64x3 p = *position;
    Send(sound, EVENT_SET_POSITION, &p);
}

void SoundSys_SetSoundSector(QTask* sound, void* sector) { Send(sound, EVENT_SET_SECTOR, sector); }

void SoundSys_SetSoundVolumes(QTask* sound, float volume, float volumeScale) {
    // Passed as the pair {volume, volumeScale}.
    float volumes[2] = {volume, volumeScale};
    Send(sound, EVENT_SET_VOLUME, volumes);
}

void SoundSys_SetSoundPitch(QTask* sound, float pitch) { Send(sound, EVENT_SET_PITCH, &pitch); }

void SoundSys_SetSoundRelativeToMicrophone(QTask* sound, int32_t flag) {
    uint8_t isRelative = static_cast<uint8_t>(flag);
    Send(sound, EVENT_SET_RELATIVE_TO_MICROPHONE, &isRelative);
}

double SoundSys_GetSoundRadius(QTask* sound) {
    // Stays -1 when no handler answers, which includes a null sound. The result is then -1 times
    // the units per metre.
    float radius = -1.0f;
    Send(sound, EVENT_GET_SOUND_RADIUS, &radius);
    return static_cast<double>(radius) * SOUNDSYS_WORLD_UNITS_PER_METRE;
}

int32_t SoundSys_GetSoundLength(QTask* sound) {
    // Stays 0 ticks when no handler answers.
    int32_t ticks = 0;
    Send(sound, EVENT_GET_SOUND_LENGTH, &ticks);
    return ticks;
}

void SoundSys_RegisterSoundQTask(QTask* sound) {
    QTaskList* list = SoundSys_t.ptSoundList;
    // A full list drops the sound from the list and warns only once until a sound task is removed.
    if (QTaskList_GetCount(list) >= list->nCapacity) {
        if (!SoundSys_t.isFullWarned) LDebug_Warning("Sound task list is full: a sound task is left off it");
        SoundSys_t.isFullWarned = 1;
        return;
    }
    QTaskList_Register(list, sound);
}

void SoundSys_RemoveSoundQTask(QTask* sound) {
    QTaskList_Remove(SoundSys_t.ptSoundList, sound);
    // Clearing the flag lets the next overflow warn again.
    SoundSys_t.isFullWarned = 0;
}

QTaskList* SoundSys_GetSoundQTaskList() { return SoundSys_t.ptSoundList; }

QTaskEvent SoundSys_GetSaveQTaskEvent() { return Event(EVENT_SAVE); }
QTaskEvent SoundSys_GetUpdateParameterListQTaskEvent() { return Event(EVENT_UPDATE_PARAMETER_LIST); }
QTaskEvent SoundSys_GetFindSoundDefQTaskEvent() { return Event(EVENT_FIND_SOUND_DEF); }
QTaskEvent SoundSys_GetRequestSoundDefQTaskEvent() { return Event(EVENT_REQUEST_SOUND_DEF); }
QTaskEvent SoundSys_GetSetPositionQTaskEvent() { return Event(EVENT_SET_POSITION); }
QTaskEvent SoundSys_GetSetSectorQTaskEvent() { return Event(EVENT_SET_SECTOR); }
QTaskEvent SoundSys_GetSetVolumeQTaskEvent() { return Event(EVENT_SET_VOLUME); }
QTaskEvent SoundSys_GetSetPitchQTaskEvent() { return Event(EVENT_SET_PITCH); }
QTaskEvent SoundSys_GetSetRelativeToMicrophoneQTaskEvent() { return Event(EVENT_SET_RELATIVE_TO_MICROPHONE); }
QTaskEvent SoundSys_GetGetSoundRadiusQTaskEvent() { return Event(EVENT_GET_SOUND_RADIUS); }
QTaskEvent SoundSys_GetGetSoundLengthQTaskEvent() { return Event(EVENT_GET_SOUND_LENGTH); }

// ---- Requests and voices ----

void SoundSys_InitRequest(SoundRequest* request, const char* soundName, int32_t flags) {
    // The sample is null when no output is attached or the name is unknown. Each call takes a
    // fresh id.
    request->ptSample = SoundSys_GetSample(soundName);
    request->nID = SoundSys_t.nNextRequestID++;
    request->nFlags = flags;
    request->tParameters = DefaultParameters();
}

void SoundSys_RequestSoundFn(SoundRequest* request) {
    if (SoundSys_t.isSoundDisabled) return;
    // A request without an id gets one now and keeps it, so later calls refresh the same voice.
    if (request->nID == 0) request->nID = SoundSys_t.nNextRequestID++;
    SoundSys_AddSoundToRequestlist(request->nID, request->ptSample, request->nFlags, &request->tParameters);
}

// A request that finds its voice refreshes it, and any other request takes the head of the free
// list. Resetting nAge to 0 is what keeps a voice that is not a one-shot alive. If requests stop,
// the first update sets nAge to 1 and the second frees the voice.
void SoundSys_AddSoundToRequestlist(int32_t id, SoundSample* sample, int32_t flags,
                                    const SoundParameterBlock* parameters) {
    SoundSysModule& m = SoundSys_t;
    if (!sample) return;
    if (SoundVoice* v = FindVoice(sample, id)) {
        v->nAge = 0;
        if (parameters) v->tParameters = *parameters;
        // A voice kept without output is started once the keep flag is cleared. If the output
        // refuses it, the voice is freed.
        if (v->nOutputState == 0 && !m.isKeepWithoutOutput) {
            const uint32_t answer = Output_Start(sample, v->nFlags, v->tParameters);
            if (answer == 0) {
                FreeVoice(v, false);
                return;
            }
            v->nOutputState = answer;
            // A volume of 0 is started and then stopped at once, so the output never goes on
            // playing it.
            if (v->tParameters.fVolume == 0.0f) {
                FreeVoice(v, true);
                return;
            }
        } else if (SoundOutputVoice* out = OutputVoice(v->nOutputState)) {
            out->fPitch = v->tParameters.fPitch;
        }
        if (v->tParameters.fVolume == 0.0f) FreeVoice(v, true);
        return;
    }
    // With no free voice, the request is dropped without a warning.
    SoundVoice* v = m.ptFreeList;
    if (!v) return;
    if (parameters) v->tParameters = *parameters;
    uint32_t answer = 0;
    // While the keep flag is set, no start is made and the voice joins the play list with output
    // state 0.
    if (!m.isKeepWithoutOutput) {
        answer = Output_Start(sample, flags, v->tParameters);
        if (answer == 0) return;
        if (v->tParameters.fVolume == 0.0f) {
            Output_Stop(answer);
            return;
        }
    }
    v->nOutputState = answer;
    v->ptSample = sample;
    v->nFlags = flags;
    v->nID = id;
    v->nAge = 0;
    Unlink(&m.ptFreeList, v);
    PushHead(&m.ptPlayList, v);
    ++m.nPlaying;
}

// A started one-shot leaves the play list without being stopped; the output then plays it to its
// end. A one-shot kept without output stays on the list unless its volume is 0.
void SoundSys_UpdatePlaylist() {
    for (SoundVoice* v = SoundSys_t.ptPlayList; v;) {
        SoundVoice* next = v->ptNext;
        if (v->nFlags & SOUND_FLAG_ONESHOT) {
            // The output plays a started one-shot to its end on its own.
            if (v->nOutputState != 0) FreeVoice(v, false);
            else if (v->tParameters.fVolume == 0.0f) FreeVoice(v, true);
        } else if (v->nAge == 0) {
            v->nAge = 1;
        } else {
            FreeVoice(v, true);
        }
        v = next;
    }
    // The output moves forward after the play list, so voices freed above with a stop are not
    // advanced.
    Output_Advance();
}

// A voice kept without output plays as far as the play list knows; a started
// one while the output still plays it.
int32_t SoundSys_SoundPlaying(const SoundRequest* request) {
    const SoundVoice* v = FindVoice(request->ptSample, request->nID);
    if (!v) return 0;
    // A started voice counts as playing only while its output slot still holds its handle.
    return v->nOutputState == 0 || OutputVoice(v->nOutputState) ? 1 : 0;
}

void SoundSys_SoundStop(const SoundRequest* request) {
    if (SoundVoice* v = FindVoice(request->ptSample, request->nID)) FreeVoice(v, true);
}

// Stops every voice on the play list, then clears every output slot.
void SoundSys_ClearPlayList() {
    while (SoundSys_t.ptPlayList) FreeVoice(SoundSys_t.ptPlayList, true);
    // One-shots the play list has already handed over end as well.
    for (int32_t i = 0; i < SoundSys_t.nVoices && SoundSys_t.atOutput; ++i) SoundSys_t.atOutput[i] = SoundOutputVoice{};
}

namespace {

// Each call takes a fresh id, so it never matches an existing voice. The one-shot flag is always
// added. A null sample makes the request do nothing.
void PlaySimple(SoundSample* sample, int32_t flags, const SoundSimpleParameters* parameters) {
    SoundParameterBlock block = DefaultParameters();
    if (parameters) {
        block.fVolume = parameters->fVolume;
        block.fPitch = parameters->fPitch;
        block.nReserved = parameters->nReserved;
        block.fFalloffBegin = parameters->fFalloffBegin;
        block.fFalloffEnd = parameters->fFalloffEnd;
        block.nStartWord = parameters->nStartWord;
    }
    const int32_t id = SoundSys_t.nNextRequestID++;
    SoundSys_AddSoundToRequestlist(id, sample, flags | SOUND_FLAG_ONESHOT, &block);
}

}  // namespace

void SoundSys_PlaySimpleSoundFn(const char* sampleName, int32_t flags, const SoundSimpleParameters* parameters) {
    if (SoundSys_t.isSoundDisabled) return;
    PlaySimple(SoundSys_GetSample(sampleName), flags, parameters);
}

void SoundSys_PlaySimpleSoundDefFn(const char* definitionName, int32_t flags,
                                   const SoundSimpleParameters* parameters) {
    if (SoundSys_t.isSoundDisabled || QTaskList_GetCount(SoundSys_t.ptDefList) == 0 || !definitionName ||
        !definitionName[0])
        return;
    QTask* definition = SoundSys_GetSoundDef(definitionName);
    if (!definition) return;
    const QTaskType type = definition->nType;
    // Group, graph and trigger-once definitions are not played here. Any other definition plays
    // its request's sample.
    if (type == SoundDefGroup_GetCreateQTaskType() || type == SoundDefGraph_GetCreateQTaskType() ||
        type == SoundDefTriggerOnce_GetCreateQTaskType())
        return;
    const SoundRequest* request = SoundDefBase_GetRequest(definition);
    PlaySimple(request ? request->ptSample : nullptr, flags, parameters);
}

void SoundSys_SetDontAddSoundToPlayListStatus(int32_t flag) { SoundSys_t.isKeepWithoutOutput = flag ? 1 : 0; }
int32_t SoundSys_GetDontAddSoundToPlayListStatus() { return SoundSys_t.isKeepWithoutOutput; }
const SoundVoice* SoundSys_GetPlayList() { return SoundSys_t.ptPlayList; }
int32_t SoundSys_GetPlayListCount() { return SoundSys_t.nPlaying; }

// Clamps the volume in place and answers the end of the falloff as the radius.
float SoundSys_CalculateRadius(SoundParameterBlock* block) {
    block->fVolume = Clamp01(block->fVolume);
    return static_cast<float>(block->fFalloffEnd);
}

// The envelope has 11 points, at x = 0.0, 0.1, ..., 1.0. For x = 0.25, i is 2 and the result is
// halfway between envelope[2] and envelope[3].
void SoundSys_CalculateParameterFromEnvelope(float* out, const float* envelope, float x) {
    if (x >= 1.0f) {
        *out = envelope[10];
        return;
    }
    if (x <= 0.0f) {
        *out = envelope[0];
        return;
    }
    const int32_t i = static_cast<int32_t>(x / 0.1f);
    if (i >= 10) {  // x just below 1 divided up to 10
        *out = envelope[10];
        return;
    }
    const float a = static_cast<float>(i) * 0.1f, b = static_cast<float>(i + 1) * 0.1f;
    if (x == a) *out = envelope[i];
    else if (x == b) *out = envelope[i + 1];
    else *out = envelope[i] + (envelope[i + 1] - envelope[i]) / (b - a) * (x - a);
}

// The list's header and its channels are allocated as one zeroed block, and a negative count is
// treated as 0. SoundSys_DeleteChannelList frees the whole block.
SoundChannelList* SoundSys_CreateChannelList(int32_t count) {
    if (count < 0) count = 0;
    const size_t size = sizeof(SoundChannelList) + sizeof(SoundChannel) * static_cast<size_t>(count);
    auto* list = static_cast<SoundChannelList*>(Mem_AllocFn(size, alignof(SoundChannelList)));
    std::memset(list, 0, size);
    list->nCount = count;
    return list;
}

void SoundSys_DeleteChannelList(SoundChannelList* list) { Mem_DeAllocFn(list); }

// ---- Settings ----

void SoundSys_SetFrequency(double ticksPerSecond) { SoundSys_t.fFrequency = ticksPerSecond; }
double SoundSys_GetFrequency() { return SoundSys_t.fFrequency; }
void SoundSys_EditorEnabled(int32_t flag) { SoundSys_t.isEditorEnabled = flag ? 1 : 0; }
int32_t SoundSys_IsEditorEnabled() { return SoundSys_t.isEditorEnabled; }
int32_t SoundSys_DisplaySpheres() { return SoundSys_t.isShowSpheres; }
void SoundSys_DisableSound() { SoundSys_t.isSoundDisabled = 1; }
// Only an attached output enables sound.
void SoundSys_EnableSound() {}
int32_t SoundSys_IsSoundDisabled() { return SoundSys_t.isSoundDisabled; }
void SoundSys_SetActiveWorld(World* world) { SoundSys_t.ptActiveWorld = world; }
World* SoundSys_GetActiveWorld() { return SoundSys_t.ptActiveWorld; }

// Maps both a kind's type and its create type to the kind's plain type. Any other type is returned
// unchanged.
QTaskType SoundSys_GetRealType(QTaskType type) {
    const QTaskType kinds[][2] = {
        {SoundDefSound_GetQTaskType(), SoundDefSound_GetCreateQTaskType()},
        {SoundDefGraph_GetQTaskType(), SoundDefGraph_GetCreateQTaskType()},
        {SoundDefTriggerOnce_GetQTaskType(), SoundDefTriggerOnce_GetCreateQTaskType()},
        {SoundDefGroup_GetQTaskType(), SoundDefGroup_GetCreateQTaskType()},
    };
    if (type == QTASK_TYPE_UNDEFINED) return type;
    for (const auto& kind : kinds)
        if (type == kind[0] || type == kind[1]) return kind[0];
    return type;
}

// ---- The attached output ----

void SoundSys_AttachOutput(int32_t voiceCount) {
    // Any attached output is detached first, and at least one voice is made. The sample table
    // starts empty, so packs loaded before attaching have no samples until they are loaded again.
    // SoundSys_LoadSoundResource can be called again for this without adding the name twice.
    SoundSysModule& m = SoundSys_t;
    SoundSys_DetachOutput();
    if (voiceCount < 1) voiceCount = 1;
    FreeVoices();
    AllocateVoices(voiceCount);
    m.atOutput = static_cast<SoundOutputVoice*>(
        Mem_AllocFn(sizeof(SoundOutputVoice) * static_cast<size_t>(voiceCount), alignof(SoundOutputVoice)));
    for (int32_t i = 0; i < voiceCount; ++i) m.atOutput[i] = SoundOutputVoice{};
    m.ptSamples = QHashTable_New(kSampleBuckets, 1, 1);
    m.isOutputAttached = 1;
    m.isSoundDisabled = 0;
}

// Frees every sample record, so sample pointers obtained before this call must not be used after
// it.
void SoundSys_DetachOutput() {
    SoundSysModule& m = SoundSys_t;
    if (!m.isOutputAttached) return;
    FreeVoices();
    AllocateVoices(0);
    Mem_DeAllocFn(m.atOutput);
    m.atOutput = nullptr;
    QHashTable_Map(m.ptSamples, FreeSampleEntry, nullptr);
    QHashTable_Delete(m.ptSamples);
    m.ptSamples = nullptr;
    m.isOutputAttached = 0;
    m.isSoundDisabled = 1;
}

int32_t SoundSys_IsOutputAttached() { return SoundSys_t.isOutputAttached; }

const SoundOutputVoice* SoundSys_GetOutputVoices(int32_t* count) {
    // Answers 0 voices when no output is attached.
    if (count) *count = SoundSys_t.isOutputAttached ? SoundSys_t.nVoices : 0;
    return SoundSys_t.atOutput;
}

SoundSample* SoundSys_GetSample(const char* name) {
    if (!SoundSys_t.ptSamples || !name || !name[0]) return nullptr;
    char key[kKeySize];
    // Lookups go through the key, so "sfx/Door.wav" and "door" find the same sample.
    MakeKey(key, name);
    auto* sample = static_cast<SoundSample*>(QHashTable_GetElement(SoundSys_t.ptSamples, key));
    return sample && sample->isLoaded ? sample : nullptr;
}

const char* SoundSys_GetSampleName(const SoundSample* sample) { return sample ? sample->zName : ""; }
double SoundSys_GetSampleLength(const SoundSample* sample) { return sample ? sample->fLength : 0.0; }

int32_t SoundSys_GetRequestLength(const SoundRequest* request) {
    const SoundSample* sample = request->ptSample;
    if (!sample || !sample->nRate) return 0;
    // Frames times frequency first: whole lengths come out whole.
    const double ticks = static_cast<double>(sample->nFrames) * SoundSys_t.fFrequency / sample->nRate;
    // Lengths too large for 32 bits are held at INT32_MAX.
    return ticks < 2147483647.0 ? static_cast<int32_t>(ticks) : INT32_MAX;
}

// ---- Sound packs ----

int32_t SoundSys_ScanDirectoryForSoundResourcesToAdd(const char* directory) {
    return File_DirList(directory ? directory : "", SoundSys_ScanDirectoryDirListRegisterCallback, nullptr);
}

int32_t SoundSys_ScanDirectoryForSoundResourcesToRemove(const char* directory) {
    return File_DirList(directory ? directory : "", SoundSys_ScanDirectoryDirListRemoveCallback, nullptr);
}

void SoundSys_LoadSoundResource(const char* packName) {
    // The pack is loaded and its members registered even if the name is already listed, so
    // reloading a pack registers its samples again.
    if (!packName || !Resource_Exists(packName)) return;
    Resource_Load(packName, nullptr);
    ListPackMembers(packName, SoundSys_RegisterSampleCallback);
    for (const std::string& p : SoundSys_t.atPacks)
        if (strcasecmp(p.c_str(), packName) == 0) return;
    SoundSys_t.atPacks.emplace_back(packName);
}

void SoundSys_UnloadSoundResource(const char* packName) {
    if (!packName || !Resource_Exists(packName)) return;
    // Members are removed before the pack is unloaded, while it can still be listed.
    ListPackMembers(packName, SoundSys_RemoveSampleCallback);
    Resource_Unload(packName);
    auto& packs = SoundSys_t.atPacks;
    for (auto it = packs.begin(); it != packs.end(); ++it)
        if (strcasecmp(it->c_str(), packName) == 0) {
            packs.erase(it);
            break;
        }
}

int32_t SoundSys_GetSoundResourceCount() { return static_cast<int32_t>(SoundSys_t.atPacks.size()); }

const char* SoundSys_GetSoundResourceName(int32_t index) {
    const auto& packs = SoundSys_t.atPacks;
    // Answers null for an index out of range.
    return index >= 0 && index < static_cast<int32_t>(packs.size()) ? packs[static_cast<size_t>(index)].c_str()
                                                                      : nullptr;
}

// ---- Lip-sync ----

int32_t SoundSys_GetLipsync(const char* key, const int32_t** values) {
    if (values) *values = nullptr;
    if (!key || !SoundSys_t.ptLipsync) return 0;
    char upper[kKeySize];
    // Only upper-cased here, with no path or extension stripped, while SoundSys_RegisterLipsync
    // keys entries with MakeKey. Callers must therefore pass the bare name, for example "HELLO"
    // for "speech/hello.syn".
    String_Copy(upper, sizeof upper, key);
    String_ToUpper(upper);
    const auto* entry = static_cast<const int32_t*>(QHashTable_GetElement(SoundSys_t.ptLipsync, upper));
    if (!entry) return 0;
    if (values) *values = entry + 1;
    // The entry's first value is its count, and the values follow it.
    return entry[0];
}

void SoundSys_RegisterLipsync(const char* name, int32_t size) {
    if (!name || size < 0 || !Resource_Exists(name)) return;
    int32_t loaded = 0;
    const void* data = Resource_Load(name, &loaded);
    // The listing's size and the member's own: never copy past the member.
    if (loaded < size) size = loaded;
    // Any bytes beyond the last whole 4-byte value are dropped: a 10-byte member gives 2 values.
    const int32_t count = size / 4;
    auto* entry = static_cast<int32_t*>(Mem_AllocFn(sizeof(int32_t) * (1 + static_cast<size_t>(count)),
                                                    alignof(int32_t)));
    entry[0] = count;
    if (count) std::memcpy(entry + 1, data, sizeof(int32_t) * static_cast<size_t>(count));
    Resource_Unload(name);
    char key[kKeySize];
    MakeKey(key, name);
    QHashTable_AddElement(SoundSys_t.ptLipsync, key, entry);
}

void SoundSys_RemoveLipsync(const char* name) {
    if (!name || !SoundSys_t.ptLipsync) return;
    char key[kKeySize];
    MakeKey(key, name);
    void* entry = QHashTable_GetElement(SoundSys_t.ptLipsync, key);
    if (!entry) return;
    // The entry is removed from the table before its memory is freed.
    QHashTable_RemoveElement(SoundSys_t.ptLipsync, key);
    Mem_DeAllocFn(entry);
}

// ---- Music: settings only ----

void SoundSys_MusicSetType(int32_t mode) { SoundSys_t.isMusicFileBased = mode == 0 ? 1 : 0; }
int32_t SoundSys_MusicIsFileBased() { return SoundSys_t.isMusicFileBased; }
void SoundSys_MusicSetPath(const char* path) { SoundSys_t.zMusicPath = path ? path : ""; }

// Nothing is played: the call only builds the file name from the path and the track's name. In any
// mode other than file-based, it does nothing.
void SoundSys_MusicPlay(const SoundMusicTrack* track) {
    if (!SoundSys_t.isMusicFileBased || !track) return;
    String_sprintf(SoundSys_t.zMusicFile, sizeof SoundSys_t.zMusicFile, "%s%s", SoundSys_t.zMusicPath,
                   track->zName ? track->zName : "");
}

const char* SoundSys_MusicGetFileName() { return SoundSys_t.zMusicFile; }
// Pausing, resuming and stopping keep no state.
void SoundSys_MusicPause() {}
void SoundSys_MusicUnPause() {}
void SoundSys_MusicStop() {}
// Both volumes are held in the range 0 to 1.
void SoundSys_MusicSetVolumeCurrent(float volume) { SoundSys_t.fMusicVolumeCurrent = Clamp01(volume); }
void SoundSys_MusicSetVolumeMaster(float volume) { SoundSys_t.fMusicVolumeMaster = Clamp01(volume); }
float SoundSys_MusicGetVolumeCurrent() { return SoundSys_t.fMusicVolumeCurrent; }
float SoundSys_MusicGetVolumeMaster() { return SoundSys_t.fMusicVolumeMaster; }
