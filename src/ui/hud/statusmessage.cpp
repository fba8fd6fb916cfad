/*
 * Level objects that show a text as a series of status-screen boxes, optionally with a sound and
 * lip-synced models. A message starts once its script condition turns true, or at once when New
 * creates it. The text is a list of localisation keys: StatusMessage_Update counts its pieces and
 * their localised length, and StatusMessage_Advance steps through them. Run starts a display, and
 * Display then shows each piece for its share of the duration, registering a box per piece with
 * the message screen. In a multiplayer game the text goes out as a critical line on the status
 * screen instead. The module lists every live message so that StatusMessage_CleanUp can delete
 * those the level does not own.
 */
#include "ui/hud/statusmessage.h"

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/memory.h"
#include "level/configtext.h"
#include "level/flowclock.h"
#include "level/gamestate.h"
#include "level/level.h"
#include "level/levelobjecttype.h"
#include "level/parameterlist.h"
#include "levelobjects/editorrigidobj.h"
#include "models/bonedyncubeobj.h"
#include "presentation/soundsys.h"
#include "ui/hud/statusmessagescreen.h"
#include "world/dyncubeobj.h"

namespace {

// kSeparators end a key; kSkipped also passes the spaces between keys.
constexpr char kSeparators[] = ",\t\n";
constexpr char kSkipped[] = ",\t\n ";

struct StatusMessageModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    ParameterList* ptParameterList = nullptr;
    ParameterList* ptSerializeParameterList = nullptr;
    std::vector<QTask*> aptMessages;  // every live message
};
StatusMessageModule StatusMessage_t;

int32_t Offset(size_t offset) { return int32_t(offset); }

StatusMessage* AsMessage(QTask* task) { return reinterpret_cast<StatusMessage*>(task); }

bool IsNetworkGame() { return GameState_GetGameMode() == GAME_GAMEMODE_MULTIPLAYER; }

// Passes the event on to the handler of the type this one derives from.
void* Base(QTask* task, QTaskEvent event, void* context) {
    return QTask_TriggerBaseHandler(task, StatusMessage_t.eType, event, context);
}

// Null when there is no status screen.
QTask* MessageScreen() {
    QTask* status = StatusScreen_GetStatusScreen();
    return status ? reinterpret_cast<StatusScreen*>(status)->ptStatusMessageScreen : nullptr;
}

// nBox -1 means no box is registered. The field is reset even when the screen is gone.
void RemoveBox(StatusMessage* m) {
    if (m->nBox != -1) {
        if (QTask* screen = MessageScreen()) StatusMessageScreen_RemoveMessage(screen, m->nBox);
        m->nBox = -1;
    }
}

void StopSound(StatusMessage* m) {
    if (!m->ptSound) return;
    QTask_DeleteQTaskAndQTaskRefSafe(&m->ptSound);
    m->ptSound = nullptr;
}

// Does nothing without a sound name or while a sound is held. Duration becomes the sound's length
// over the clock frequency, and Display multiplies it back by the same frequency. The whole text
// therefore spans the sound's length in ticks, replacing the configured Duration.
void StartSound(QTask* task, StatusMessage* m) {
    if (!m->zSound[0] || m->ptSound) return;
    QTask* sound = SoundSys_NewSoundFn(task, m->zSound);
    if (!sound) return;
    m->ptSound = QTask_NewQTaskRef(sound);
    const int32_t frequency = FlowClock_GetFrequency();
    if (frequency > 0) m->vDuration = float(SoundSys_GetSoundLength(sound)) / float(frequency);
    SoundSys_SetSoundRelativeToMicrophone(sound, 1);
}

