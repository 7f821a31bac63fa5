// The detailed error box: a message box through the modal seam that shows,
// besides the message, where the error happened.
#pragma once

#include <string>

namespace errreport {

// title: first text of the box (a heading or the product name with the
// message); caption: the window caption; message: the details;
// sourceFile, line, functionName: where it happened; icon: the message-box
// icon flags (16 = error). Answers the button pressed.
int ShowDetailMessageBox(const std::string& title, const std::string& caption, const std::string& message,
                         const std::string& sourceFile, int line, const std::string& functionName, unsigned icon);

// The text the box shows.
std::string DetailText(const std::string& title, const std::string& message, const std::string& sourceFile, int line,
                       const std::string& functionName);

}  // namespace errreport

using errreport::ShowDetailMessageBox;
