// Text scroller.
#pragma once

void TextScroller_Open();
void TextScroller_Close();
