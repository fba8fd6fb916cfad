/*
 * Builds the local player's per-tick input frame, optionally records or replays it, and passes it
 * on to the player and the network. HumanPlayerInput_Open registers the task type and the
 * "Record:" and "Playback:" command-line handlers; each new task turns their stems into its own
 * file names from the parent's level id and the mission. On each run the frame comes from the
 * playback buffer while frames remain, otherwise from the input port. The frame is recorded
 * unfiltered, may have map-computer channels cleared, and goes to the parent's human-update
 * handler. In a network game a run may also send a client update, and it always reports the
 * pressed keys.
 */
#include "humans/player/humanplayerinput.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/app.h"
#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/timer.h"
#include "level/gamestate.h"
#include "level/configprofile.h"
#include "level/inputport.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "humans/human.h"
#include "humans/player/humanplayer.h"
#include "humans/clientupdaterecord.h"
#include "level/netgame.h"
#include "foundation/wirebytes.h"
#include "presentation/uilink.h"

namespace {

constexpr int32_t kChannels = HUMAN_NUM_CHANNELS;
// The record buffer is allocated at this size, so a full recording fits without growing.
constexpr int32_t kRecordBytes = HUMANPLAYERINPUT_FRAME_SIZE * HUMANPLAYERINPUT_MAX_RECORD_FRAMES;
// Added to or taken from the horizontal axis on each tick a turn bit is held, after mouse scaling.
constexpr float kTurnStep = 0.05f;
// The keyboard entry whose down state fills channels 2 to 5 while the local member is talking.
constexpr uint8_t kTypingKey = 255;

// Shared by all input tasks: the command-line stems, read when each task is created, and the clock
// used for send timing, which SetClockFn can replace.
struct HumanPlayerInputModule {
    QTaskType eQTaskType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    uint8_t isRecord = 0;
    char zRecordFilename[HUMANPLAYERINPUT_NAME_SIZE] = {};
    uint8_t isPlayback = 0;
    char zPlaybackFilename[HUMANPLAYERINPUT_NAME_SIZE] = {};
    HumanPlayerInput_ClockFn pfClock = Timer_Read;
};

HumanPlayerInputModule HumanPlayerInput_t;
HumanPlayerInput* AsInput(QTask* task) { return reinterpret_cast<HumanPlayerInput*>(task); }
const HumanPlayerInput* AsInput(const QTask* task) { return reinterpret_cast<const HumanPlayerInput*>(task); }

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// Deletes the file object and nulls the pointer, so a second call does nothing.
void CloseRecordFile(HumanPlayerInput* in) {
    if (in->ptRecordFile) File_Delete(in->ptRecordFile);
    in->ptRecordFile = nullptr;
}

// "<stem>_Human<id>_Mission<mission>.bin"; false, with a warning, when it does not fit.
bool FormName(char* out, const char* stem, int32_t id) {
    // The full length wanted is compared with the buffer, so a name that would be cut is refused;
    // stem "run", id 3 and mission 2 give "run_Human3_Mission2.bin".
    const int32_t n =
        std::snprintf(out, HUMANPLAYERINPUT_NAME_SIZE, "%s_Human%d_Mission%d.bin", stem, id, GameState_GetGameMission());
    if (n >= 0 && n < HUMANPLAYERINPUT_NAME_SIZE) return true;
    LDebug_Warning("HumanPlayerInput: the file name of \"%.32s...\" is too long and is not used", stem);
    // Callers test the return value, so an emptied name is never opened or loaded.
    out[0] = '\0';
    return false;
}

void CopyStem(char* out, const char* value) {
    std::snprintf(out, HUMANPLAYERINPUT_NAME_SIZE, "%s", value);
}

float ReadF32LE(const uint8_t* p) {
    // Bytes are assembled little-endian whatever the host order, and memcpy reinterprets the bits
    // as a float.
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // A recorded value that is no number would spread through the player's state.
    return std::isfinite(v) ? v : 0.0f;
}

// The inverse of ReadF32LE: byte i gets bits 8i to 8i + 7, so 1.0f (bits 0x3F800000) is written as
// 00 00 80 3F.
void WriteF32LE(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int32_t i = 0; i < 4; ++i) p[i] = uint8_t(bits >> (8 * i));
}

