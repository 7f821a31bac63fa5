// Whether a level of a tree is in the order its sort would give it.
#pragma once

#include <QTreeWidgetItem>

// The children of the item in order (as a sort by the items' order keeps
// them): a level in order need not be sorted, which for a level of hundreds
// of ranges costs more than the nodes it takes.
inline bool ChildrenInOrder(const QTreeWidgetItem* item)
{
    for (int i = 1; i < item->childCount(); ++i)
        if (*item->child(i) < *item->child(i - 1))
            return false;
    return true;
}
