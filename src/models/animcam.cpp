/*
 * Drives a camera task from animation channels. The channel values set a mode, two level object
 * ids, a displacement and its per-tick step, and lock flags. Each run or positive animation tick
 * computes a pose for the current mode and hands it to the QCamera record, when one is set. On the
 * recorder side, the read-channels event turns live key presses into channel values. The save and
 * restore handlers copy the same state to and from a fixed-size keyframe block.
 */
#include "models/animcam.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "foundation/inputdevice.h"
#include "level/level.h"
#include "level/levelexpression.h"
#include "level/parameterlist.h"
#include "models/animtask.h"
#include "presentation/debugtext.h"
#include "world/qcamera.h"
#include "world/qobj.h"

namespace {

// Module-wide state, filled by AnimCam_Open and reset by AnimCam_Close; the one parameter list
// serves every instance.
struct AnimCamModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
};
AnimCamModule AnimCam_t;

constexpr float kHuge = 1e30f;
// One description per channel, in channel index order; it must stay in step with the Channel enum
// and with the StoredOnly order, since channel i's value lands in the field that index selects.
const AnimChannelDescription kChannels[ANIMCAM_CHANNELS] = {
    {"SetMode", 0.0f, 0.0f, 4.0f},
    {"ObjectA", 0.0f, -1.0f, 1000.0f},
    {"ObjectB", 0.0f, -1.0f, 1000.0f},
    {"DisplacementX", 1.0f, -kHuge, kHuge},
    {"DisplacementY", 1.0f, -kHuge, kHuge},
    {"DisplacementZ", 1.0f, -kHuge, kHuge},
    {"dDisplacementX", 1.0f, -kHuge, kHuge},
    {"dDisplacementY", 1.0f, -kHuge, kHuge},
    {"dDisplacementZ", 1.0f, -kHuge, kHuge},
    {"UpdateTargetFactor", 0.0f, 0.0f, 1.0f},
    {"Alpha", 0.0f, -360.0f, 360.0f},
    {"DeltaAlpha", 0.0f, -360.0f, 360.0f},
    {"Beta", 0.0f, -360.0f, 360.0f},
    {"Delta Beta", 0.0f, -360.0f, 360.0f},
    {"Gamma", 0.0f, -360.0f, 360.0f},
    {"Delta Gamma", 0.0f, -360.0f, 360.0f},
    {"Radius", 1.0f, 1.0f, 1000.0f},
    {"Delta Radius", 1.0f, -1000.0f, 1000.0f},
    {"isLockAlpha", 0.0f, 0.0f, 1.0f},
    {"isLockBeta", 0.0f, 0.0f, 1.0f},
    {"isLockGamma", 0.0f, 0.0f, 1.0f},
    {"MatrixMode", 0.0f, 0.0f, 100.0f},
};

// Only the first index of each group is named: displacement x, y, z are 3 to 5, its steps 6 to 8,
// the nine stored-only floats 9 to 17 and the three locks 18 to 20.
enum Channel : int32_t {
    kSetMode = 0,
    kObjectA = 1,
    kObjectB = 2,
    kDisplacement = 3,
    kDisplacementStep = 6,
    kUpdateTargetFactor = 9,
    kAlpha = 10,
    kRadius = 16,
    kLockA = 18,
    kMatrixMode = 21,
};

// Keys of the recorder and the run.
constexpr int32_t kKeyDisable = 34;
constexpr int32_t kKeyChoose = 1;
constexpr int32_t kKeyFirstTarget = 50;
constexpr int32_t kKeyClearUpdate = 59;
constexpr int32_t kKeyLockToggle[3] = {88, 68, 80};
constexpr int32_t kKeyAimAtChosen = 72;
constexpr int32_t kKeyCircle = 69;
constexpr int32_t kKeyAim = 67;
constexpr int32_t kKeyRelative = 84;
constexpr int32_t kKeyNone = 71;
// The aim-at-chosen start: 50 m along the object's second axis, 10 m along its first.
constexpr double kAimBack = 204800.0;
constexpr double kAimSide = 40960.0;

