// Datagrams from two addresses, one a member and one a stranger, through the
// scanner, the dispatch with its receive-side test and the release pass of a
// server or a client context, with the bound on the bytes the scanner sums.
// Input: a role byte, then records of [sender byte][length, 2 bytes][bytes].

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/memory.h"
#include "foundation/timer.h"
#include "multiplayer/network/network.h"

namespace {

int32_t Ignore(void*, int32_t event, NetworkEventInfo* info) {
    if (info->nLength < 0 || info->nLength > NETWORKPACKET_MAX_PAYLOAD) std::abort();
    return event == NETWORKEVENT_CONNECT ? 7 : 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool opened = false;
    if (!opened) {
        Timer_Open();
        Network_Open();
        opened = true;
    }
    if (size < 1 || size > 1 << 17) return 0;
    const uint8_t loopback[4] = {127, 0, 0, 1};
    NetworkAddress from[2];
    for (int i = 0; i < 2; ++i) Network_MakeAddress(&from[i], loopback, 5000 + i);
    // No socket: acknowledgements and replies are counted as unsendable.
    auto* context = static_cast<NetworkContext*>(Mem_Alloc(sizeof(NetworkContext)));
    std::memset(context, 0, sizeof *context);
    Network_ClearParseContext(&context->tParse);
    context->isServer = data[0] & 1;
    context->nState = 2;
    context->pfHandler = Ignore;
    context->tServerAddress = from[0];
    Network_InitAllGuaranteedCounters();
    Network_AddIDItem(context->isServer ? 3 : 0, &from[0]);
    static uint8_t buffer[NETWORK_BUFFER_SIZE];
    size_t i = 1;
    while (i + 3 <= size) {
        int sender = data[i] & 1;
        size_t n = size_t(data[i + 1]) | size_t(data[i + 2]) << 8;
        i += 3;
        if (n > size - i) n = size - i;
        if (n > size_t(NETWORK_MAX_READ)) n = NETWORK_MAX_READ;
        std::memcpy(buffer, data + i, n);
        i += n;
        const int32_t carried = context->tParse.nCarry;
        Network_HandleDatagram(context, buffer, int32_t(n), &from[sender]);
        if (Network_NumberOfParked() > NETWORK_MAX_PARKED) std::abort();
        // Every byte scanned is summed at most once.
        if (context->tParse.nSummed > carried + int32_t(n)) std::abort();
    }
    Network_FreeQueues();
    Network_FreeGuaranteedQueue();
    Network_FreeIDList();
    Mem_DeAlloc(context);
    return 0;
}
