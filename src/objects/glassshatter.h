// Glass shatter effect.
#pragma once

void GlassShatter_Open();
void GlassShatter_Close();
