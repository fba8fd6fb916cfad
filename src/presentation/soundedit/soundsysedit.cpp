#include "presentation/soundedit/soundsysedit.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/memory.h"
#include "foundation/pc_appcontext.h"
#include "level/level.h"
#include "level/parameterlist.h"
#include "script/script.h"

namespace {

struct SoundSysEditModule {
    QTaskType eType = QTASK_TYPE_UNDEFINED;
    QTaskEvent ePlaySound = QTASK_EVENT_NULL;
    ParameterList* ptParameterList = nullptr;
    int32_t eMeter = -1;
};
SoundSysEditModule SoundSysEdit_t;

constexpr int32_t kEditorInfoParameters = 3;
constexpr char kTemporarySuffix[] = ".tmp";

SoundSysEdit* AsEdit(QTask* task) { return reinterpret_cast<SoundSysEdit*>(task); }

void* SoundSysEdit_CreateHandler(QTask* task, void* context) {
    // The sound system's own create reads the file.
    QTask_TriggerBaseHandler(task, SoundSysEdit_t.eType, QTASK_EVENT_CREATE, context);
    AsEdit(task)->isSaveSoundDef = 0;
    return nullptr;
}

void* SoundSysEdit_UpdateInternalDataHandler(QTask* task, void*) {
    Level_SetQTaskNote(task, SoundSys_GetSoundDefPath(task));
    // The button stays pressed: every further update saves again.
    if (AsEdit(task)->isSaveSoundDef) SoundSysEdit_SaveSoundDef(task);
    return nullptr;
}

void* SoundSysEdit_GetParameterListHandler(QTask*, void* context) {
    *static_cast<ParameterList**>(context) = SoundSysEdit_t.ptParameterList;
    return nullptr;
}

// The file's text, written whole to a temporary file beside it and renamed
// over it only once every byte reached the disk.
bool WriteReplacing(const char* path, const char* text) {
    char temporary[FILE_MAX_PATH];
    const int n = std::snprintf(temporary, sizeof temporary, "%s%s", path, kTemporarySuffix);
    if (n < 0 || n >= static_cast<int>(sizeof temporary)) return false;
    File* file = File_New(temporary, "w");
    if (!file) return false;
    // The device answers 0 for a failed write (whole blocks are written, so a
    // count would not say more); its error state covers the rest.
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    const char* signature = SoundSysEdit_GetTextSignature(text);
    const int32_t signatureLength = static_cast<int32_t>(std::strlen(signature));
    bool isWritten = signatureLength == 0 || File_Write(file, signature, signatureLength) != 0;
    isWritten = isWritten && (length == 0 || File_Write(file, text, length) != 0);
    isWritten = isWritten && File_Sync(file, FILE_SYNC_FLUSH) == 0 && File_GetError(file) == 0;
    File_Delete(file);
    if (isWritten && File_Rename(temporary, path) == 0) return true;
    File_Remove(temporary);
    return false;
}

}  // namespace

// Names are held as the script reader gives them, in UTF-8; written without
// the signature, the next load would take each of their bytes as Latin-1 and
// encode the name again. A plain ASCII text is written as it is.
const char* SoundSysEdit_GetTextSignature(const char* text) {
    for (const char* p = text; p && *p; ++p)
        if (static_cast<unsigned char>(*p) >= 0x80) return "\xEF\xBB\xBF";
    return "";
}

int32_t SoundSysEdit_SaveSoundDef(QTask* task) {
    const char* path = SoundSys_GetSoundDefPath(task);
    // The path names a file of the game's data; a name from a mission's files
    // must not lead out of its device's directory.
    const char* colon = std::strrchr(path, ':');
    if (!path[0] || !File_IsSafeRelativePath(colon ? colon + 1 : path)) {
        LDebug_Warning("Sound definitions not saved: '%s' is not a file name of the game's data", path);
        return 0;
    }
    const int32_t wasEnabled = Mem_AllocationEnabled();
    Mem_EnableAllocation();
    auto* text = static_cast<char*>(Mem_AllocFn(SOUNDSYSEDIT_SAVE_BUFFER_SIZE, 1));
    if (!wasEnabled) Mem_DisableAllocation();
    text[0] = 0;
    SoundSaveContext context{text, 0, SOUNDSYSEDIT_SAVE_BUFFER_SIZE, 0};
    QTask_TriggerQTaskEventChildren(task, SoundSys_GetSaveQTaskEvent(), &context);
    int32_t isSaved = 0;
    if (context.isFull) {
        LDebug_Warning("Sound definitions not saved: the text of '%s' exceeds %d characters", path,
                       SOUNDSYSEDIT_SAVE_BUFFER_SIZE - 1);
    } else if (!WriteReplacing(path, text)) {
        LDebug_Warning("Sound definitions not saved: '%s' could not be written", path);
    } else {
        isSaved = 1;
        // A program that reads bytecode only would otherwise go on reading the old definitions.
        if (AppContext_IsQVMOnly() && !Script_Compile(path)) {
            LDebug_Warning("Sound definitions saved to '%s' but not compiled", path);
        }
    }
    Mem_DeAllocFn(text);
    return isSaved;
}