// The skinned models named by id follow the sound's lip-sync samples.
void UpdateMorphs(StatusMessage* m) {
    // Ids are digit runs between separators or spaces, and tokens not starting with a digit are
    // skipped. Digits stop being added once the id reaches 100000000, so it stays within int32.
    // Each model gets the sample for the current tick, or 0 when there is no sound or the samples
    // have run out.
    const int32_t* samples = nullptr;
    const int32_t count = m->zSound[0] ? SoundSys_GetLipsync(m->zSound, &samples) : 0;
    const char* p = m->zMorphIDs;
    while (*p) {
        p += std::strspn(p, ",\t\n ");
        if (!*p) break;
        const size_t length = std::strcspn(p, ",\t\n ");
        if (std::isdigit(static_cast<unsigned char>(*p))) {
            int32_t id = 0;
            for (size_t i = 0; i < length && std::isdigit(static_cast<unsigned char>(p[i])) && id < 100000000; ++i)
                id = id * 10 + (p[i] - '0');
            QTask* target = Level_GetQTaskFromLevelQTaskID(id);
            if (target && QTask_IsQTaskTypeDerived(target->nType, BoneDynCubeObj_GetQTaskType()))
                BoneDynCubeObj_SetMorph(target, samples && m->nTicks < count ? samples[m->nTicks] : 0);
        }
        p += length;
    }
}

// True when a force-sent message deleted itself.
bool Display(QTask* task, StatusMessage* m) {
    // Morphs read nTicks before it is incremented, so the first run uses sample 0.
    UpdateMorphs(m);
    ++m->nTicks;
    // Each piece gets the share of the duration its length has of the whole text.
    const float frames = float(FlowClock_GetFrequency()) * m->vDuration;
    // Example: frequency 60 and duration 5 give 300 frames, and a piece of 10 characters out of 40
    // in all stays 75 ticks. Without text or total length, one piece gets the whole duration.
    int32_t pieceTicks = int32_t(frames);
    if (m->pzText && m->nTotalLength > 0)
        pieceTicks = int32_t(frames * float(std::strlen(m->pzText)) / float(m->nTotalLength));
    const int32_t now = Level_GetTicks();
    if (m->nTickSent + pieceTicks >= now) return false;
    // While pieces remain, the next one replaces the current box with a fresh registration.
    if (m->pzCursor) {
        StatusMessage_Advance(m);
        RemoveBox(m);
        if (QTask* screen = MessageScreen()) m->nBox = StatusMessageScreen_RegisterMessage(screen, task);
    } else if (m->nTickSent != STATUSMESSAGE_NOT_SHOWN && m->isFinishedPrinting) {
        RemoveBox(m);
        StopSound(m);
        if (m->isForceSend) {
            // Returning true keeps Run from triggering events on the deleted task.
            QTask_Delete(task);
            return true;
        }
        m->nTicks = 0;
        m->isDisplay = 0;
        m->isFinishedDisplay = 1;
        ++m->nFinishedDisplay;
        m->pzCursor = m->zText;
    }
    m->nTickSent = now;
    return false;
}

// Defaults: a 5 second duration, no box, localised text and one piece. The task is added to the
// module's list, which Delete removes it from.
void* Create(QTask* task, void* context) {
    Base(task, QTASK_EVENT_CREATE, context);
    StatusMessage* m = AsMessage(task);
    m->pzText = nullptr;
    m->zSprite[0] = m->zSound[0] = m->zMorphIDs[0] = 0;
    m->zText = nullptr;
    m->pzCursor = nullptr;
    m->isSendOnce = m->isCutscene = m->isSymbolsRegistered = 0;
    m->isForceSend = m->isDisplay = m->isSent = m->isFinishedDisplay = m->isFinishedPrinting = 0;
    m->isConditionHeld = 0;
    m->nTicks = m->nTickSent = m->nTicksSinceFinishedDisplay = m->nTotalLength = 0;
    m->ptSound = nullptr;
    Level_InitLevelExpression(&m->tSend);
    m->vDuration = 5.0f;
    m->nFinishedDisplay = -1;
    m->nBox = -1;
    m->isLocalised = 1;
    m->nPieces = 1;
    StatusMessage_t.aptMessages.push_back(task);
    return nullptr;
}

bool IsSendTime(QTask* task, StatusMessage* m) {
    return m->isForceSend ||
           (Level_LevelExpressionDefined(&m->tSend) && Level_RunLevelExpression(&m->tSend, task) != 0.0);
}

