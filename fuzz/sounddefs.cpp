// Runs arbitrary text as a "sounds.qsc" in a definition-file task, then saves
// what it defined: the Define* calls, their argument checks, nested groups
// and the text writer with a bounded buffer.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file.h"
#include "foundation/ldebug.h"
#include "foundation/pc_appcontext.h"
#include "foundation/qtask.h"
#include "foundation/resource.h"
#include "models/attach.h"
#include "presentation/microphone.h"
#include "presentation/sounddefbase.h"
#include "presentation/sounddefgraph.h"
#include "presentation/sounddefgroup.h"
#include "presentation/sounddefsound.h"
#include "presentation/sounddeftriggeronce.h"
#include "presentation/soundsys.h"
#include "script/expression.h"
#include "script/script.h"

namespace {
constexpr char kName[] = "FUZZ:sounds.qsc";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LDebug_SetWarning([](const char*) {});
    AppContext_SetUseQVMState(0);
    File_Open();
    Resource_Open();
    Script_Open();
    Script_SetErrorCallback([](const char*, void*) {}, nullptr);
    QTask_Open();
    Attach_Open();
    SoundSys_Open();
    SoundDefBase_Open();
    Microphone_Open();
    SoundDefGroup_Open();
    SoundDefSound_Open();
    SoundDefGraph_Open();
    SoundDefTriggerOnce_Open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    std::vector<uint8_t> text(data, data + size);
    Resource_NewROMResource(kName, static_cast<int32_t>(text.size()), text.data());
    Expression_SetStepBudget(20000);
    QTask* file = SoundSys_NewSoundDefQTask(nullptr, kName);
    Expression_SetStepBudget(0);
    std::string buffer(4096, '\0');
    SoundSaveContext save{buffer.data(), 0, static_cast<int32_t>(buffer.size()), 0};
    QTask_TriggerQTaskEventChildren(file, SoundSys_GetSaveQTaskEvent(), &save);
    QTask_Delete(file);
    Resource_DeleteROMResource(kName);
    return 0;
}
