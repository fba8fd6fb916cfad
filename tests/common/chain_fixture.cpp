/*
 * Implements the chain helpers: settings are prepared as main does before J_Open, and closing
 * pairs J_Close with a library reset so a later test can open the chain again.
 */
#include "common/chain_fixture.h"

#include "foundation/app.h"
#include "game/library.h"

namespace vaq2test {

void PrepareServerSettings(const std::vector<const char*>& args) {
    std::vector<const char*> argv = {"vaq2server"};
    argv.insert(argv.end(), args.begin(), args.end());
    AppMain_JoinCmdLine(static_cast<int32_t>(argv.size()), argv.data());
    AppMain_SetDefaults();
    AppMain_ScanOptions();
}

void OpenChain(const std::vector<const char*>& args) {
    PrepareServerSettings(args);
    J_Open();
}

void CloseChain() {
    J_Close();
    AllowChainReopen();
}

void AllowChainReopen() { Library_ResetForTest(); }

}  // namespace vaq2test