void* HumanPlayerInput_GetParameterListHandler(QTask* /*task*/, void* context) {
    *static_cast<ParameterList**>(context) = HumanPlayerInput_t.ptParameterList;
    return nullptr;
}

// Recompiles both map-computer expressions against the task whenever its parameters change; the
// run handler only evaluates them.
void* HumanPlayerInput_UpdateInternalDataHandler(QTask* task, void* /*context*/) {
    HumanPlayerInput* in = AsInput(task);
    Level_CompileLevelExpression(&in->tMapComputerOn, task);
    Level_CompileLevelExpression(&in->tMapComputerUnavailable, task);
    return nullptr;
}

// The live and the recorded frame go the same way from here.
void Record(HumanPlayerInput* in, const uint8_t* bytes) {
    // Once the maximum is reached, further frames are dropped, so the buffer write below never
    // passes kRecordBytes.
    if (in->nRecordFrames >= HUMANPLAYERINPUT_MAX_RECORD_FRAMES) return;
    std::memcpy(in->pbRecord + in->nRecordPos, bytes, HUMANPLAYERINPUT_FRAME_SIZE);
    // A file that cannot be written loses the frame; the counts go on.
    if (in->ptRecordFile) {
        File_Write(in->ptRecordFile, bytes, HUMANPLAYERINPUT_FRAME_SIZE);
        File_Sync(in->ptRecordFile, FILE_SYNC_FLUSH);
    }
    ++in->nRecordFrames;
    in->nRecordPos += HUMANPLAYERINPUT_FRAME_SIZE;
    // A full recording closes the file; the memory buffer keeps the frames until the task is
    // deleted.
    if (in->nRecordFrames == HUMANPLAYERINPUT_MAX_RECORD_FRAMES) CloseRecordFile(in);
}

// This machine's member id, -1 when it has no member record.
int32_t LocalClient() {
    const int32_t id = NetGame_GetLocalNetworkID();
    return NetGame_IsClient(id) ? id : -1;
}

// A played-back frame meets the rules a live one is read under, so that a
// recording drives a network player as the controls would: outside play only
// the chat, console and pressed-key channels count.
void ApplyNetworkRules(HumanPlayerInput* in, float* frame) {
    // Only network games change a played frame.
    if (!IsNetworkGame()) return;
    const int32_t mode = NetGame_GetMode();
    // The test below matches HumanPlayerInput_ReadChannels: a frame is in play when the menu
    // status is not 3 and the mode is play or warmup, or when the mode is radio.
    const bool menuUp = MenuManager_GetStatus() == 3;
    if (!((!menuUp && (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_WARMUP)) ||
          mode == NETMANAGER_MODE_RADIO)) {
        for (int32_t c = 0; c < kChannels; ++c) {
            const bool isKept = c == HUMANPLAYERINPUT_CHANNEL_SAY || c == HUMANPLAYERINPUT_CHANNEL_TEAM_SAY ||
                                c == HUMANPLAYERINPUT_CHANNEL_CONSOLE ||
                                (c >= HUMANPLAYERINPUT_CHANNEL_PRESSED &&
                                 c < HUMANPLAYERINPUT_CHANNEL_PRESSED + HUMANPLAYERINPUT_PRESSED_CHANNELS);
            if (!isKept) frame[c] = 0.0f;
        }
        return;
    }
    // Thermal is always cleared in play, and warmup also clears both fire channels.
    frame[HUMANPLAYERINPUT_CHANNEL_THERMAL] = 0.0f;
    if (mode == NETMANAGER_MODE_WARMUP)
        frame[HUMANPLAYERINPUT_CHANNEL_FIRE] = frame[HUMANPLAYERINPUT_CHANNEL_ALTERNATE_FIRE] = 0.0f;
    // While the freeze flag is set, fire stays cleared until a frame comes with fire released;
    // that frame clears the flag, so fire counts again only after a fresh press.
    if (in->isFreezeFire) {
        if (frame[HUMANPLAYERINPUT_CHANNEL_FIRE] == 0.0f)
            in->isFreezeFire = 0;
        else
            frame[HUMANPLAYERINPUT_CHANNEL_FIRE] = 0.0f;
    }
}

}  // namespace