// A finished send-once message keeps counting ticks since it finished but stops here, and its
// children no longer run.
void* Run(QTask* task) {
    StatusMessage* m = AsMessage(task);
    if (m->isFinishedDisplay) {
        ++m->nTicksSinceFinishedDisplay;
        if (m->isSendOnce) return nullptr;
    }
    if (IsNetworkGame()) {
        // The line goes out when the condition turns true, then at most every
        // few seconds while it holds, not on every run.
        const bool isTime = !m->isDisplay && IsSendTime(task, m);
        if (isTime && (!m->isConditionHeld || m->nFinishedDisplay >= STATUSMESSAGE_NETWORK_REPEAT_TICKS)) {
            StatusScreen_ShowCritical(m->pzText ? m->pzText : "", 0);
            m->isFinishedPrinting = 1;
            m->nFinishedDisplay = 0;
            m->isSent = 1;
        }
        m->isConditionHeld = isTime ? 1 : 0;
        // In network games nFinishedDisplay counts ticks since the last line was sent, not
        // finished displays.
        if (m->isSent) ++m->nFinishedDisplay;
    } else {
        if (!m->isDisplay && IsSendTime(task, m)) {
            // With this marker set, Display skips its ending branch on the first call, so the
            // message cannot end before a piece is shown.
            m->nTickSent = STATUSMESSAGE_NOT_SHOWN;
            m->isDisplay = 1;
            m->isFinishedDisplay = 0;
            StartSound(task, m);
            m->isSent = 1;
        }
        if (m->isDisplay && Display(task, m)) return nullptr;
    }
    QTask_TriggerQTaskEventChildrenNoContext(task, QTASK_EVENT_RUN);
    return nullptr;
}

void* RemoveSymbols(QTask* task);

// Removes the task from the module list first, so CleanUp never sees a deleted message. Then frees
// the text, which New or the parameter list allocated.
void* Delete(QTask* task) {
    StatusMessage* m = AsMessage(task);
    auto& list = StatusMessage_t.aptMessages;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == task) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
    StopSound(m);
    // Only messages with a level id can have script symbols.
    if (Level_GetLevelQTaskIDFromQTask(task) >= 0) RemoveSymbols(task);
    Level_DeinitLevelExpression(&m->tSend);
    if (m->zText) Mem_DeAlloc(m->zText);
    m->zText = nullptr;
    m->pzText = m->pzCursor = nullptr;
    return nullptr;
}

// Recompiles Send and recounts the pieces after the base type has taken the edited parameters.
void* UpdateInternalData(QTask* task, void* context) {
    Base(task, ParameterList_GetUpdateInternalDataQTaskEvent(), context);
    StatusMessage_Update(task);
    return nullptr;
}

struct Symbol {
    const char* zField;
    LevelVariableType eType;
    size_t nOffset;
};
// Script variables, each pointing into the message at its field's offset. Each entry's int8 or
// int32 type must match the size of its field.
const Symbol kSymbols[] = {
    {"isSendt", LEVEL_VARIABLE_INT8, offsetof(StatusMessage, isSent)},
    {"nTickSendt", LEVEL_VARIABLE_INT32, offsetof(StatusMessage, nTickSent)},
    {"isFinishedDisplay", LEVEL_VARIABLE_INT8, offsetof(StatusMessage, isFinishedDisplay)},
    {"nFinishedDisplay", LEVEL_VARIABLE_INT32, offsetof(StatusMessage, nFinishedDisplay)},
    {"nTicksSinceFinishedDisplay", LEVEL_VARIABLE_INT32, offsetof(StatusMessage, nTicksSinceFinishedDisplay)},
};

// The flag makes a second registration a no-op, and RemoveSymbols clears it.
void* RegisterSymbols(QTask* task) {
    StatusMessage* m = AsMessage(task);
    if (m->isSymbolsRegistered) return nullptr;
    m->isSymbolsRegistered = 1;
    for (const Symbol& s : kSymbols)
        Level_RegisterLevelScriptVariable(task, s.zField, s.eType, reinterpret_cast<char*>(m) + s.nOffset);
    return nullptr;
}

void* RemoveSymbols(QTask* task) {
    StatusMessage* m = AsMessage(task);
    if (!m->isSymbolsRegistered) return nullptr;
    for (const Symbol& s : kSymbols)
        Level_RemoveLevelScriptVariable(task, s.zField, reinterpret_cast<char*>(m) + s.nOffset);
    m->isSymbolsRegistered = 0;
    return nullptr;
}

