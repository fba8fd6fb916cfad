#include "presentation/soundsys.h"

#include "foundation/standin.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SoundSys_Open() {}
void SoundSys_Close() {}

// STAND-IN: the module's own behaviour replaces these neutral answers; the
// calls that set up or take down sound data, and the world changes, are
// reported to the stand-in observer.
void SoundSys_ClearPlayList() { StandIn_Call("SoundSys_ClearPlayList"); }
void SoundSys_EditorEnabled(int32_t flag) { StandIn_Call("SoundSys_EditorEnabled %d", flag); }
QTask* SoundSys_NewSoundDefParentQTask(QTask* /*parent*/, const char* directory) {
    StandIn_Call("SoundSys_NewSoundDefParentQTask %s", directory ? directory : "");
    return nullptr;
}
void SoundSys_InitRequest(SoundRequest* /*request*/, const char* /*soundName*/, int32_t /*flag*/) {}
QTask* SoundSys_NewControlQTask(QTask* /*parent*/) { return nullptr; }
void SoundSys_SetFrequency(double /*ticksPerSecond*/) {}
QTask* SoundSys_NewSoundFn(QTask* /*parent*/, const char* /*soundName*/) { return nullptr; }
void SoundSys_RequestSoundFn(SoundRequest* /*request*/) {}
void SoundSys_ScanDirectoryForSoundResourcesToAdd(const char* directory) {
    StandIn_Call("SoundSys_ScanDirectoryForSoundResourcesToAdd %s", directory ? directory : "");
}
void SoundSys_ScanDirectoryForSoundResourcesToRemove(const char* directory) {
    StandIn_Call("SoundSys_ScanDirectoryForSoundResourcesToRemove %s", directory ? directory : "");
}
void SoundSys_SetActiveWorld(World* world) { StandIn_Call("SoundSys_SetActiveWorld %s", world ? "world" : "null"); }
void SoundSys_SetSoundPosition(QTask* /*sound*/, const Real64x3* /*position*/) {}
void SoundSys_SetSoundRelativeToMicrophone(QTask* /*sound*/, int32_t /*flag*/) {}
int32_t SoundSys_SoundPlaying(const SoundRequest* /*request*/) { return 0; }

// STAND-IN: the sample player replaces this report of the sample.
QTask* SoundSys_PlaySimpleSoundFn(const char* sampleName, int32_t /*flag*/, QTask* /*parent*/) {
    StandIn_Call("SoundSys_PlaySimpleSoundFn %s", sampleName ? sampleName : "");
    return nullptr;
}