// Registers the type, its five handlers and the two-entry list of map-computer expressions, and
// hooks the record and playback parsers to their command-line keys.
void HumanPlayerInput_Open() {
    HumanPlayerInputModule& m = HumanPlayerInput_t;
    const QTaskType t = QTask_NewQTaskType("HumanPlayerInput", sizeof(HumanPlayerInput), QTask_GetBaseQTaskType(), 0);
    m.eQTaskType = t;
    QTask_LinkQTaskEventHandlerFn(t, QTASK_EVENT_CREATE, HumanPlayerInput_CreateHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_RUN, HumanPlayerInput_RunHandler);
    QTask_LinkQTaskEventHandlerNoContextFn(t, QTASK_EVENT_DELETE, HumanPlayerInput_DeleteHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetGetParameterListQTaskEvent(),
                                  HumanPlayerInput_GetParameterListHandler);
    QTask_LinkQTaskEventHandlerFn(t, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  HumanPlayerInput_UpdateInternalDataHandler);
    Level_SetQTaskTypeSavedNoChildren(t);
    ParameterList* l = ParameterList_New(2);
    l = ParameterList_AddParameter(l, offsetof(HumanPlayerInput, tMapComputerOn), Level_GetParameterTypeVarString(),
                                   "Mapcomputer on expression", 7, nullptr);
    m.ptParameterList = ParameterList_AddParameter(l, offsetof(HumanPlayerInput, tMapComputerUnavailable),
                                                   Level_GetParameterTypeVarString(),
                                                   "Mapcomputer unavailable expression", 7, nullptr);
    AppMain_ParseCmdLineArgs("Record:", HumanPlayerInput_ParseRecordCmdLineArgs);
    AppMain_ParseCmdLineArgs("Playback:", HumanPlayerInput_ParsePlaybackCmdLineArgs);
}

// Resetting the module also clears both stems and flags and restores Timer_Read as the clock.
void HumanPlayerInput_Close() {
    HumanPlayerInputModule& m = HumanPlayerInput_t;
    if (m.ptParameterList) ParameterList_Delete(m.ptParameterList);
    if (m.eQTaskType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eQTaskType);
    m = HumanPlayerInputModule{};
}

QTaskType HumanPlayerInput_GetQTaskType() { return HumanPlayerInput_t.eQTaskType; }

// A null or empty value is ignored; a later value replaces the stem.
void HumanPlayerInput_ParseRecordCmdLineArgs(const char* value) {
    if (!value || !value[0]) return;
    HumanPlayerInput_t.isRecord = 1;
    CopyStem(HumanPlayerInput_t.zRecordFilename, value);
}

void HumanPlayerInput_ParsePlaybackCmdLineArgs(const char* value) {
    if (!value || !value[0]) return;
    HumanPlayerInput_t.isPlayback = 1;
    CopyStem(HumanPlayerInput_t.zPlaybackFilename, value);
}

