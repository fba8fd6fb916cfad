// The editing type of a sound definition file: the definition-file task the
// sound system makes from now on, with the "Save SoundDef" button that writes
// every definition under it back to its "sounds.qsc". Also the parameter type
// "Meter" and the editor-info record an editor's play controls would use.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"
#include "presentation/soundsys.h"

struct ParameterList;

// The whole text of one file, terminator included, must fit.
constexpr int32_t SOUNDSYSEDIT_SAVE_BUFFER_SIZE = 524288;

struct SoundSysEdit {
    SoundSysDef tDef;
    uint8_t isSaveSoundDef;  // "Save SoundDef": each update while set writes the file
};

// What an editor's play controls would show of a definition.
struct SoundDefEditorInfo {
    uint8_t isPlay;  // "Play"
    uint8_t isStop;  // "Stop"
    uint8_t isPlaying;
    float fDistance;  // "Distance to microphone", metres
};

void SoundSysEdit_Open();
void SoundSysEdit_Close();
QTaskType SoundSysEdit_GetQTaskType();
QTaskEvent SoundSysEdit_GetPlaySoundQTaskEvent();
// The parameter type "Meter": a 32-bit real shown in metres.
int32_t SoundSysEdit_GetParameterTypeMeter();

// Writes the definitions under the file task to its path in the definition
// file's format, through a temporary file renamed over it: 1 when written.
// A text over the buffer, or any failed write, leaves the old file and warns.
int32_t SoundSysEdit_SaveSoundDef(QTask* file);
// What a saved file starts with before the text: the UTF-8 signature when the
// text holds any byte above 127 (names are held in UTF-8, and the script
// reader takes a text without it as Latin-1), else nothing.
const char* SoundSysEdit_GetTextSignature(const char* text);

void SoundSysEdit_InitSoundDefEditorInfo(SoundDefEditorInfo* info);
// Adds "Distance to microphone", "Play" and "Stop" for a record at that
// offset, none of them written to task files.
void SoundSysEdit_AddSoundDefEditorInfoParameters(ParameterList* list, int32_t offset);
int32_t SoundSysEdit_GetNumberOfParametersInSoundDefEditorInfo();
// Clears the record and answers 1.
int32_t SoundSysEdit_IsSoundDefEditorInfoPlaySound(SoundDefEditorInfo* info);
