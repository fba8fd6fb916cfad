/*
 * Sorts a task's children by their notes. It gathers the children into a vector, detaches every
 * one, sorts the vector with the note comparison, then re-attaches them one by one in sorted
 * order.
 */
#include "ui/screens/sortqtask.h"

#include "foundation/lstring.h"
#include "foundation/vector.h"
#include "level/level.h"

namespace {
constexpr uint32_t SORTQTASK_GROW_BY = 64;
}

int SortQTask_QSortCallback(const void* slotA, const void* slotB) {
    // qsort hands over pointers to the vector's slots, so each one is dereferenced once to get the
    // task.
    QTask* a = *static_cast<QTask* const*>(slotA);
    QTask* b = *static_cast<QTask* const*>(slotB);
    return String_Compare(Level_GetQTaskNote(a), Level_GetQTaskNote(b), 1);
}

void SortQTask_SortChildren(QTask* task) {
    if (!task) return;
    QVector* children = QVector_New(SORTQTASK_GROW_BY, SORTQTASK_GROW_BY, 1);
    for (QTask* child = QTask_GetFirstChild(task); child; child = QTask_GetNextSibling(child))
        QVector_AddElement(children, child);
    const uint32_t n = QVector_GetSize(children);
    // Detaching every child first leaves the parent with none, so re-attaching in sorted order
    // builds the new order from an empty list.
    for (uint32_t i = 0; i < n; ++i) QTask_ChangeParent(static_cast<QTask*>(QVector_GetElement(children, i)), nullptr);
    QVector_QSort(children, SortQTask_QSortCallback);
    for (uint32_t i = 0; i < n; ++i) QTask_ChangeParent(static_cast<QTask*>(QVector_GetElement(children, i)), task);
    QVector_Delete(children);
}
