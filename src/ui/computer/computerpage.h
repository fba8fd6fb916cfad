// What the map computer's pages share: the display size, the in-game menu's
// fonts, the open menu's record, the scroll arrows and the page sounds,
// counted so that a test sees what a click played.
#pragma once
#include <cstdint>

#include "foundation/qtask.h"

struct ComputerMenu;
struct MenuItem;
struct MenuItemActivation;
struct QSprite;
struct Text;

struct ComputerPageSize {
    float w, h;
};
// The active display mode's width and height (0 x 0 on a server).
ComputerPageSize ComputerPage_GetDisplaySize();
// The running game's in-game menu font of that name, or null.
QSprite* ComputerPage_GetFont(const char* name);

// The open computer's menu record, or null while the computer is closed.
ComputerMenu* ComputerPage_GetMenu();

// A page's title: the localised text of the key in the large font, centred
// on the display's middle the way the pages have it, near the top.
Text* ComputerPage_NewTitle(const char* key, ComputerPageSize size);
// Frees a page's or an item's text record, if any, and clears the pointer.
void ComputerPage_DeleteText(Text** title);
// Dims the whole display behind a page and draws its title (if any).
void ComputerPage_DrawBackground(Text* title, ComputerPageSize size);

// A page's task type: create, run and delete, and draw where the screen has a
// draw event.
QTaskType ComputerPage_NewQTaskType(const char* name, uint32_t size, QTaskEventFn create,
                                    QTaskEventNoContextFn run, QTaskEventNoContextFn destroy,
                                    QTaskEventNoContextFn draw);
// A page item's task type under the menu item's: created with its context,
// running nothing (items have no children), deleted, drawn where the screen has
// a draw event, and registering its hitbox.
QTaskType ComputerPage_NewItemQTaskType(const char* name, uint32_t size, QTaskEventFn create,
                                        QTaskEventNoContextFn destroy, QTaskEventNoContextFn draw,
                                        QTaskEventFn registerHitbox);
// Deletes a page or item type once made and marks it unmade.
void ComputerPage_DeleteQTaskType(QTaskType* type);
// A new page of the type in the menu; null while the type is unmade.
QTask* ComputerPage_NewQTask(QTask* menu, QTaskType type);
// The run handler of a page that only runs its items.
void* ComputerPage_RunItems(QTask* task);

// The up (newer, id 5) and down (older, id 6, 36 pixels lower) arrows of the
// log and plans pages in the computer's arrow sprites (none without the
// computer's resource).
void ComputerPage_NewScrollButtons(QTask* container, float x, float y,
                                   void (*callback)(MenuItem*, const MenuItemActivation*));

// A page button's activation: the hover sound when the highlight arrives and,
// for the button activated, its pressed state taken from the menu's select
// button (the previous one kept in wasPressed) and the press sound. True while
// that button is held.
bool ComputerPage_PressButton(MenuItem* item, const MenuItemActivation* r);
// The scroll arrows' step on a page's position: the newer arrow (id 5) down to
// 0, the older (id 6) up to last; any other id leaves it.
void ComputerPage_ScrollStep(int32_t id, int32_t* position, int32_t last);

// Plays the simple sound definition by name.
void ComputerPage_PlaySound(const char* name);
// Plays since the last reset and the name of the last one ("" none).
int32_t ComputerPage_GetSoundCount();
const char* ComputerPage_GetLastSound();
void ComputerPage_ResetSounds();