void SoundSysEdit_Open() {
    SoundSysEditModule& m = SoundSysEdit_t;
    m.eMeter = ParameterList_NewParameterType("Meter", Level_GetParameterTypeReal32());
    m.eType = QTask_NewQTaskType("SoundSysEdit", sizeof(SoundSysEdit), SoundSys_GetSoundDefQTaskType(), 0);
    m.ePlaySound = QTask_NewQTaskEventNoContextFn(m.eType, "SoundSysEdit-PlaySound");
    Level_SetQTaskTypeNotSaved(m.eType);
    QTask_LinkQTaskEventHandlerFn(m.eType, QTASK_EVENT_CREATE, SoundSysEdit_CreateHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetUpdateInternalDataQTaskEvent(),
                                  SoundSysEdit_UpdateInternalDataHandler);
    QTask_LinkQTaskEventHandlerFn(m.eType, ParameterList_GetGetParameterListQTaskEvent(),
                                  SoundSysEdit_GetParameterListHandler);
    m.ptParameterList = ParameterList_AddParameter(ParameterList_New(1), offsetof(SoundSysEdit, isSaveSoundDef),
                                                   Level_GetParameterTypePushButton(), "Save SoundDef", 7, nullptr);
    SoundSys_SetSoundDefCreateQTask(m.eType);
}

void SoundSysEdit_Close() {
    SoundSysEditModule& m = SoundSysEdit_t;
    // Files made from now on are plain again.
    SoundSys_SetSoundDefCreateQTask(SoundSys_GetSoundDefQTaskType());
    if (m.eType != QTASK_TYPE_UNDEFINED) QTask_DeleteQTaskType(m.eType);
    if (m.ePlaySound != QTASK_EVENT_NULL) QTask_DeleteQTaskEventNoContext(m.ePlaySound);
    ParameterList_Delete(m.ptParameterList);
    if (m.eMeter >= 0) ParameterList_DeleteParameterType(m.eMeter);
    m = SoundSysEditModule{};
}

QTaskType SoundSysEdit_GetQTaskType() { return SoundSysEdit_t.eType; }
QTaskEvent SoundSysEdit_GetPlaySoundQTaskEvent() { return SoundSysEdit_t.ePlaySound; }
int32_t SoundSysEdit_GetParameterTypeMeter() { return SoundSysEdit_t.eMeter; }

void SoundSysEdit_InitSoundDefEditorInfo(SoundDefEditorInfo* info) { *info = SoundDefEditorInfo{}; }

void SoundSysEdit_AddSoundDefEditorInfoParameters(ParameterList* list, int32_t offset) {
    const int32_t button = Level_GetParameterTypePushButton();
    list = ParameterList_AddParameter(list, offset + static_cast<int32_t>(offsetof(SoundDefEditorInfo, fDistance)),
                                      SoundSysEdit_t.eMeter, "Distance to microphone", 6, nullptr);
    list = ParameterList_AddParameter(list, offset + static_cast<int32_t>(offsetof(SoundDefEditorInfo, isPlay)),
                                      button, "Play", 6, nullptr);
    ParameterList_AddParameter(list, offset + static_cast<int32_t>(offsetof(SoundDefEditorInfo, isStop)), button,
                               "Stop", 6, nullptr);
}

int32_t SoundSysEdit_GetNumberOfParametersInSoundDefEditorInfo() { return kEditorInfoParameters; }

int32_t SoundSysEdit_IsSoundDefEditorInfoPlaySound(SoundDefEditorInfo* info) {
    info->isPlay = info->isStop = info->isPlaying = 0;
    info->fDistance = 0.0f;
    return 1;
}
