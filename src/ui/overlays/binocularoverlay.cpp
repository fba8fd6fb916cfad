#include "ui/overlays/binocularoverlay.h"

namespace {

// STAND-IN: the binocular overlay's thermal picture replaces this; a server
// draws none.
void EnableInfra(int32_t) {}

constexpr BinocularOverlayTable BinocularOverlay_tTable = {EnableInfra};

}  // namespace

// STAND-IN: the module's registrations replace these bodies, which only link the overlay.
void BinocularOverlay_Open() { BinocularOverlay_SetTable(&BinocularOverlay_tTable); }
void BinocularOverlay_Close() { BinocularOverlay_SetTable(nullptr); }
