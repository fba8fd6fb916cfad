#include "presentation/transcontext.h"

// STAND-IN: the transform module fills this record as it draws; until then it
// holds an identity camera at the origin with zoom 1.
TransContext TransContext_tActiveTransContext = {{1, 0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0}, 1.0f, 1.0f, 0, 0, 0};

// STAND-IN: the module's registrations replace these empty bodies.
void TransContext_Open() {}
void TransContext_Close() {}

// STAND-IN: the transform module's own stamp replaces the record's field.
uint32_t TransContext_GetActiveTransContextTimeStamp() { return TransContext_tActiveTransContext.nTimeStamp; }
