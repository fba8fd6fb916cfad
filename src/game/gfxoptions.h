// Graphics options.
#pragma once

void GfxOptions_Open();
void GfxOptions_Close();
