// Server browser.
#pragma once

void SpyBrowser_Open();
void SpyBrowser_Close();