// Taking a message out of the world silences it and drops its box but keeps the task.
void* WorldRemove(QTask* task, void*) {
    StatusMessage* m = AsMessage(task);
    StopSound(m);
    RemoveBox(m);
    return nullptr;
}

const LevelObjectType StatusMessage_tType = {
    "StatusMessage",
    sizeof(StatusMessage),
    EditorRigidObj_GetQTaskType,
    LEVELOBJECT_SAVED_NO_CHILDREN,
    Create,
    Run,
    Delete,
    UpdateInternalData,
    RegisterSymbols,
    RemoveSymbols,
    &StatusMessage_t.ptParameterList,
    &StatusMessage_t.ptSerializeParameterList,
};

// In a network game the text is shown as a critical line at once and no task is made, so null is
// returned. The text is copied into the message's own allocation, and sprite and sound names are
// cut to their field sizes. Send-once plus force-send makes it show on the next Run whatever Send
// says, and delete itself when done.
QTask* New(QTask* parent, const char* text, const char* sprite, const char* sound, int32_t isLocalised) {
    if (IsNetworkGame()) {
        StatusScreen_ShowCritical(text ? text : "", 0);
        return nullptr;
    }
    if (!parent || StatusMessage_t.eType == QTASK_TYPE_UNDEFINED) return nullptr;
    QTask* task = QTask_NewFn(parent, StatusMessage_t.eType, nullptr);
    if (!task) return nullptr;
    StatusMessage* m = AsMessage(task);
    m->isLocalised = isLocalised ? 1 : 0;
    const size_t length = text ? std::strlen(text) : 0;
    m->zText = static_cast<char*>(Mem_Alloc(length + 1));
    if (length) std::memcpy(m->zText, text, length);
    m->zText[length] = 0;
    std::snprintf(m->zSprite, sizeof m->zSprite, "%s", sprite ? sprite : "");
    std::snprintf(m->zSound, sizeof m->zSound, "%s", sound ? sound : "");
    m->isSendOnce = 1;
    m->isForceSend = 1;
    StatusMessage_Update(task);
    return task;
}

constexpr StatusMessageTable kTable = {New};

}  // namespace

// Unlocalised text is shown whole, as one piece.
void StatusMessage_Advance(StatusMessage* m) {
    const char* cursor = m->pzCursor;
    if (!cursor) return;
    if (!m->isLocalised) {
        m->pzText = cursor;
        m->pzCursor = nullptr;
        return;
    }
    // A "//" anywhere further on ends the key, even past a separator.
    const char* comment = std::strstr(cursor, "//");
    const size_t keyLength = comment ? size_t(comment - cursor) : std::strcspn(cursor, kSeparators);
    char key[STATUSMESSAGE_KEY_SIZE + 1];
    // Keys longer than STATUSMESSAGE_KEY_SIZE are cut to that length before lookup.
    const size_t cut = keyLength < size_t(STATUSMESSAGE_KEY_SIZE) ? keyLength : size_t(STATUSMESSAGE_KEY_SIZE);
    std::memcpy(key, cursor, cut);
    key[cut] = 0;
    m->pzText = Config_GetLocalizedString(key);

    // Example: for "A,B" the key is "A" and the cursor moves to "B". The next call takes "B",
    // finds the end, and leaves no cursor.
    const char* next = cursor + std::strcspn(cursor, kSeparators);
    if (!*next) {
        m->pzCursor = nullptr;
        return;
    }
    // Skips separators and whole "//" lines between keys. A comment with no newline after it ends
    // the list.
    for (;;) {
        next += std::strspn(next, kSkipped);
        if (next[0] != '/' || next[1] != '/') break;
        next = std::strchr(next, '\n');
        if (!next) break;
    }
    m->pzCursor = next && *next ? next : nullptr;
}

