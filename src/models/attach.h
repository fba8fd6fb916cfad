// The attach events: an object attaches to its owner through "Attach" and
// follows it when "UpdateAttachment" comes down.
#pragma once
#include "foundation/qtask.h"

void Attach_Open();
void Attach_Close();

// The id of "UpdateAttachment"; the null event until the module creates it.
extern QTaskEvent Attach_eUpdateAttachmentEvent;

QTaskEvent Attach_GetUpdateAttachmentEvent();
QTaskEvent Attach_GetAttachEvent();
