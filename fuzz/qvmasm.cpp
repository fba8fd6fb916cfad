// Assembly text from outside, assembled in a scratch directory; text that
// assembles is loaded and listed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#include "fuzz_support.h"
#include "foundation/file.h"
#include "foundation/resource.h"
#include "script/qvm.h"
#include "script/qvmasm.h"
#include "script/qvmdisasm.h"
#include "script/script.h"


extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = fuzzsupport::OpenScriptSystemInScratchDir();
    (void)ready;
    if (size > 1 << 20) return 0;
    Resource_NewROMResource("fuzz.qas", int32_t(size), data);
    const int32_t errors = QVMAsm_Assemble("fuzz.qvm", "fuzz.qas", size & 1 ? "Hello, world!" : nullptr);
    Resource_DeleteROMResource("fuzz.qas");
    if (errors == 0) {
        int32_t n = 0;
        if (void* image = File_Load("fuzz.qvm", &n)) {
            QVM* vm = QVM_CreateFromBuffer(image, size_t(n), 0, 0);
            QVMDisAsm_Disassemble("fuzz.lst", vm, 0, INT32_MAX);
            vm->pImage = nullptr;  // released below, not through the registry
            QVM_Delete(vm);
            File_Flush(image);
        }
        File_Remove("fuzz.qvm");
    }
    return 0;
}