// Both tables are indexed by an AnimCamMode value from 0 to 4, so their order must match the enum.
constexpr const char* kModeName[ANIMCAM_MODES] = {"Flyby", "Circle", "Aim", "Relative", "(None)"};
using ModeFn = void (*)(AnimCam*);
constexpr ModeFn kModeFn[ANIMCAM_MODES] = {AnimCam_RunFlybyCamera, AnimCam_RunCircleCamera, AnimCam_RunAimCamera,
                                           AnimCam_RunRelativeCamera, AnimCam_RunNoneCamera};

// Identity rotation, used as the default frame and orientation when no object answers.
const Real32x9 kIdentity = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0};

// A key's state in the keyboard record: byte 2 + code now, 512 bytes later
// the previous tick; bytes outside the record are never down.
bool IsKeyDown(int32_t code, bool isPrevious = false) {
    // The index is computed in 64 bits and checked against the record, so any code outside it,
    // negative ones included, reads as not down.
    const int64_t at = int64_t{code} + (isPrevious ? KEYBOARD_NUM_KEY_CODES : 0);
    return at >= 0 && at < KEYBOARD_NUM_KEY_CODES &&
           (Keyboard_tKeyboard.abyKey[at] & KEYBOARD_KEY_DOWN) != 0;
}
bool WentDown(int32_t code) { return IsKeyDown(code) && !IsKeyDown(code, true); }

// The camera-target answer of the task an id names, when it gives one.
bool AskCameraTarget(int32_t id, CameraTargetInfo* info) {
    // A negative id means no object; the lookup and the handler check can also fail, and in every
    // false case info is left untouched.
    if (id < 0) return false;
    QTask* task = Level_GetQTaskFromLevelQTaskID(id);
    if (!task || !QTask_GetHandler(QTASK_EVENT_GET_CAMERA_TARGET, task->nType).pfContext) return false;
    *info = CameraTargetInfo{};
    info->mOrientation = kIdentity;
    info->zName = nullptr;
    QTask_TriggerQTaskEvent(task, QTASK_EVENT_GET_CAMERA_TARGET, info);
    return true;
}

// Falls back to the origin when the object does not answer, so a missing aim target makes the
// camera look toward the origin.
Real64x3 PositionOf(int32_t id) {
    CameraTargetInfo info;
    return AskCameraTarget(id, &info) ? info.vPosition : Real64x3{0.0, 0.0, 0.0};
}

void Add(Real64x3* a, const Real64x3& b) {
    a->x += b.x;
    a->y += b.y;
    a->z += b.z;
}

void NormalizeNonNull(Real32x3* v) {
    // Normalizing a zero vector would divide by zero, so a zero vector is left as it is.
    if (v->x != 0.0f || v->y != 0.0f || v->z != 0.0f) Real32x3_Normalize(v);
}

// A point of the aim: held while its lock is set and it was held once.
void Hold(Real64x3* point, Real64x3* held, uint8_t* isHeld, uint8_t isLocked) {
    // The first call always stores the point and marks it held. After that, a set lock makes the
    // stored point replace the live one, while a clear lock lets the stored point follow the live
    // one every tick. Setting the lock therefore freezes the point where it was on the last
    // unlocked tick.
    if (*isHeld && isLocked) {
        *point = *held;
    } else {
        *held = *point;
        *isHeld = 1;
    }
}

void SetMode(AnimCam* a, int32_t mode) {
    a->eMode = mode;
    // Callers keep mode in 0 to 4, the range of kModeName; the memset and the size minus one
    // guarantee a terminating zero when the name is cut to fit.
    std::memset(a->zModeName, 0, sizeof a->zModeName);
    std::strncpy(a->zModeName, kModeName[mode], sizeof a->zModeName - 1);
}