// Every counter and pointer is reset; a last send time of -1 lets the first client update go out
// without waiting.
void* HumanPlayerInput_CreateHandler(QTask* task, void* /*context*/) {
    HumanPlayerInput* in = AsInput(task);
    const HumanPlayerInputModule& m = HumanPlayerInput_t;
    in->pbPlayback = in->pbRecord = nullptr;
    in->ptRecordFile = nullptr;
    in->nPlaybackFrames = in->nPlaybackPos = in->nRecordFrames = in->nRecordPos = 0;
    in->nLastSendTime = -1;
    in->zRecordFilename[0] = in->zPlaybackFilename[0] = '\0';
    in->tLastVelocity = Real32x3{};
    in->isRecord = in->isPlayback = in->isFreezeFire = 0;
    in->nTimeSends = in->nDiffSends = 0;
    QTask* parent = task->ptParent;
    // Without a parent, or with a negative level id, neither playback nor recording starts.
    const int32_t id = parent ? Level_GetLevelQTaskIDFromQTask(parent) : -1;
    if (m.isPlayback && id >= 0 && FormName(in->zPlaybackFilename, m.zPlaybackFilename, id))
        in->isPlayback = File_Exists(in->zPlaybackFilename) ? 1 : 0;
    if (m.isRecord && id >= 0 && FormName(in->zRecordFilename, m.zRecordFilename, id)) in->isRecord = 1;
    if (in->isPlayback) {
        int32_t size = 0;
        in->pbPlayback = static_cast<uint8_t*>(File_Load(in->zPlaybackFilename, &size));
        // A file of 2.5 frames gives 2 by division, but the remainder check below releases it and
        // nothing plays.
        in->nPlaybackFrames = in->pbPlayback ? size / HUMANPLAYERINPUT_FRAME_SIZE : 0;
        // Only whole frames are frames: anything else plays nothing.
        if (in->pbPlayback && size % HUMANPLAYERINPUT_FRAME_SIZE != 0) {
            File_Flush(in->pbPlayback);
            in->pbPlayback = nullptr;
            in->nPlaybackFrames = 0;
        }
    }
    if (in->isRecord) {
        // The buffer is allocated at full size at once, so Record never reallocates it.
        in->pbRecord = static_cast<uint8_t*>(Mem_Alloc(kRecordBytes));
        // Created empty and kept open: the file layer cannot append, and each
        // frame is flushed so the file keeps what was recorded.
        in->ptRecordFile = File_New(in->zRecordFilename, "w");
    }
    // Initialised here and compiled by the update handler.
    Level_InitLevelExpression(&in->tMapComputerOn);
    Level_InitLevelExpression(&in->tMapComputerUnavailable);
    // Unless the task is itself the parent's last child, it is placed just before that last child.
    if (parent) {
        QTask* last = QTask_GetLastChild(parent);
        if (last && last != task) QTask_InsertBeforeQTask(task, last);
    }
    return nullptr;
}

// Each buffer goes back through the call matching how it was obtained: File_Flush for the
// File_Load playback data, Mem_DeAlloc for the record buffer.
void* HumanPlayerInput_DeleteHandler(QTask* task) {
    HumanPlayerInput* in = AsInput(task);
    if (in->pbPlayback) File_Flush(in->pbPlayback);
    in->pbPlayback = nullptr;
    if (in->pbRecord) Mem_DeAlloc(in->pbRecord);
    in->pbRecord = nullptr;
    CloseRecordFile(in);
    Level_DeinitLevelExpression(&in->tMapComputerOn);
    Level_DeinitLevelExpression(&in->tMapComputerUnavailable);
    return nullptr;
}

