/*
 * Formats each call report into a 256-byte buffer and passes it to the single installed observer.
 * Without an observer, no formatting is done.
 */
#include "foundation/standin.h"

#include <cstdarg>
#include <cstdio>

namespace {
StandIn_ObserverFn StandIn_pfObserver = nullptr;
}  // namespace

void StandIn_SetObserver(StandIn_ObserverFn fn) { StandIn_pfObserver = fn; }

void StandIn_Call(const char* format, ...) {
    if (!StandIn_pfObserver) return;
    char text[256];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts longer reports to 255 characters and ends the buffer with a terminator.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    StandIn_pfObserver(text);
}
