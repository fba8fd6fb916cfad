// The join menus' widgets as the server browser fills them.
#pragma once

// Installs the view in the browser (the menu manager does at open).
void SpyBrowserView_Link();
