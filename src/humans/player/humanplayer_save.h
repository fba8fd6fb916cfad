// Save games of the local player: its weapon inventory and view go into the
// save as lines of their own before the player's; loading restores the
// fields and then puts the live player back into a clean state standing,
// crouching or lying where the save put him.
#pragma once
#include "foundation/qtask.h"

struct ParameterList;

// The player's save fields, the body's first; null in a program that saves nothing.
extern ParameterList* HumanPlayer_ptSerializeParameterList;

// "GetSerializeParameterList": the list through the out pointer, and returned.
void* HumanPlayer_GetSerializeParameterListHandler(QTask* player, void* out);
// "Serialize": the weapon inventory, the view, then the body's own handler.
void* HumanPlayer_SerializeHandler(QTask* player, void* writer);
// "DeSerialize": ends every transient activity, reads the fields and restarts
// both state machines from the saved pose.
void* HumanPlayer_DeSerializeHandler(QTask* player, void* reader);
// A save file is outside input: state numbers outside their tables become
// stand and idle, a sequence step past its sequence starts it again, and a
// pose outside 0 to 2 becomes standing.
void HumanPlayer_CheckRestoredStates(QTask* player);
