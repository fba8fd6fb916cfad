// Runs arbitrary text as a "sounds.qsc" in a definition-file task, then saves
// what it defined: the Define* calls, their argument checks, nested groups
// and the text writer with a bounded buffer. What it saved must read back to
// the same definitions: loaded and saved again, the file's bytes (with the
// signature the editor writes before a text beyond ASCII) are the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#include "presentation/soundedit/soundsysedit.h"
#include "presentation/soundsys.h"
#include "script/expression.h"
#include "script/script.h"

namespace {
constexpr char kName[] = "FUZZ:sounds.qsc";
constexpr char kAgain[] = "FUZZ:again.qsc";

// The file bytes of the definitions under a file task; empty when the text
// did not fit the buffer.
std::string SavedBytes(QTask* file) {
    std::string buffer(4096, '\0');
    SoundSaveContext save{buffer.data(), 0, static_cast<int32_t>(buffer.size()), 0};
    QTask_TriggerQTaskEventChildren(file, SoundSys_GetSaveQTaskEvent(), &save);
    if (save.isFull) return {};
    buffer.resize(std::strlen(buffer.c_str()));
    return SoundSysEdit_GetTextSignature(buffer.c_str()) + buffer;
}

QTask* Load(const char* name, std::vector<uint8_t>& text) {
    Resource_NewROMResource(name, static_cast<int32_t>(text.size()), text.data());
    Expression_SetStepBudget(20000);
    QTask* file = SoundSys_NewSoundDefQTask(nullptr, name);
    Expression_SetStepBudget(0);
    return file;
}
}  // namespace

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
    QTask* file = Load(kName, text);
    const std::string first = SavedBytes(file);
    QTask_Delete(file);
    Resource_DeleteROMResource(kName);
    if (first.empty()) return 0;

    std::vector<uint8_t> saved(first.begin(), first.end());
    QTask* again = Load(kAgain, saved);
    const std::string second = SavedBytes(again);
    QTask_Delete(again);
    Resource_DeleteROMResource(kAgain);
    if (second != first) {
        std::fprintf(stderr, "sounds.qsc changed on its second save:\n%s\n----\n%s\n", first.c_str(), second.c_str());
        std::abort();
    }
    return 0;
}
