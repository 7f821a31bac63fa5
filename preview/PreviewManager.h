// The device preview: the device-independent manager (TPreviewManager) and
// the display device's (TPreviewManagerQelto, PreviewManagerQelto.h).
//
// The manager owns the preview window, one preview-data entry per clickable
// element (which data object the element stands for) and a copy of the
// device's character map, from which the display lines are drawn. It routes
// the window's element events to its handlers and asks the main window to
// select the node of an element's object.
#pragma once

#include "platform/previewlib/DispChar.h"
#include "preview/FDlgPreviewSensitive.h"
#include "preview/IPreviewManager.h"

#include <list>
#include <map>
#include <vector>

class TDataBasis;
class TDeviceInstanz;
class QWidget;

struct TPreviewData {
    TDataBasis* Data = nullptr;  // not owned
    int ButtonId = -1;
    int ImageId = -1;
    int Identifier = 0;
    TDisplayZeile* Zeile1 = nullptr;  // owned
    TDisplayZeile* Zeile2 = nullptr;  // owned
};

class TPreviewManager : public IPreviewManager {
public:
    TPreviewManager(QWidget* owner, HWND targetWindow, TDeviceInstanz* device);
    ~TPreviewManager() override;
    TPreviewManager(const TPreviewManager&) = delete;
    TPreviewManager& operator=(const TPreviewManager&) = delete;

    virtual int OnImageClick(int imageId, int value) = 0;
    virtual int OnImageDblClick(int imageId, int value) = 0;
    virtual int OnImageMouseDown(int imageId, int value) = 0;
    virtual int OnImageMouseUp(int imageId, int value) = 0;
    virtual int OnButtonClick(int imageId, int buttonId, int identifier) = 0;
    virtual int OnButtonDblClick(int imageId, int buttonId, int identifier) = 0;
    virtual int OnButtonMouseDown(int imageId, int buttonId, int identifier) = 0;
    virtual int OnButtonMouseUp(int imageId, int buttonId, int identifier) = 0;
    virtual bool Init(TDataBasis* selected);
    virtual bool InitSmall(TDataBasis* selected) = 0;
    // Not called by the program; kept for the library's callers.
    virtual void Print();
    virtual void UpdateData(TDataBasis* object, bool clearFirst) = 0;

    // IPreviewManager: whole is "clear first"; every change is drawn at once,
    // so redraw has nothing to add.
    void UpdateData(TDataBasis* object, bool whole, bool /*redraw*/) override { UpdateData(object, whole); }
    void UpdateCharacterSet(const std::map<int, std::vector<unsigned long>>& chars) override;
    LRESULT Message(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void SetRegData() override;
    void BringToFront() override;
    void StayOnTop(bool on) override;

    void SetCharData(const TCharMap& chars) { chars_ = chars; }
    void GetRegData();
    // Refreshes every image, sizes the window round them, places it at the
    // stored position (kept inside the main window's area) and shows it.
    void Show();
    TPreviewData* GetPreviewData(int identifier);
    void ChangeOrAddPreviewData(TDataBasis* data, int identifier, int buttonId, int imageId, TDisplayZeile* zeile1,
                                TDisplayZeile* zeile2);
    void DeletePreviewDataByIdentifier(int identifier);
    void SelectTreeNode(TDataBasis* data);

    TFDlgPreviewSensitive* Window() const { return window_; }
    const std::list<TPreviewData>& PreviewDataList() const { return previewData_; }
    int Left() const { return left_; }
    int Top() const { return top_; }

protected:
    TFDlgPreviewSensitive* window_ = nullptr;
    HWND target_;
    TDeviceInstanz* device_;
    QWidget* owner_;
    std::list<TPreviewData> previewData_;
    TCharMap chars_;
    int top_ = 200;
    int left_ = 200;
    bool shown_ = false;
};
