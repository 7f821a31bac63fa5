// The maker's preview library, window part: an image control showing a
// bitmap with clickable buttons on it (TPreviewImage), the records that
// describe an image and a button (TImageData, TButtonData) and the button
// itself (TImageButton).
//
// Button ids carry the id of their image in the upper 16 bits and a number
// within the image (1 to 0xFFFF) in the lower ones, so the owner of several
// images finds a button's image from its id alone.
//
// Every button has a canvas of its own size. What is drawn on it in the
// transparent colour (0xFF00FF) lets the image below show through; a new
// canvas is all transparent. A selected button is drawn highlighted (when
// its record lets it show selection); its hint is its tooltip.
#pragma once

#include "platform/previewlib/DispChar.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// An image to add to a window.
struct TImageData {
    bool MultiSelect = false;
    bool ShowHint = true;
    const TBitmap* Bitmap = nullptr;  // not owned
    // With a negative right or bottom the control takes its bitmap's size.
    int Left = 0, Top = 0, Right = -1, Bottom = -1;
    std::string FileName;  // a bitmap file loaded after the bitmap; may be empty
    std::string Hint;
};

// A button to add to an image. The seven flags, in this order:
//   0 clickable: mouse events on the button are the button's (else the
//     image's);
//   1 selected;
//   2 framed: a thin frame is drawn round the button at all times;
//   3 shows selection: the highlight is drawn while selected;
//   4 hint: the hint is shown as tooltip;
//   5 hand cursor over the button;
//   6 visible: the canvas is drawn.
struct TButtonData {
    enum Flag { Clickable, Selected, Framed, ShowsSelection, ShowsHint, HandCursor, Visible, FlagCount };
    std::uint8_t Flags[FlagCount] = {0, 0, 0, 0, 1, 0, 1};
    std::int32_t Reserved[5] = {};
    std::int32_t Identifier = 0;
    std::int32_t Left = 0, Top = 0, Width = 0, Height = 0;  // relative to the image
    std::string Text;
    std::string Hint;
};

class TPreviewImage;

// One button of an image: its record, its id and its canvas.
class TImageButton {
public:
    TImageButton(int buttonId, const TButtonData& data);

    int GetButtonId() const { return buttonId_; }
    int GetIdentifier() const { return data_.Identifier; }
    bool Flag(TButtonData::Flag f) const { return data_.Flags[f] != 0; }
    bool IsSelected() const { return Flag(TButtonData::Selected); }
    const std::string& GetHint() const { return data_.Hint; }
    QRect Rect() const { return {data_.Left, data_.Top, data_.Width, data_.Height}; }
    TCanvas* GetCanvas() { return &canvas_; }

private:
    friend class TPreviewImage;
    void Refresh();  // the canvas as drawn, transparent colour cleared

    int buttonId_;
    TButtonData data_;
    TCanvas canvas_;
    QImage drawn_;
};

class TPreviewImage : public QWidget {
public:
    enum class Event { Click, DblClick, MouseDown, MouseUp };
    // Events of the image itself (no clickable button under the mouse) and
    // of its buttons; the mouse button and keys held come along.
    std::function<void(TPreviewImage*, Event, Qt::MouseButtons, QPoint)> OnImageEvent;
    std::function<void(TPreviewImage*, TImageButton*, Event)> OnButtonEvent;

    explicit TPreviewImage(QWidget* parent);
    ~TPreviewImage() override;

    void SetImageId(int id) { imageId_ = id; }
    int GetImageId() const { return imageId_; }
    // The extra value sent with the image events.
    void SetTag(int tag) { tag_ = tag; }
    int GetTag() const { return tag_; }
    void SetMultiSelect(bool on) { multiSelect_ = on; }
    void SetHint(const std::string& hint) { hint_ = hint; }

    // Takes the bitmap (NULL or empty: keeps the present one). fit: the
    // control takes the bitmap's size; repaint: it is drawn anew.
    void SetImage(const TBitmap* bitmap, bool fit, bool repaint);
    // The same from a bitmap file; an empty name does nothing, a file that
    // cannot be read as an image answers false and changes nothing.
    bool SetImage(const std::string& fileName, bool fit, bool repaint);
    const QImage& GetImage() const { return image_; }

    // Adds a button; answers its id, or -1 when the image has no room for
    // another or its rectangle is empty.
    int AddButtonToList(const TButtonData& data);
    bool DeleteButton(int buttonId);
    TImageButton* FindButton(int buttonId);
    TCanvas* GetButtonCanvas(int buttonId);
    void SetButtonHint(int buttonId, const std::string& hint);
    void SetButtonSelected(int buttonId, bool selected);
    void DeselectAllButton();
    // Draws the button's canvas anew / the whole image (and its buttons).
    void RefreshButton(int buttonId);
    void RefreshImage(bool buttonsToo);
    int ButtonCount() const { return static_cast<int>(buttons_.size()); }
    const std::vector<std::unique_ptr<TImageButton>>& Buttons() const { return buttons_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    TImageButton* ButtonAt(QPoint pos, bool clickableOnly);
    int NextButtonNumber() const;

    int imageId_ = -1;
    int tag_ = 0;
    bool multiSelect_ = false;
    std::string hint_;
    QImage image_;
    std::vector<std::unique_ptr<TImageButton>> buttons_;
    TImageButton* pressed_ = nullptr;
};
