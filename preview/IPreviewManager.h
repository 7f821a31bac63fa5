// The preview manager as the main window uses it: selection changes, a new
// character set, the events of the preview window, the stored position.
#pragma once

#include "platform/win/WinApi.h"

#include <map>
#include <vector>

class TDataBasis;

class IPreviewManager {
public:
    virtual ~IPreviewManager() = default;
    // whole: every element is removed first (a whole refresh); redraw is
    // kept for the callers' sake: the preview always draws what changed.
    virtual void UpdateData(TDataBasis* object, bool whole, bool redraw) = 0;
    virtual void UpdateCharacterSet(const std::map<int, std::vector<unsigned long>>& charMap) = 0;
    virtual LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    virtual void SetRegData() = 0;
    // Brings the window to the front / switches its stay-on-top timer.
    virtual void BringToFront() {}
    virtual void StayOnTop(bool) {}
};