// Walks every piece once to fill nPieces and nTotalLength, then rewinds so display starts at the
// first piece. "A,B" gives 2 pieces whose total is the sum of both localised lengths. A null text
// gives 0 pieces.
void StatusMessage_Update(QTask* task) {
    StatusMessage* m = AsMessage(task);
    Level_CompileLevelExpression(&m->tSend, task);
    m->pzCursor = m->zText;
    m->nPieces = 0;
    m->nTotalLength = 0;
    while (m->pzCursor) {
        ++m->nPieces;
        StatusMessage_Advance(m);
        if (m->pzText) m->nTotalLength += int32_t(std::strlen(m->pzText));
    }
    m->pzCursor = m->zText;
}

void StatusMessage_Open() {
    const int32_t flag = Level_GetParameterTypebool8(), text = Level_GetParameterTypeVarString();
    const int32_t name = Level_GetParameterTypeString256(), i32 = Level_GetParameterTypeint32();
    // The edited parameters, ten entries, with Duration kept between 0 and 100.
    ParameterList* l = ParameterList_New(10);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, vPosition)), Level_GetParameterTypeObjectPos(),
                                   "Position", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, mOrientation)), Level_GetParameterTypeReal32x9(),
                                   "Orientation", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, tSend)), text, "Send", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, zText)), text, "Text", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, zSprite)), name, "Sprite", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, zSound)), name, "Sound", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, isSendOnce)), flag, "Is send once", 7, nullptr);
    l = ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, isCutscene)), flag, "Cutscene message", 7, nullptr);
    l = ParameterList_AddParameterMinMax(l, Offset(offsetof(StatusMessage, vDuration)), Level_GetParameterTypeReal32(),
                                         "Duration", 7, 0.0, 100.0);
    StatusMessage_t.ptParameterList =
        ParameterList_AddParameter(l, Offset(offsetof(StatusMessage, zMorphIDs)), name, "Morph QTask IDs", 7, nullptr);

    // Nine runtime fields kept by the serialize list, so a restored message resumes its display
    // state.
    ParameterList* s = ParameterList_New(9);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, nTickSent)), i32, "TickSent", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, nFinishedDisplay)), i32, "FinishedDisplay", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, nTicksSinceFinishedDisplay)), i32,
                                   "TicksSinceFinishedDisplay", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, isForceSend)), flag, "isForceSend", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, isDisplay)), flag, "isDisplay", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, isSent)), flag, "isSent", 7, nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, isFinishedDisplay)), flag, "isFinishedDisplay", 7,
                                   nullptr);
    s = ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, isFinishedPrinting)), flag, "isFinishedPrinting", 7,
                                   nullptr);
    StatusMessage_t.ptSerializeParameterList =
        ParameterList_AddParameter(s, Offset(offsetof(StatusMessage, nTicks)), i32, "nTicks", 7, nullptr);

    // The type comes from the descriptor above; the world-remove event is linked on top of it.
    const QTaskType t = StatusMessage_t.eType = LevelObject_NewType<StatusMessage_tType>();
    QTask_LinkQTaskEventHandlerFn(t, DynCubeObj_GetRemoveQTaskEvent(), WorldRemove);
    StatusMessage_t.aptMessages.reserve(128);
    StatusMessage_SetTable(&kTable);
}

// The serialize list is freed here, while LevelObject_DeleteType takes the type and the editor
// list.
void StatusMessage_Close() {
    StatusMessage_SetTable(nullptr);
    if (StatusMessage_t.ptSerializeParameterList) ParameterList_Delete(StatusMessage_t.ptSerializeParameterList);
    LevelObject_DeleteType(&StatusMessage_t.eType, &StatusMessage_t.ptParameterList, nullptr);
    StatusMessage_t = StatusMessageModule{};
}

QTaskType StatusMessage_GetQTaskType() { return StatusMessage_t.eType; }

// Deletes every message without a level id, such as those made by New. The Delete handler erases
// from the vector being iterated, so the scan breaks after each deletion.
void StatusMessage_CleanUp() {
    // A deletion may take others with it: scan again from the start each time.
    for (bool deleted = true; deleted;) {
        deleted = false;
        for (QTask* task : StatusMessage_t.aptMessages) {
            if (Level_GetLevelQTaskIDFromQTask(task) >= 0) continue;
            QTask_Delete(task);
            deleted = true;
            break;
        }
    }
}
