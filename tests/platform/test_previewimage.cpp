// The image control of the preview library: button ids, canvases drawn
// through the transparent colour, the highlight of a selected button, and
// which events a click gives.
#include "platform/previewlib/PreviewImage.h"

#include "tests/businessobjects/QtApp.h"

#include <QMouseEvent>
#include <QApplication>

#include <gtest/gtest.h>

namespace {

const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

QImage Solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

TButtonData Button(int identifier, int x, int y, int w, int h, bool clickable)
{
    TButtonData b;
    b.Flags[TButtonData::Clickable] = clickable;
    b.Flags[TButtonData::ShowsSelection] = 1;
    b.Identifier = identifier;
    b.Left = x;
    b.Top = y;
    b.Width = w;
    b.Height = h;
    b.Hint = "Taste " + std::to_string(identifier);
    return b;
}

// A click as the mouse gives it: press, release (left unless told).
void Click(QWidget* w, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(pos), global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

QImage Render(QWidget& w)
{
    QImage out(w.size(), QImage::Format_RGB32);
    out.fill(0);
    w.render(&out);
    return out;
}

}  // namespace

TEST(PreviewImage, ButtonIdsCarryTheImageIdAndUnknownIdsDoNothing)
{
    QWidget parent;
    TPreviewImage image(&parent);
    TButtonData b = Button(4, 0, 0, 10, 10, true);
    EXPECT_EQ(image.AddButtonToList(b), -1);  // no image id yet
    image.SetImageId(3);
    const int first = image.AddButtonToList(b);
    const int second = image.AddButtonToList(b);
    EXPECT_EQ(first, (3 << 16) | 1);
    EXPECT_EQ(second, (3 << 16) | 2);
    EXPECT_EQ(image.AddButtonToList(Button(5, 0, 0, 0, 10, true)), -1);  // empty rectangle
    EXPECT_TRUE(image.DeleteButton(first));
    EXPECT_FALSE(image.DeleteButton(first));
    for (int id : {0, -1, first, (4 << 16) | 2}) {
        EXPECT_EQ(image.GetButtonCanvas(id), nullptr) << id;
        image.SetButtonHint(id, "x");
        image.SetButtonSelected(id, true);
        image.RefreshButton(id);
    }
    EXPECT_EQ(image.ButtonCount(), 1);
    // The numbering goes on after the highest: the deleted id is not reused at once.
    EXPECT_EQ(image.AddButtonToList(b), (3 << 16) | 3);
}

TEST(PreviewImage, CanvasShowsThroughTransparentColourAndSelectionIsHighlighted)
{
    QWidget parent;
    TPreviewImage image(&parent);
    image.SetImageId(1);
    const QImage bitmap = Solid(40, 20, qRgb(10, 20, 30));
    image.SetImage(&bitmap, true, true);
    EXPECT_EQ(image.size(), QSize(40, 20));
    const int line = image.AddButtonToList(Button(2, 0, 0, 20, 8, false));
    const int key = image.AddButtonToList(Button(4, 20, 10, 20, 10, true));
    TCanvas* canvas = image.GetButtonCanvas(line);
    ASSERT_NE(canvas, nullptr);
    canvas->setPixel(3, 2, qRgb(255, 255, 255));  // one ink pixel, the rest transparent
    image.RefreshButton(line);

    QImage before = Render(image);
    EXPECT_EQ(before.pixel(3, 2), qRgb(255, 255, 255));
    EXPECT_EQ(before.pixel(4, 2), qRgb(10, 20, 30));  // the bitmap shows through
    EXPECT_EQ(before.pixel(30, 15), qRgb(10, 20, 30));  // an unselected key draws nothing

    image.SetButtonSelected(key, true);
    QImage selected = Render(image);
    int changed = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (selected.pixel(x, y) != before.pixel(x, y)) {
                ++changed;
                EXPECT_TRUE(QRect(20, 10, 20, 10).contains(x, y)) << x << "," << y;
            }
    EXPECT_EQ(changed, 200);  // the whole key, nothing else

    // Multi-select off: a second selection takes the first one's place.
    const int other = image.AddButtonToList(Button(5, 0, 10, 20, 10, true));
    image.SetButtonSelected(other, true);
    EXPECT_FALSE(image.FindButton(key)->IsSelected());
    image.DeselectAllButton();
    EXPECT_EQ(Render(image), before);
}

TEST(PreviewImage, ClicksOnButtonsAreTheButtonsOthersTheImages)
{
    QWidget parent;
    parent.resize(60, 30);
    TPreviewImage image(&parent);
    image.SetImageId(2);
    const QImage bitmap = Solid(60, 30, qRgb(0, 0, 0));
    image.SetImage(&bitmap, true, false);
    const int key = image.AddButtonToList(Button(7, 0, 0, 30, 30, true));
    image.AddButtonToList(Button(2, 30, 0, 30, 30, false));  // not clickable: the image's
    std::vector<std::string> seen;
    image.OnButtonEvent = [&](TPreviewImage*, TImageButton* b, TPreviewImage::Event e) {
        seen.push_back("button " + std::to_string(b->GetIdentifier()) + " " + std::to_string(static_cast<int>(e)));
        EXPECT_EQ(b->GetButtonId(), key);
    };
    image.OnImageEvent = [&](TPreviewImage* i, TPreviewImage::Event e, Qt::MouseButtons, QPoint) {
        seen.push_back("image " + std::to_string(i->GetImageId()) + " " + std::to_string(static_cast<int>(e)));
    };
    parent.show();
    Click(&image, QPoint(5, 5));
    Click(&image, QPoint(45, 5));
    const std::vector<std::string> want = {"button 7 2", "button 7 3", "button 7 0", "image 2 2", "image 2 3",
                                           "image 2 0"};
    EXPECT_EQ(seen, want);
    // The right button presses and releases, but clicks neither.
    seen.clear();
    Click(&image, QPoint(5, 5), Qt::RightButton);
    Click(&image, QPoint(45, 5), Qt::RightButton);
    EXPECT_EQ(seen, (std::vector<std::string>{"button 7 2", "button 7 3", "image 2 2", "image 2 3"}));

    // A handler that deletes the button on mouse up gets no click of it.
    seen.clear();
    image.OnButtonEvent = [&](TPreviewImage* i, TImageButton* b, TPreviewImage::Event e) {
        seen.push_back(std::to_string(static_cast<int>(e)));
        if (e == TPreviewImage::Event::MouseUp)
            i->DeleteButton(b->GetButtonId());
    };
    Click(&image, QPoint(5, 5));
    EXPECT_EQ(seen, (std::vector<std::string>{"2", "3"}));
}