int32_t TruncatedInt(float v) { return Level_TruncateToInt32(static_cast<double>(v)); }
uint8_t TruncatedByte(float v) {
    // The value is truncated to 16 bits and only the low byte is kept, so 1.7 gives 1 and 256.0
    // gives 0.
    return static_cast<uint8_t>(static_cast<uint16_t>(Level_TruncateToInt16(static_cast<double>(v))) & 0xFFu);
}

// The keyframe block, field by field.
class Block {
public:
    // A cursor over a keyframe buffer: each Put or Get copies one value with memcpy and advances
    // by its size, so fields need no alignment, and save and restore must visit the fields in the
    // same order.
    explicit Block(uint8_t* at) : pAt(at) {}
    template <typename T>
    void Put(const T& v) {
        std::memcpy(pAt, &v, sizeof v);
        pAt += sizeof v;
    }
    template <typename T>
    T Get() {
        T v;
        std::memcpy(&v, pAt, sizeof v);
        pAt += sizeof v;
        return v;
    }
    void PutPosition(const Real64x3& p) {
        Put(p.x);
        Put(p.y);
        Put(p.z);
    }
    Real64x3 GetPosition() {
        Real64x3 p;
        p.x = Get<double>();
        p.y = Get<double>();
        p.z = Get<double>();
        return p;
    }

private:
    uint8_t* pAt;
};

// Maps i from 0 to 8 onto the nine stored-only floats in the order of channels 9 to 17, so channel
// kUpdateTargetFactor + i feeds field i; Init, the keyframe block and the channel update all use
// this order.
float* StoredOnly(AnimCam* a, int32_t i) {
    float* fields[9] = {&a->fUpdateTargetFactor, &a->fAlpha, &a->fAlphaStep, &a->fBeta, &a->fBetaStep,
                        &a->fGamma,   &a->fGammaStep, &a->fRadius, &a->fRadiusStep};
    return fields[i];
}

}  // namespace

// ---- Handlers ----

void AnimCam_Init(QTask* task) {
    // Resets the animated state: enabled but inactive, relative mode, no objects, zero
    // displacement, nothing held, stored floats and locks zero and matrix mode 1. The mode name,
    // target ids, pose and recorder are left to the create handler.
    AnimCam* a = AnimCam_Get(task);
    a->isActive = 0;
    a->isEnabled = 1;
    a->eMode = ANIMCAM_MODE_RELATIVE;
    a->nObjectA = a->nObjectB = -1;
    a->vDisplacement = a->vDisplacementStep = Real64x3{0.0, 0.0, 0.0};
    a->isHeldA = a->isHeldB = 0;
    for (int32_t i = 0; i < 9; ++i) *StoredOnly(a, i) = 0.0f;
    a->isLockA = a->isLockB = a->isLockGamma = 0;
    a->nMatrixMode = 1;
}

void* AnimCam_CreateHandler(QTask* task, void*) {
    // Clears everything Init does not touch, including the ten target ids, camera record, pose,
    // previous mode and recorder, then runs Init for the rest.
    AnimCam* a = AnimCam_Get(task);
    for (int32_t& id : a->anTargetID) id = -1;
    a->ptCamera = nullptr;
    a->mOrientation = Real32x9{};
    a->vPosition = Real64x3{0.0, 0.0, 0.0};
    a->fViewTangent = 0.0f;
    a->ePreviousMode = ANIMCAM_MODE_NONE_YET;
    a->vHeldA = a->vHeldB = Real64x3{0.0, 0.0, 0.0};
    a->tRecorder = AnimCamRecorder{-1, -1, 0.0f, 0, 0, 0, 0};
    std::memset(a->zModeName, 0, sizeof a->zModeName);
    std::strcpy(a->zModeName, "(Default)");
    AnimCam_Init(task);
    return nullptr;
}

