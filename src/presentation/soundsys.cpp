#include "presentation/soundsys.h"

#include "foundation/calltrace.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundSys_Open() {}
void SoundSys_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers; the
// calls that set up or take down sound data, and the world changes, are
// added to the call trace.
void SoundSys_ClearPlayList() { CallTrace_Add("SoundSys_ClearPlayList"); }
void SoundSys_EditorEnabled(int32_t flag) { CallTrace_Add("SoundSys_EditorEnabled %d", flag); }
QTask* SoundSys_NewSoundDefParentQTask(QTask* /*parent*/, const char* directory) {
    CallTrace_Add("SoundSys_NewSoundDefParentQTask %s", directory ? directory : "");
    return nullptr;
}
void SoundSys_InitRequest(SoundRequest* /*request*/, const char* /*soundName*/, int32_t /*flag*/) {}
QTask* SoundSys_NewControlQTask(QTask* /*parent*/) { return nullptr; }
void SoundSys_SetFrequency(double /*ticksPerSecond*/) {}
QTask* SoundSys_NewSoundFn(QTask* /*parent*/, const char* /*soundName*/) { return nullptr; }
void SoundSys_RequestSoundFn(SoundRequest* /*request*/) {}
void SoundSys_ScanDirectoryForSoundResourcesToAdd(const char* directory) {
    CallTrace_Add("SoundSys_ScanDirectoryForSoundResourcesToAdd %s", directory ? directory : "");
}
void SoundSys_ScanDirectoryForSoundResourcesToRemove(const char* directory) {
    CallTrace_Add("SoundSys_ScanDirectoryForSoundResourcesToRemove %s", directory ? directory : "");
}
void SoundSys_SetActiveWorld(World* world) { CallTrace_Add("SoundSys_SetActiveWorld %s", world ? "world" : "null"); }
void SoundSys_SetSoundPosition(QTask* /*sound*/, const Real64x3* /*position*/) {}
void SoundSys_SetSoundRelativeToMicrophone(QTask* /*sound*/, int32_t /*flag*/) {}
int32_t SoundSys_SoundPlaying(const SoundRequest* /*request*/) { return 0; }

// STAND-IN: the sample player replaces this report of the sample.
QTask* SoundSys_PlaySimpleSoundFn(const char* sampleName, int32_t /*flag*/, QTask* /*parent*/) {
    CallTrace_Add("SoundSys_PlaySimpleSoundFn %s", sampleName ? sampleName : "");
    return nullptr;
}
