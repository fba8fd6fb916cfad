// Glass container.
#pragma once

void GlassContainer_Open();
void GlassContainer_Close();
