// Runs arbitrary text as the type-specific arguments of "DefineMagicObj"
// (after a name, a model and the task type) through the parser of every task
// type that reads a magic-object parameter block, on the started server's
// chain. A definition nested in another's arguments is refused, as is one
// past the table's room (fatal by design); each input's definitions are
// removed after it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/qtask.h"
#include "fuzz_support.h"
#include "models/magicobj.h"
#include "script/symbol.h"

namespace {

ScriptFn g_define = nullptr;
int32_t g_base = 0;
std::vector<QTaskType> g_types;

ScriptValue DefineGuarded(ScriptContext context, ScriptArgs* args) {
    static int32_t depth = 0;
    if (depth > 0 || MagicObj_nMagicObjType >= MAGICOBJ_MAX_TYPES - 1) return ScriptValue_Int(0);
    ++depth;
    const ScriptValue result = g_define(context, args);
    --depth;
    return result;
}

bool Open() {
    fuzzsupport::OpenServerChainInScratchDir();
    Script_SetWarningCallback([](const char*, void*) {}, nullptr);
    Symbol* symbol = nullptr;
    Symbol_Find("DefineMagicObj", &symbol);
    if (!symbol) std::abort();
    g_define = symbol->pfCallable;
    Script_RemoveSymbol("DefineMagicObj");
    Script_RegisterFunction("DefineMagicObj", DefineGuarded, 0, -1);
    g_base = MagicObj_nMagicObjType;
    // Every type that answers for a parameter block, whichever part it is.
    for (int32_t type = 0; type < QTASK_MAX_TYPES; ++type) {
        if (!QTask_IsQTaskTypeValid(type)) continue;
        if (QTask_GetHandler(MagicObj_GetGetMagicObjParameterSizeEvent(), type).pfContext &&
            QTask_GetHandler(MagicObj_GetParseMagicObjParametersEvent(), type).pfContext)
            g_types.push_back(static_cast<QTaskType>(type));
    }
    if (g_types.empty()) std::abort();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Open();
    (void)ready;
    if (size > 1 << 12) return 0;
    const std::string args(reinterpret_cast<const char*>(data), size);
    for (const QTaskType type : g_types) {
        std::string text = "DefineMagicObj(\"fuzz\", \"fuzz\", " + std::to_string(type);
        if (!args.empty()) text += ", " + args;
        text += ");\n";
        fuzzsupport::RunScriptText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), "magicobj.qsc");
        for (int32_t i = g_base; i < MagicObj_nMagicObjType; ++i)
            MagicObj_RemoveMagicObjType(&MagicObj_atMagicObjType[i]);
        MagicObj_nMagicObjType = g_base;
    }
    return 0;
}
