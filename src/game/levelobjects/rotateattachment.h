// Rotating attachments.
#pragma once

void RotateAttachment_Open();
void RotateAttachment_Close();