void* HumanPlayerInput_RunHandler(QTask* task) {
    HumanPlayerInput* in = AsInput(task);
    float frame[kChannels];
    uint8_t bytes[HUMANPLAYERINPUT_FRAME_SIZE];
    // nPlaybackPos only grows, so once the last played frame is used, live input takes over for
    // good.
    const bool isPlayed = in->nPlaybackPos < in->nPlaybackFrames;
    if (isPlayed) {
        // Computing the offset in size_t keeps a long recording from overflowing int32.
        const uint8_t* at = in->pbPlayback + size_t(in->nPlaybackPos) * HUMANPLAYERINPUT_FRAME_SIZE;
        for (int32_t c = 0; c < kChannels; ++c) frame[c] = ReadF32LE(at + 4 * c);
        ++in->nPlaybackPos;
        // The recorded keys stand in for the port's this tick: whatever reads
        // the port (the dead body's wait, the session's keys) sees them.
        InputPort_atInputPort[0].tInput.uiPressed = HumanPlayerInput_GetPressed(frame);
    } else {
        HumanPlayerInput_ReadChannels(task, frame);
    }
    // Recording happens before the network rules and the map-computer masking, so a recording
    // holds the unfiltered frame and those steps are applied again on playback.
    if (in->isRecord) {
        for (int32_t c = 0; c < kChannels; ++c) WriteF32LE(bytes + 4 * c, frame[c]);
        Record(in, bytes);
    }
    // Live frames already had these rules in HumanPlayerInput_ReadChannels.
    if (isPlayed) ApplyNetworkRules(in, frame);
    // A nonzero unavailable expression clears the four computer channels for this tick.
    if (Level_LevelExpressionDefined(&in->tMapComputerUnavailable) &&
        Level_TruncateToInt32(Level_RunLevelExpression(&in->tMapComputerUnavailable, task)) != 0)
        frame[HUMANPLAYERINPUT_CHANNEL_COMPUTER_MAP] = frame[HUMANPLAYERINPUT_CHANNEL_COMPUTER_LOG] =
            frame[HUMANPLAYERINPUT_CHANNEL_COMPUTER_OBJECTIVES] = frame[HUMANPLAYERINPUT_CHANNEL_COMPUTER_VAQHQ] = 0.0f;
    // Without an on expression the computer stays enabled; otherwise the expression's truncated
    // value is passed.
    Computer_SetEnabled(Level_LevelExpressionDefined(&in->tMapComputerOn)
                            ? Level_TruncateToInt32(Level_RunLevelExpression(&in->tMapComputerOn, task))
                            : 1);
    QTask* player = task->ptParent;
    if (player) {
        // The handler is looked up for the parent's type; a type without a context handler
        // receives no frame.
        const QTaskHandler h = QTask_GetHandler(Human_GetHumanUpdateQTaskEvent(), player->nType);
        if (h.pfContext) h.pfContext(player, frame);
    }
    if (IsNetworkGame()) {
        const int32_t mode = NetGame_GetMode();
        const Human* body = player ? Human_Get(player) : nullptr;
        // An update is attempted only when the local network id is not 0 and the parent has a
        // body, and then in play, warmup or dead mode, in the shop while alive, or in any mode
        // while isBodyAtRest is clear.
        if (NetGame_GetLocalNetworkID() != 0 && body &&
            (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_WARMUP || mode == NETMANAGER_MODE_DEAD ||
             (mode == NETMANAGER_MODE_SHOP && !body->isDead) || !body->isBodyAtRest))
            HumanPlayerInput_SendClientInformation(task);
        // Pressed keys are reported on every network tick, split into low and high 32-bit halves,
        // whether or not an update was sent.
        const uint64_t pressed = HumanPlayerInput_GetPressed(frame);
        NetGame_KeyPressed(uint32_t(pressed), uint32_t(pressed >> 32));
    }
    return nullptr;
}

// Each 16-bit piece fits a float exactly; pressed 0x12345 puts 0x2345 (9029) in the first pressed
// channel and 1 in the next, if there is one; bits beyond the last channel are dropped.
void HumanPlayerInput_PutPressed(float* frame, uint64_t pressed) {
    for (int32_t i = 0; i < HUMANPLAYERINPUT_PRESSED_CHANNELS; ++i)
        frame[HUMANPLAYERINPUT_CHANNEL_PRESSED + i] = float((pressed >> (16 * i)) & 0xFFFFu);
}

uint64_t HumanPlayerInput_GetPressed(const float* frame) {
    uint64_t pressed = 0;
    for (int32_t i = 0; i < HUMANPLAYERINPUT_PRESSED_CHANNELS; ++i) {
        const float v = frame[HUMANPLAYERINPUT_CHANNEL_PRESSED + i];
        // Values that are not whole numbers from 0 to 65535 add no bits, and NaN fails both
        // comparisons, so a damaged played channel never yields a fractional or out-of-range
        // piece.
        if (!(v >= 0.0f && v <= 65535.0f) || v != std::floor(v)) continue;
        pressed |= uint64_t(uint32_t(v)) << (16 * i);
    }
    return pressed;
}

