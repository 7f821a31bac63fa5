// The small pictures of the group-address dialogs, drawn once and shared:
// the check dialog's states and the change dialog's tree with its overlay.
#pragma once

#include <QIcon>

namespace gaimages {

// The check dialog's list: 3 in order, 4 wrong type, 5 missing.
QIcon CheckImage(int index);

// The change dialog's tree: 1 root, 2 main group, 3 middle group, 4 sub
// group, 5 range; overlay: the picture with overlay 0 drawn over it (a
// group address of the wrong type).
QIcon TreeImage(int index, bool overlay = false);

}  // namespace gaimages
