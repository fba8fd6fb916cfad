// A trace of the calls a door answers neutrally (no module above installed
// it, as on a server without an interface): each adds its call here, so tests
// can read which services a road asked for and in what order; with no reader
// installed a call costs one test. Real functions never add to it: tests check
// what they did through their state.
#pragma once
#include "foundation/ldebug.h"

using CallTrace_ReaderFn = void (*)(const char* call);

// Null removes the reader.
void CallTrace_SetReader(CallTrace_ReaderFn fn);
// Formats the call (at most 255 characters) and hands it to the reader.
void CallTrace_Add(const char* format, ...) LDEBUG_PRINTF(1, 2);
