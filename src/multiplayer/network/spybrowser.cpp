#include "multiplayer/network/spybrowser.h"

// STAND-IN: the module's registrations replace these empty bodies.
void SpyBrowser_Open() {}
void SpyBrowser_Close() {}
