/*
 * Builds the detail text from the message and where it happened, and shows it in an OK-only
 * message box through the ui layer.
 */
#include "platform/errreport/ErrReport.h"

#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

namespace errreport {

std::string DetailText(const std::string& title, const std::string& message, const std::string& sourceFile, int line,
                       const std::string& functionName)
{
    std::string text = title;
    if (!message.empty())
        text += (text.empty() ? "" : "\n\n") + message;
    text += "\n\nFunktion: " + functionName + "\nDatei: " + win::ExtractFileName(sourceFile) +
            "\nZeile: " + std::to_string(line);
    return text;
}

int ShowDetailMessageBox(const std::string& title, const std::string& caption, const std::string& message,
                         const std::string& sourceFile, int line, const std::string& functionName, unsigned icon)
{
    // The 0xF0 mask keeps only the icon bits, so the box always has just OK; 16 stays 16.
    return ui::MessageBox(DetailText(title, message, sourceFile, line, functionName), caption, ui::MB_OK | (icon & 0xF0));
}

}  // namespace errreport
