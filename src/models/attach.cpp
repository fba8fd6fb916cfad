#include "models/attach.h"

// STAND-IN: the module's registrations replace these empty bodies.
void Attach_Open() {}
void Attach_Close() {}

QTaskEvent Attach_eUpdateAttachmentEvent = QTASK_EVENT_NULL;

// STAND-IN: the module's own behaviour replaces these neutral answers.
QTaskEvent Attach_GetUpdateAttachmentEvent() { return Attach_eUpdateAttachmentEvent; }