void* AnimCam_RunHandler(QTask* task) {
    AnimCam* a = AnimCam_Get(task);
    // The disable key clears isEnabled, which stays clear until Init or a keyframe restore sets it
    // again; isActive copies it every run.
    if (IsKeyDown(kKeyDisable)) a->isEnabled = 0;
    a->isActive = a->isEnabled;
    AnimCam_Move(task);
    return nullptr;
}

void* AnimCam_DeleteHandler(QTask*) { return nullptr; }
void* AnimCam_UpdateInternalDataHandler(QTask*, void*) { return nullptr; }

void* AnimCam_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = AnimCam_t.ptParameterList;
    return nullptr;
}

void* AnimCam_UpdateAnimDataHandler(QTask* task, void* context) {
    const auto* update = static_cast<const AnimDataUpdate*>(context);
    const float* c = update->pfChannels;
    AnimCam* a = AnimCam_Get(task);
    a->isActive = a->isEnabled;
    // Every channel is optional: a value equal to ANIMCAM_NO_CHANGE leaves its field untouched, so
    // an update can change a single field.
    auto given = [c](int32_t i) { return c[i] != ANIMCAM_NO_CHANGE; };
    // Modes 0 to 4 by truncation; anything else keeps the mode.
    if (given(kSetMode) && c[kSetMode] > -1.0f && c[kSetMode] < static_cast<float>(ANIMCAM_MODES))
        SetMode(a, static_cast<int32_t>(c[kSetMode]));
    // Object ids are truncated, so 3.9 names object 3; a negative id means none.
    if (given(kObjectA)) a->nObjectA = TruncatedInt(c[kObjectA]);
    if (given(kObjectB)) a->nObjectB = TruncatedInt(c[kObjectB]);
    // Channels 3 to 8 map in order onto the displacement and its step, widened from float to
    // double.
    double* displacement[6] = {&a->vDisplacement.x,     &a->vDisplacement.y,     &a->vDisplacement.z,
                               &a->vDisplacementStep.x, &a->vDisplacementStep.y, &a->vDisplacementStep.z};
    for (int32_t i = 0; i < 6; ++i)
        if (given(kDisplacement + i)) *displacement[i] = static_cast<double>(c[kDisplacement + i]);
    for (int32_t i = 0; i < 9; ++i)
        if (given(kUpdateTargetFactor + i)) *StoredOnly(a, i) = c[kUpdateTargetFactor + i];
    uint8_t* locks[3] = {&a->isLockA, &a->isLockB, &a->isLockGamma};
    for (int32_t i = 0; i < 3; ++i)
        if (given(kLockA + i)) *locks[i] = TruncatedByte(c[kLockA + i]);
    if (given(kMatrixMode)) a->nMatrixMode = TruncatedInt(c[kMatrixMode]);
    // Tick 0 resets the state through AnimCam_Init, a positive tick moves the camera, and a
    // negative tick only stores the channel values.
    if (update->nTick == 0) AnimCam_Init(task);
    else if (update->nTick > 0) AnimCam_Move(task);
    return nullptr;
}

void* AnimCam_GetChannelDescriptionHandler(QTask*, void* context) {
    auto* query = static_cast<AnimChannelQuery*>(context);
    const int32_t i = query->nChannel;
    // Channel numbers outside 0 to ANIMCAM_CHANNELS - 1 get a null description.
    query->ptDescription = i >= 0 && i < ANIMCAM_CHANNELS ? &kChannels[i] : nullptr;
    return nullptr;
}

void* AnimCam_GetKeyframeSizeHandler(QTask*, void* context) {
    *static_cast<int32_t*>(context) = ANIMCAM_KEYFRAME_SIZE;
    return nullptr;
}

