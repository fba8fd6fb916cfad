// Child sorting: an editor aid that puts a task's children in the natural
// order of their notes.
#pragma once

#include "foundation/qtask.h"

// Reorders the children by note: digit runs by value, letter case ignored.
void SortQTask_SortChildren(QTask* task);
// Two slots of the sort's array (each a QTask*); negative, 0 or positive.
int SortQTask_QSortCallback(const void* slotA, const void* slotB);