// The frame is cleared first, so any channel not set below reads 0; the pressed channels are
// filled before the network check and so survive it.
void HumanPlayerInput_ReadChannels(QTask* task, float* frame) {
    HumanPlayerInput* in = AsInput(task);
    for (int32_t c = 0; c < kChannels; ++c) frame[c] = 0.0f;
    const Input& port = InputPort_atInputPort[0].tInput;
    HumanPlayerInput_PutPressed(frame, port.uiPressed);
    const uint32_t held1 = uint32_t(port.uiCurrent), held2 = uint32_t(port.uiCurrent >> 32);
    const uint32_t pressed2 = uint32_t(port.uiPressed >> 32);
    auto bit = [](uint32_t word, uint32_t mask) { return (word & mask) ? 1.0f : 0.0f; };
    const bool network = IsNetworkGame();
    if (network) {
        const int32_t mode = NetGame_GetMode();
        const bool menuUp = MenuManager_GetStatus() == 3;
        // Outside play, only channels 17, 18 and 48 are read from the held keys, besides the
        // pressed channels.
        if (!((!menuUp && (mode == NETMANAGER_MODE_PLAY || mode == NETMANAGER_MODE_WARMUP)) ||
              mode == NETMANAGER_MODE_RADIO)) {
            frame[17] = bit(held1, 0x40000000u);
            frame[18] = bit(held1, 0x80000000u);
            frame[48] = bit(held2, 0x20000u);
            return;
        }
    }
    const PlayerProfile* profile = Config_GetActivePlayerProfile();
    float sensitivity = profile ? profile->fMouseSensitivity : 1.0f;
    // Sensitivity is clamped to 0.05–1, and NaN fails the first test and becomes 0.05; sensitivity
    // 0.5, mouse x 0.4 and bit 0x200 held give 0.2 + 0.05 = 0.25.
    if (!(sensitivity >= 0.05f)) sensitivity = 0.05f;
    if (sensitivity > 1.0f) sensitivity = 1.0f;
    frame[0] = port.afAxis[0] * sensitivity;
    if (held1 & 0x100u) frame[0] -= kTurnStep;
    if (held1 & 0x200u) frame[0] += kTurnStep;
    frame[1] = port.afAxis[1] * sensitivity;
    // The profile's iMouseLookNormal flag flips the sign of the vertical axis.
    if (profile && profile->iMouseLookNormal) frame[1] = -frame[1];
    struct Held {
        int32_t nChannel;
        uint32_t bMask;
    };
    // Each entry copies one bit of the lower held word into one channel as 1 or 0.
    static constexpr Held kWord1[] = {
        {2, 0x1u},        {3, 0x2u},         {4, 0x4u},          {5, 0x8u},         {6, 0x80000u},
        {7, 0x100000u},   {8, 0x40000u},     {9, 0x20000u},      {10, 0x400u},      {11, 0x800u},
        {12, 0x10000u},   {14, 0x2000000u},  {15, 0x4000000u},   {16, 0x800000u},   {17, 0x40000000u},
        {18, 0x80000000u}, {23, 0x4000u},    {24, 0x200000u},    {25, 0x400000u},   {35, 0x10000000u},
        {37, 0x1000000u}, {38, 0x2000u},     {39, 0x1000u},      {40, 0x8000u},     {43, 0x8000000u},
    };
    for (const Held& h : kWord1) frame[h.nChannel] = bit(held1, h.bMask);
    // HumanPlayer_GetRequestedWeaponID reads -1 from this channel, so live input never requests a
    // weapon by id.
    frame[13] = -1.0f;
    // Channels 26 to 34 come from bits 0 to 8 of the upper pressed word.
    for (int32_t i = 0; i < 9; ++i) frame[26 + i] = bit(pressed2, 1u << i);
    frame[44] = bit(held2, 0x1000u);
    frame[45] = bit(held2, 0x2000u);
    frame[46] = bit(held2, 0x4000u);
    frame[47] = bit(pressed2, 0x40000u);
    frame[48] = bit(held2, 0x20000u);
    frame[49] = bit(held2, 0x400000u);
    if (network) {
        frame[43] = 0.0f;
        const int32_t local = LocalClient();
        // While the local member is talking, channels 2 to 5 all take 128 when the typing key is
        // down and 0 otherwise.
        if (local >= 0 && NetGame_IsClientTalking(local)) {
            const float typing = (Keyboard_tKeyboard.abyKey[kTypingKey] & KEYBOARD_KEY_DOWN) ? 128.0f : 0.0f;
            for (int32_t c = 2; c <= 5; ++c) frame[c] = typing;
        }
        if (NetGame_GetMode() == NETMANAGER_MODE_WARMUP) frame[6] = frame[7] = 0.0f;
    }
    // The same freeze rule as for played frames, applied here to channel 6.
    if (in->isFreezeFire) {
        if (frame[6] == 0.0f)
            in->isFreezeFire = 0;
        else
            frame[6] = 0.0f;
    }
}