// Writes ANIMCAM_KEYFRAME_SIZE bytes, 160 in all: four ints (16), two held points (48), two held
// flags and a two-byte pad (4), displacement and step (48), nine floats (36), four flag bytes (4)
// and the matrix mode (4). The restore handler reads them back in the same order.
void* AnimCam_SaveKeyframeHandler(QTask* task, void* context) {
    const AnimCam* a = AnimCam_Get(task);
    Block out(static_cast<AnimKeyframeSave*>(context)->pCursor);
    out.Put(a->eMode);
    out.Put(a->ePreviousMode);
    out.Put(a->nObjectA);
    out.Put(a->nObjectB);
    out.PutPosition(a->vHeldA);
    out.PutPosition(a->vHeldB);
    out.Put(a->isHeldA);
    out.Put(a->isHeldB);
    out.Put(uint16_t{0});
    out.PutPosition(a->vDisplacement);
    out.PutPosition(a->vDisplacementStep);
    for (int32_t i = 0; i < 9; ++i) out.Put(*StoredOnly(const_cast<AnimCam*>(a), i));
    for (uint8_t b : {a->isLockA, a->isLockB, a->isLockGamma, a->isEnabled}) out.Put(b);
    out.Put(a->nMatrixMode);
    return nullptr;
}

void* AnimCam_RestoreKeyframeHandler(QTask* task, void* context) {
    AnimCam* a = AnimCam_Get(task);
    Block in(const_cast<uint8_t*>(static_cast<const AnimKeyframeRestore*>(context)->pCursor));
    // An out-of-range mode leaves the current mode, and an out-of-range previous mode becomes
    // NONE_YET, so a bad block cannot index the mode tables.
    const auto mode = in.Get<int32_t>();
    if (mode >= 0 && mode < ANIMCAM_MODES) SetMode(a, mode);
    const auto previous = in.Get<int32_t>();
    a->ePreviousMode = previous >= 0 && previous < ANIMCAM_MODES ? previous : ANIMCAM_MODE_NONE_YET;
    a->nObjectA = in.Get<int32_t>();
    a->nObjectB = in.Get<int32_t>();
    a->vHeldA = in.GetPosition();
    a->vHeldB = in.GetPosition();
    a->isHeldA = in.Get<uint8_t>();
    a->isHeldB = in.Get<uint8_t>();
    in.Get<uint16_t>();
    a->vDisplacement = in.GetPosition();
    a->vDisplacementStep = in.GetPosition();
    for (int32_t i = 0; i < 9; ++i) *StoredOnly(a, i) = in.Get<float>();
    for (uint8_t* b : {&a->isLockA, &a->isLockB, &a->isLockGamma, &a->isEnabled}) *b = in.Get<uint8_t>();
    a->nMatrixMode = in.Get<int32_t>();
    return nullptr;
}

void* AnimCam_ReadChannelsHandler(QTask* task, void* context) {
    auto* channels = static_cast<float*>(context);
    // Every channel starts as NO_CHANGE, so only the values the recorder writes below take effect
    // when the channels are applied.
    for (int32_t i = 0; i < ANIMCAM_CHANNELS; ++i) channels[i] = ANIMCAM_NO_CHANGE;
    AnimCam* a = AnimCam_Get(task);
    // Order matters: key choices update the recorder before the modes are written from it, and the
    // status then shows the updated recorder.
    AnimCam_ChangeReadChannelsParameters(a);
    AnimCam_SetCameraModes(a, channels);
    AnimCam_DisplayStatus(a);
    return nullptr;
}

// ---- Poses ----

void AnimCam_Move(QTask* task) {
    AnimCam* a = AnimCam_Get(task);
    // An out-of-range mode runs the relative camera, and ePreviousMode records that fallback
    // rather than the stored value.
    const int32_t mode = a->eMode >= 0 && a->eMode < ANIMCAM_MODES ? a->eMode : ANIMCAM_MODE_RELATIVE;
    kModeFn[mode](a);
    a->ePreviousMode = mode;
    // A camera made without a record still computes its pose but offers it nowhere.
    if (a->ptCamera)
        QCamera_Set(a->ptCamera, &a->vPosition, nullptr, &a->mOrientation, a->fViewTangent, 1.0f, 0.0f, nullptr,
                    0.0f, 0);
}

