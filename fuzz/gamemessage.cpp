// Arbitrary envelopes through the session manager's receive pipeline to every
// handler: the first byte picks the receiving side and buffering, the second
// the member the packet came from, then records of [flags][length, 2 bytes]
// [envelope bytes].
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/debugconsole.h"
#include "fuzz_support.h"
#include "foundation/networkinfo.h"
#include "foundation/qtask.h"
#include "foundation/timer.h"
#include "multiplayer/client.h"
#include "multiplayer/netmanager.h"
#include "multiplayer/network/network.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTask* root = nullptr;
    if (!root) {
        // The manager's modules register script symbols.
        fuzzsupport::OpenScriptSystemInScratchDir();
        Timer_Open();
        DebugConsole_Open();
        NetworkInfo_Open();
        QTask_Open();
        Network_Open();
        Client_Open();
        NetManager_Open();
        root = QTask_NewFn(nullptr, QTask_GetBaseQTaskType(), nullptr);
        NetManager_New(root);
    }
    NetManagerQTask* m = NetManager_GetManager();
    if (!m || size < 2 || size > 1 << 16) return 0;
    m->nLocalNetworkID = (data[0] & 1) ? 0 : 5;
    m->nBufferingTop = -1;
    m->isNetworkInterrupt = (data[0] >> 2) & 1;
    if (data[0] & 2) NetManager_PushBufferingState(1, "fuzz");
    const int32_t from = data[1] % (NETWORK_MAX_IDS + 1) - 1;
    static uint8_t envelope[8 + NETMANAGER_MAX_MESSAGE + 64];
    size_t i = 2;
    while (i + 3 <= size) {
        const int32_t guaranteed = data[i] & 1;
        size_t n = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
        i += 3;
        if (n > size - i) n = size - i;
        if (n > sizeof envelope) n = sizeof envelope;
        std::memcpy(envelope, data + i, n);
        i += n;
        NetworkEventInfo info{};
        info.nSender = from;
        info.ptPayload = envelope;
        info.nLength = int32_t(n);
        NetManager_HandleReceivedPacket(&info, guaranteed);
    }
    m->nBufferingTop = -1;
    NetManager_TriggerReceiveQueue();
    NetManager_ClearBuffer();
    if (NetManager_GetReceiveQueueLength() != 0) std::abort();
    return 0;
}
