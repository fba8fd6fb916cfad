// Received position messages: arbitrary bytes read as HNUP and ZNUP and
// handed to a few client records.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/stream_world.h"
#include "multiplayer/client.h"
#include "multiplayer/serverstream.h"

namespace {

// Players 1 to 5 with remote bodies, 6 without.
vaq2test::StreamWorld g_world;

bool Open() {
    g_world.Open();
    for (int32_t id = 1; id <= 6; ++id)
        g_world.AddClient(id, id <= 5 ? HumanRemote_GetQTaskType() : QTASK_TYPE_UNDEFINED, Real64x3{}, false, 0);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool isOpen = Open();
    (void)isOpen;
    if (size > 8192) return 0;
    // An exact-size copy, so reading one byte past the message is caught.
    auto* message = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(message, data, size);
    const auto n = static_cast<int32_t>(size);
    ClientUpdate records[SERVER_RECEIVED_MAX];
    int32_t stamp = 0;
    const int32_t h = Client_ReadUpdateMessage(message, n, records, SERVER_RECEIVED_MAX, &stamp);
    if (h > SERVER_RECEIVED_MAX) std::abort();
    const int32_t z = Client_ReadZUpdateMessage(message, n, records, SERVER_RECEIVED_MAX, &stamp);
    if (z > SERVER_RECEIVED_MAX) std::abort();
    // The entries read back are the ones in the message, in order.
    for (int32_t i = 0; i < z; ++i)
        if (records[i].nNetworkID != message[24 + CLIENT_OFFSET_SIZE * i]) std::abort();
    Client_HandleUpdateMessage(message, n);
    Client_HandleZUpdateMessage(message, n);
    std::free(message);
    return 0;
}