// Rides with object A: the displacement is taken in A's frame and added to A's position, and the
// view is A's orientation turned a quarter about alpha. With no answering object A, the frame is
// the identity at the origin, so the displacement is a world position.
void AnimCam_RunRelativeCamera(AnimCam* a) {
    Real32x9 frame = kIdentity;
    Real32x9 orientation = kIdentity;
    Real64x3 position = {0.0, 0.0, 0.0};
    CameraTargetInfo info;
    if (AskCameraTarget(a->nObjectA, &info)) {
        position = info.vPosition;
        frame = orientation = info.mOrientation;
    }
    Real32x9 quarter;
    Real32x9_CreateAlpha(&quarter, -REAL32_PI_HALF);
    Real32x9_Multiply(&orientation, &orientation, &quarter);
    Real64x3 offset;
    Real32x9_MulReal64x3(&offset, &frame, &a->vDisplacement);
    Add(&position, offset);
    // The step is added after the offset is used, so it shows from the next tick: displacement (1,
    // 0, 0) with step (0.5, 0, 0) gives offsets 1, 1.5 and 2 on successive ticks.
    Add(&a->vDisplacement, a->vDisplacementStep);
    a->mOrientation = orientation;
    a->vPosition = position;
    a->fViewTangent = 1.0f;
}

void AnimCam_RunAimCamera(AnimCam* a) {
    // Without object A the displacement is the eye point itself, so its step moves the eye through
    // the world; with A it is an offset applied below.
    Real64x3 from = a->nObjectA < 0 ? a->vDisplacement : PositionOf(a->nObjectA);
    Hold(&from, &a->vHeldA, &a->isHeldA, a->isLockA);
    Real64x3 to = a->nObjectB >= 0 ? PositionOf(a->nObjectB) : Real64x3{0.0, 0.0, 0.0};
    Hold(&to, &a->vHeldB, &a->isHeldB, a->isLockB);

    Real32x3 f = {static_cast<float>(to.x - from.x), static_cast<float>(to.y - from.y),
                  static_cast<float>(to.z - from.z)};
    // Coincident points give no direction, so the view falls back to the x axis.
    if (f.x == 0.0f && f.y == 0.0f && f.z == 0.0f) f = {1.0f, 0.0f, 0.0f};
    else Real32x3_Normalize(&f);
    const Real32x3 up = {0.0f, 0.0f, 1.0f};
    Real32x3 r;
    // When the view points straight along the up axis, the right vector comes out zero and
    // NormalizeNonNull leaves it zero.
    Real32x3_CrossProduct(&r, &f, &up);
    NormalizeNonNull(&r);
    Real32x3 u;
    Real32x3_CrossProduct(&u, &r, &f);
    NormalizeNonNull(&u);
    // Columns right, forward, up; then a quarter turn makes the third axis
    // point from A to B and the second point down.
    Real32x9 m = {r.x, f.x, u.x, r.y, f.y, u.y, r.z, f.z, u.z, 0};
    Real32x9_Orthonormalize(&m);
    Real32x9 quarter;
    Real32x9_CreateAlpha(&quarter, -REAL32_PI_HALF);
    Real32x9 orientation;
    Real32x9_Multiply(&orientation, &m, &quarter);

    Real64x3 position = from;
    // The offset is taken in the final view frame, so with A set the displacement moves the eye
    // relative to where it looks.
    if (a->nObjectA >= 0) {
        Real64x3 offset;
        Real32x9_MulReal64x3(&offset, &orientation, &a->vDisplacement);
        Add(&position, offset);
    }
    Add(&a->vDisplacement, a->vDisplacementStep);
    a->mOrientation = orientation;
    a->vPosition = position;
    a->fViewTangent = 1.0f;
}

// Turns the camera off; isEnabled stays off until Init or a keyframe restore sets it again.
void AnimCam_RunNoneCamera(AnimCam* a) { a->isActive = a->isEnabled = 0; }
// These two modes compute nothing, so Move offers the pose left by the last mode that did.
void AnimCam_RunCircleCamera(AnimCam*) {}
void AnimCam_RunFlybyCamera(AnimCam*) {}

