// The log of the modal seam, read by kind of entry.
#pragma once

#include "platform/ui/Modal.h"

#include <string>
#include <vector>

// The log lines of one kind ("MessageBox|", "ShowModal|"), whole, in order.
inline std::vector<std::string> ModalLogLines(const std::string& kind)
{
    std::vector<std::string> out;
    for (const auto& l : ui::Modal().LogLines())
        if (l.rfind(kind, 0) == 0)
            out.push_back(l);
    return out;
}
