// Compiles arbitrary script text to assembly text and assembles it, in a
// scratch directory. Text that compiles without errors must assemble without
// errors into a file that passes the machine's load checks.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "foundation/file.h"
#include "foundation/memory.h"
#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/script.h"
#include "script/scriptcompiler.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = fuzzsupport::OpenScriptSystemInScratchDir();
    (void)ready;
    if (size > 1 << 20) return 0;
    Script script{};
    std::strcpy(script.zName, "fuzz.qsc");
    script.pcSource = static_cast<char*>(Mem_Alloc(size + 1));
    std::memcpy(script.pcSource, data, size);
    script.pcSource[size] = 0;
    script.nSourceSize = uint32_t(size);
    const int32_t errors = ScriptCompiler_CompileScript("fuzz.qas", &script);
    Mem_DeAlloc(script.pcSource);
    Script_isError = 0;
    if (errors != 0) return 0;

    if (QVMAsm_Assemble("fuzz.qvm", "fuzz.qas", "Hello, world!") != 0) std::abort();
    int32_t n = 0;
    void* image = File_Load("fuzz.qvm", &n);
    if (!image || !QVM_IsQVM(image, size_t(n))) std::abort();
    QVM* vm = QVM_CreateFromBuffer(image, size_t(n), 0, 0);
    if (QVM_GetLoadError(vm)[0] != 0) std::abort();
    vm->pImage = nullptr;  // released below, not through the registry
    QVM_Delete(vm);
    File_Flush(image);
    File_Remove("fuzz.qvm");
    return 0;
}