// ---- Recorder ----

void AnimCam_ChangeReadChannelsParameters(AnimCam* a) {
    // Marks the camera active. While the choose key is held, each held target key picks its target
    // id as object B. The keys are scanned in order, so with several held the last one wins. The
    // last target key equals kKeyClearUpdate and also zeros the update factor.
    a->isActive = 1;
    AnimCamRecorder& r = a->tRecorder;
    if (IsKeyDown(kKeyChoose)) {
        for (int32_t i = 0; i < ANIMCAM_TARGETS; ++i) {
            if (!IsKeyDown(kKeyFirstTarget + i)) continue;
            r.nObjectB = a->anTargetID[i];
            if (kKeyFirstTarget + i == kKeyClearUpdate) r.fUpdateFactor = 0.0f;
        }
    }
    // Each lock flips once per press, on the tick its key goes down.
    uint8_t* toggles[3] = {&r.isLockA, &r.isLockB, &r.isLockGamma};
    for (int32_t i = 0; i < 3; ++i)
        if (WentDown(kKeyLockToggle[i])) *toggles[i] = *toggles[i] ? 0 : 1;
}

// Writes channel values only for keys that went down this tick. The writes happen in order, so
// when several keys went down together the later one wins: the none key's mode beats the mode
// keys, and they beat aim-at-chosen.
void AnimCam_SetCameraModes(AnimCam* a, float* c) {
    const AnimCamRecorder& r = a->tRecorder;
    auto locks = [&] {
        c[kLockA] = r.isLockA;
        c[kLockA + 1] = r.isLockB;
        c[kLockA + 2] = r.isLockGamma;
    };
    auto steps = [&](const Real64x3& step) {
        c[kDisplacementStep] = static_cast<float>(step.x);
        c[kDisplacementStep + 1] = static_cast<float>(step.y);
        c[kDisplacementStep + 2] = static_cast<float>(step.z);
    };
    // Aims at the chosen object B with no object A, so the displacement written below is the eye's
    // world position.
    if (WentDown(kKeyAimAtChosen)) {
        c[kSetMode] = ANIMCAM_MODE_AIM;
        c[kObjectA] = -1.0f;
        c[kObjectB] = static_cast<float>(r.nObjectB);
        Real64x3 start = {0.0, 0.0, 0.0};
        CameraTargetInfo info;
        if (AskCameraTarget(r.nObjectB, &info)) {
            const Real32x9& m = info.mOrientation;
            // The start is B's position plus kAimBack along the second column of its orientation
            // and kAimSide along the first; an unanswered B starts at the origin.
            start = {info.vPosition.x + kAimBack * m.m01 + kAimSide * m.m00,
                     info.vPosition.y + kAimBack * m.m11 + kAimSide * m.m10,
                     info.vPosition.z + kAimBack * m.m21 + kAimSide * m.m20};
        }
        c[kDisplacement] = static_cast<float>(start.x);
        c[kDisplacement + 1] = static_cast<float>(start.y);
        c[kDisplacement + 2] = static_cast<float>(start.z);
        steps(a->vDisplacementStep);
        locks();
    }
    const struct {
        int32_t nKey;
        int32_t eMode;
    } kModeKeys[] = {{kKeyCircle, ANIMCAM_MODE_CIRCLE}, {kKeyAim, ANIMCAM_MODE_AIM}, {kKeyRelative, ANIMCAM_MODE_RELATIVE}};
    for (const auto& k : kModeKeys) {
        if (!WentDown(k.nKey)) continue;
        c[kSetMode] = static_cast<float>(k.eMode);
        // The camera's current displacement and step are passed through unchanged, so switching
        // mode keeps its offset.
        c[kObjectA] = static_cast<float>(r.nObjectA);
        c[kObjectB] = static_cast<float>(r.nObjectB);
        c[kDisplacement] = static_cast<float>(a->vDisplacement.x);
        c[kDisplacement + 1] = static_cast<float>(a->vDisplacement.y);
        c[kDisplacement + 2] = static_cast<float>(a->vDisplacement.z);
        steps(a->vDisplacementStep);
        locks();
    }
    if (WentDown(kKeyNone)) c[kSetMode] = ANIMCAM_MODE_NONE;
}

