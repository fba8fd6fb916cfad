// Blob shadows.
#pragma once

void Shadow_Open();
void Shadow_Close();
