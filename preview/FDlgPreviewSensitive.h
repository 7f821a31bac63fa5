// The preview window: the images of the device preview with their buttons,
// an MDI child of the main window. It hands out image ids, forwards every
// image and button event to its target window (SendMessage), sizes itself
// round its images and never closes by itself: its close box only tells the
// target to end the preview; the preview manager grants the close right
// before it deletes the window.
#pragma once

#include "platform/previewlib/PreviewImage.h"
#include "platform/win/WinApi.h"

#include <QWidget>

#include <string>
#include <vector>

class QMdiSubWindow;
class QMenu;
class QTimer;

class TFDlgPreviewSensitive : public QWidget {
public:
    // owner: the main window (its MDI area takes the window as a child when
    // it has one); target: receives the events and the close notice
    // (HWND(-1): none).
    TFDlgPreviewSensitive(QWidget* owner, HWND target);
    ~TFDlgPreviewSensitive() override;

    int AddImage(const TImageData& data);
    int AddButton(int imageId, const TButtonData& data);
    bool DeleteButton(int buttonId);
    TCanvas* GetButtonCanvas(int buttonId);
    void SetButtonHint(int buttonId, const std::string& hint);
    void SelectButton(int buttonId, bool selected);
    void RefreshButton(int buttonId);
    void RefreshImage(int imageId);
    void SetImageBitmap(int imageId, const TBitmap* bitmap, bool fit, bool repaint);
    TPreviewImage* FindImage(int imageId) const;
    static int GetImageId(int buttonId);
    int NextImageId() const;
    void ClearImages();
    void SetWindowSize(bool centre, int left, int top, int right, int bottom);
    void SetStayOnTop(bool on);
    bool StayOnTopRunning() const;
    const std::vector<TPreviewImage*>& Images() const { return images_; }

    // The frame the window sits in: the MDI sub-window, or the window itself.
    QWidget* Frame() const;
    // Position of the frame (what the settings keep).
    int Left() const;
    int Top() const;
    void ShowWindow();
    void BringToFront();
    // Set by the preview manager right before it deletes the window.
    void SetClosePermission(bool allowed) { closePermission_ = allowed; }
    // The close box as a user clicks it.
    void CloseByUser();
    // The client area as drawn.
    QImage Render();
    // The popup menu (its one item is the stay-on-top action).
    QMenu* PopupMenuPreview() const { return popup_; }

    void TimerStayOnTopTimer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void SendImageEvent(TPreviewImage* image, TPreviewImage::Event event, Qt::MouseButtons buttons, QPoint pos);
    void SendButtonEvent(TImageButton* button, TPreviewImage::Event event);

    HWND target_;
    std::vector<TPreviewImage*> images_;  // children of the window
    bool closePermission_ = false;
    QMdiSubWindow* sub_ = nullptr;
    QTimer* timerStayOnTop_ = nullptr;
    QMenu* popup_ = nullptr;
};