void AnimCam_DisplayStatus(const AnimCam* a) {
    const AnimCamRecorder& r = a->tRecorder;
    char locks[4] = {r.isLockA ? 'A' : '-', r.isLockB ? 'B' : '-', r.isLockGamma ? 'G' : '-', 0};
    static constexpr const char* kMatrix[4] = {"M:World", "M:Object", "M:Speed", "M:Angles"};
    DebugText_printf("%s\n", a->zModeName);
    DebugText_printf("A:%d\n", r.nObjectA);
    DebugText_printf("B:%d\n", r.nObjectB);
    DebugText_printf("U:%.2f\n", static_cast<double>(r.fUpdateFactor));
    DebugText_printf("L:%s\n", locks);
    // Only the low two bits pick the label, which keeps the index in 0 to 3.
    DebugText_printf("%s\n", kMatrix[r.nMatrixMode & 3]);
}

// ---- Module ----

QTask* AnimCam_New(QTask* parent, QCamera* camera) {
    // The camera record is stored only when the task was made; a null task is returned as is.
    QTask* task = QTask_NewFn(parent, AnimCam_t.eQTaskType, nullptr);
    if (task) AnimCam_Get(task)->ptCamera = camera;
    return task;
}

QTaskType AnimCam_GetQTaskType() { return AnimCam_t.eQTaskType; }

void AnimCam_Open() {
    AnimCamModule& m = AnimCam_t;
    // Registers the type as derived from the camera task type and links each handler. The
    // parameter list exposes the ten target ids as int32 parameters at their offsets inside
    // AnimCam.
    const QTaskType type = m.eQTaskType = QTask_NewQTaskType("AnimCam", sizeof(AnimCam), CamQTask_GetQTaskType(), 0);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_RUN, AnimCam_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(type, QTASK_EVENT_DELETE, AnimCam_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(type, QTASK_EVENT_CREATE, AnimCam_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetGetParameterListQTaskEvent(), AnimCam_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(type, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  AnimCam_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetUpdateAnimDataQTaskEvent(), AnimCam_UpdateAnimDataHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetChannelDescriptionQTaskEvent(),
                                  AnimCam_GetChannelDescriptionHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetGetKeyframeSizeQTaskEvent(), AnimCam_GetKeyframeSizeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetSaveKeyframeQTaskEvent(), AnimCam_SaveKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetRestoreKeyframeQTaskEvent(), AnimCam_RestoreKeyframeHandler);
    QTask_LinkQTaskEventHandlerFn(type, AnimQTask_GetReadChannelsQTaskEvent(), AnimCam_ReadChannelsHandler);
    static constexpr const char* kLabel[ANIMCAM_TARGETS] = {"TargetID 0", "TargetID 1", "TargetID 2", "TargetID 3",
                                                            "TargetID 4", "TargetID 5", "TargetID 6", "TargetID 7",
                                                            "TargetID 8", "TargetID 9"};
    ParameterList* list = ParameterList_New(ANIMCAM_TARGETS);
    for (int32_t i = 0; i < ANIMCAM_TARGETS; ++i)
        list = ParameterList_AddParameter(list, static_cast<int32_t>(offsetof(AnimCam, anTargetID) + 4 * i),
                                          Level_GetParameterTypeint32(), kLabel[i], 7, nullptr);
    m.ptParameterList = list;
}

void AnimCam_Close() {
    AnimCamModule& m = AnimCam_t;
    ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    // Resetting to defaults leaves an undefined type, so a later Open starts again from scratch.
    m = AnimCamModule{};
}
