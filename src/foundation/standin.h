// Calls into modules that are not built yet. Their stand-ins report each call
// here, so tests can see which services a road asked for and in what order;
// with no observer installed a report costs one test.
#pragma once
#include "foundation/ldebug.h"

using StandIn_ObserverFn = void (*)(const char* call);

// Null removes the observer.
void StandIn_SetObserver(StandIn_ObserverFn fn);
// Formats the call (at most 255 characters) and hands it to the observer.
void StandIn_Call(const char* format, ...) LDEBUG_PRINTF(1, 2);
