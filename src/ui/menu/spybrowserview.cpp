/*
 * Builds the server browser's view table from the column view, input box, menu text and
 * localized-string functions, and installs it so the browser can fill the join menus.
 */
#include "ui/menu/spybrowserview.h"

#include "level/configtext.h"
#include "multiplayer/query/spybrowser.h"
#include "ui/menu/menutext.h"
#include "ui/widgets/columnview.h"
#include "ui/widgets/inputbox.h"

namespace {

// Adapts ColumnView_SetEntry to the view's three-argument cell slot by passing null for the last
// argument.
void SetCell(int32_t row, const char* text, int32_t column) { ColumnView_SetEntry(row, text, column, nullptr); }
// The menu text being drawn.
void SetMenuText(const char* text) { MenuText_SetText(-1, text); }

constexpr SpyBrowserView SpyBrowserView_tView = {
    ColumnView_Clear,   ColumnView_AddEntry, SetCell,     ColumnView_ClearSelection,
    ColumnView_IsSelection, InputBox_SetString, SetMenuText, Config_GetLocalizedString};

}  // namespace

void SpyBrowserView_Link() { SpyBrowser_SetView(&SpyBrowserView_tView); }
