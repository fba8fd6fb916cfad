/*
 * Keeps one installed reader; each added call is formatted into a 256-byte buffer and passed on,
 * or dropped before formatting when no reader is set.
 */
#include "foundation/calltrace.h"

#include <cstdarg>
#include <cstdio>

namespace {
CallTrace_ReaderFn CallTrace_pfReader = nullptr;
}  // namespace

void CallTrace_SetReader(CallTrace_ReaderFn fn) { CallTrace_pfReader = fn; }

void CallTrace_Add(const char* format, ...) {
    if (!CallTrace_pfReader) return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    CallTrace_pfReader(text);
}