// Only a HumanPlayer-derived parent that is the display player sends; the first call sends at
// once, while later ones need elapsed time and a local member record, and at low priority also the
// member's low delay.
void HumanPlayerInput_SendClientInformation(QTask* task) {
    HumanPlayerInput* in = AsInput(task);
    QTask* player = task->ptParent;
    if (!player || !QTask_IsQTaskTypeDerived(player->nType, HumanPlayer_GetQTaskType())) return;
    HumanPlayer* p = HumanPlayer_Get(player);
    if (!p->isDisplayPlayer) return;
    const int32_t local = LocalClient();
    const Real32x3& delta = p->tHuman.tMoveDelta;
    if (in->nLastSendTime != -1) {
        const int32_t e = HumanPlayerInput_t.pfClock() - in->nLastSendTime;
        const bool high = NetGame_GetGlobalPriority(double(NetGame_GetUpdateNearDistance()) * 4096.0,
                                                   double(NetGame_GetUpdateFarDistance()) * 4096.0) != 0;
        if (e <= 0 || local < 0) return;
        if (!high && e < NetGame_GetClientLowDelay(local)) return;
        // After the high delay an update goes out regardless of motion; sooner, only a large
        // enough change of the move delta or a forced update sends. A last delta of (0, 0, 0) and
        // a current one of (3, 4, 0) give a change of 5, sent if the threshold is at most 5.
        if (e >= NetGame_GetClientHighDelay(local)) {
            ++in->nTimeSends;
        } else {
            const float dx = delta.x - in->tLastVelocity.x, dy = delta.y - in->tLastVelocity.y,
                        dz = delta.z - in->tLastVelocity.z;
            const float change = std::sqrt(dx * dx + dy * dy + dz * dz);
            // The stored delta is replaced even when nothing is sent, so the next change is
            // measured from this check, not from the last send.
            in->tLastVelocity = delta;
            if (change < float(NetGame_GetClientDeltaSpeedForceUpdate(local)) && !p->isForceUpdate) return;
            p->isForceUpdate = 0;
            ++in->nDiffSends;
        }
    }
    // Layout: message code in bytes 0–3, game timer in 4–7, 1 in byte 8, zeros in 9–11 and the
    // client record from byte 12.
    uint8_t message[HUMANPLAYERINPUT_HNUP_SIZE] = {};
    Network_WriteI32LE(message, NetManager_Code("HNUP"));
    Network_WriteI32LE(message + 4, NetGame_GetTimer());
    message[8] = 1;
    ClientUpdate record{};
    record.nNetworkID = uint8_t(NetGame_GetLocalNetworkID());
    HumanPlayer_FillGameMessageUpdate(player, &record);
    Client_WriteUpdate(&record, message + 12);
    in->tLastVelocity = delta;
    NetGame_SendGameMessage(0, NetGame_GetLocalNetworkID(), 2, message, HUMANPLAYERINPUT_HNUP_SIZE);
    // This send's time, read from the replaceable clock, starts the next wait.
    in->nLastSendTime = HumanPlayerInput_t.pfClock();
}

// Sets the freeze flag on the current player's first input child, so fire is ignored until it is
// released; with no player or input child nothing happens.
void HumanPlayerInput_SetFreezeFire() {
    QTask* player = HumanPlayer_GetQTask();
    if (!player) return;
    if (QTask* input = QTask_GetFirstChildOfType(player, HumanPlayerInput_t.eQTaskType)) AsInput(input)->isFreezeFire = 1;
}

// A null input reports zero for both counts.
void HumanPlayerInput_GetSendCounts(const QTask* input, int32_t* timeSends, int32_t* diffSends) {
    *timeSends = input ? AsInput(input)->nTimeSends : 0;
    *diffSends = input ? AsInput(input)->nDiffSends : 0;
}

// A null function restores Timer_Read.
void HumanPlayerInput_SetClockFn(HumanPlayerInput_ClockFn fn) { HumanPlayerInput_t.pfClock = fn ? fn : Timer_Read; }

// Does nothing; both arguments are ignored.
void HumanPlayerInput_InputHandler(void* /*input*/, void* /*context*/) {}
