// The interactive side of the modal seam: real Qt dialogs. Installed once by
// the program after its QApplication exists.
#pragma once

namespace ui {

void InstallQtModalBackend();

}  // namespace ui
