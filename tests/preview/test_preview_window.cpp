// The preview window and the device-independent manager without a device:
// image ids, auto-size, the events sent to the target, the close protocol,
// the routing of the element events and the preview-data list.
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "preview/FDlgPreviewSensitive.h"
#include "preview/PreviewManager.h"
#include "tests/businessobjects/QtApp.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests the preview window and the preview manager with no device attached. Solid, AddImage and
// Click build images and send mouse input, and Target records every message the window sends to
// its handle. The window tests cover how image ids are handed out, how a button id encodes its
// image (GetImageId gives 3 for 0x30007), automatic sizing, which events reach the target, and
// closing with and without permission. The manager tests check that Message sends each
// WM_USER+163..170 event to the matching handler. They also check that the preview-data list keeps
// one entry per identifier.
const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Stores each dispatched message in got and returns 0, so a test can compare the exact sequence a
// window sent to target.handle.
struct Target : win::IMessageTarget {
    struct Msg {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    std::vector<Msg> got;
    LRESULT Dispatch(UINT msg, WPARAM w, LPARAM l) override
    {
        got.push_back({msg, w, l});
        return 0;
    }
    // A handle built from this object, so a window given target.handle delivers its events to
    // Dispatch.
    win::WindowHandle handle{this};
};

// Only the image size matters to these tests; the uniform dark fill is never checked.
QImage Solid(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(30, 30, 30));
    return image;
}

// Points TImageData at the caller's bitmap and returns the id the window assigns to the new image.
int AddImage(TFDlgPreviewSensitive& window, const QImage& bitmap, int left, int top)
{
    TImageData data;
    data.Bitmap = &bitmap;
    data.Left = left;
    data.Top = top;
    return window.AddImage(data);
}

// Sends a press and then a release at the same point; the release carries NoButton because no
// button is still down after it.
void Click(QWidget* w, QPoint pos)
{
    const QPointF local(pos), global(w->mapToGlobal(pos));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

}  // namespace

TEST(FDlgPreviewSensitive, NextImageIdTakesTheFirstGapAboveTheLowestId)
{
    struct Case {
        std::vector<int> ids;
        int next;
    };
    // The next id is the first free one above the lowest id in use. For example, {2, 3} gives 4
    // because ids below the lowest are not reused, and {4, 1, 2} gives 3 whatever the insertion
    // order. Ids stop at 0xFFFF, so {0xFFFF} gives -1 while {1, 0xFFFF} still finds 2.
    const Case cases[] = {
        {{}, 1}, {{1}, 2}, {{1, 2, 4}, 3}, {{1, 2, 3}, 4}, {{2, 3}, 4}, {{4, 1, 2}, 3}, {{0xFFFE}, 0xFFFF}, {{0xFFFF}, -1},
        {{1, 0xFFFF}, 2},
    };
    const QImage bitmap = Solid(4, 4);
    for (const Case& c : cases) {
        TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
        for (int id : c.ids) {
            AddImage(window, bitmap, 0, 0);
            // Replaces the id AddImage assigned, so each case sets up exactly the ids it lists.
            window.Images().back()->SetImageId(id);
        }
        EXPECT_EQ(window.NextImageId(), c.next) << ::testing::PrintToString(c.ids);
    }
    TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
    EXPECT_EQ(AddImage(window, bitmap, 0, 0), 1);
    EXPECT_EQ(AddImage(window, bitmap, 0, 0), 2);
}

TEST(FDlgPreviewSensitive, GetImageIdAndOperationsOnIdsNoImageCarries)
{
    // The image id sits in the high 16 bits of a button id, so 0x7FFF0001 gives 0x7FFF; zero and
    // negative ids give -1.
    const std::pair<int, int> cases[] = {{0, -1}, {-5, -1}, {0x10001, 1}, {0x30007, 3}, {0x7FFF0001, 0x7FFF}};
    for (const auto& [button, image] : cases)
        EXPECT_EQ(TFDlgPreviewSensitive::GetImageId(button), image) << button;

    TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
    const QImage bitmap = Solid(20, 20);
    const int image = AddImage(window, bitmap, 0, 0);
    TButtonData b;
    b.Width = b.Height = 10;
    // AddButton refuses an image id that no image has, including 0, and returns -1.
    EXPECT_EQ(window.AddButton(image + 1, b), -1);
    EXPECT_EQ(window.AddButton(0, b), -1);
    const int button = window.AddButton(image, b);
    EXPECT_EQ(TFDlgPreviewSensitive::GetImageId(button), image);
    // None of these ids names an existing button: 0, -1, the next unused button id, and a button
    // under the missing image image+1. The later DeleteButton(button) succeeding shows that these
    // calls left the real button alone.
    for (int id : {0, -1, button + 1, (image + 1) << 16 | 1}) {
        EXPECT_FALSE(window.DeleteButton(id));
        EXPECT_EQ(window.GetButtonCanvas(id), nullptr);
        window.SelectButton(id, true);
        window.SetButtonHint(id, "x");
        window.RefreshButton(id);
    }
    window.RefreshImage(0);
    window.SetImageBitmap(7, &bitmap, true, true);
    EXPECT_EQ(window.FindImage(0), nullptr);
    EXPECT_TRUE(window.DeleteButton(button));
}

TEST(FDlgPreviewSensitive, SizesRoundItsImagesOrSaysTheSizeIsWrong)
{
    ui::Modal().Reset();
    // In scripted mode the size error is written to the modal log instead of being shown, so the
    // test can check it.
    ui::Modal().SetScripted(true);
    {
        TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
        const QImage display = Solid(120, 16);
        AddImage(window, display, 0, 0);
        window.SetWindowSize(false, 30, 40, -1, -1);
        EXPECT_EQ(window.size(), QSize(120, 16));
        EXPECT_EQ(window.Frame()->pos(), QPoint(30, 40));
    }
    {
        TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
        const QImage front = Solid(165, 305), display = Solid(120, 16);
        AddImage(window, front, 0, 0);
        // The display at 21,25 with width 120 ends at x 141, which lies inside the 165x305 front,
        // so the window takes the front's size.
        AddImage(window, display, 21, 25);
        window.SetWindowSize(false, 0, 0, -1, -1);
        EXPECT_EQ(window.size(), QSize(165, 305));
        window.SetWindowSize(false, 5, 6, 50, 60);  // an explicit client size
        EXPECT_EQ(window.size(), QSize(50, 60));
    }
    EXPECT_TRUE(ui::Modal().LogLines().empty());
    {
        TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
        window.setFixedSize(77, 88);
        // The window was given its size by setFixedSize, so the size stays 77x88 when there is no
        // image to measure.
        window.SetWindowSize(false, 11, 12, -1, -1);  // no images
        EXPECT_EQ(window.size(), QSize(77, 88));
        EXPECT_EQ(window.Frame()->pos(), QPoint(11, 12));  // the position still applies
        ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
        EXPECT_NE(ui::Modal().LogLines()[0].find("|Fehler|Error: Incorrect Windowsize!|"), std::string::npos)
            << ui::Modal().LogLines()[0];
    }
    ui::Modal().Reset();
}

TEST(FDlgPreviewSensitive, SendsEventsToTheTargetAndClosesOnlyWithPermission)
{
    Target target;
    // Created on the heap because the test deletes it explicitly and then drains the messages it
    // has posted.
    auto* window = new TFDlgPreviewSensitive(nullptr, target.handle);
    const QImage bitmap = Solid(100, 50);
    const int image = AddImage(*window, bitmap, 0, 0);
    TButtonData key;
    key.Flags[TButtonData::Clickable] = 1;
    key.Identifier = 9;
    key.Left = 0;
    key.Top = 0;
    key.Width = 40;
    key.Height = 40;
    const int button = window->AddButton(image, key);
    window->SetWindowSize(false, 0, 0, -1, -1);
    window->ShowWindow();
    TPreviewImage* control = window->FindImage(image);
    // Point 10,10 is inside the 40x40 clickable button. Its events are mouse down (169), mouse up
    // (170) and click (167), each carrying the button id and Identifier 9.
    Click(control, QPoint(10, 10));
    // Point 80,10 is outside every button, so the image's own events follow: 165, 166 and 163,
    // each carrying the image id and 0.
    Click(control, QPoint(80, 10));
    struct Want {
        UINT msg;
        WPARAM w;
        LPARAM l;
    };
    const Want want[] = {{WM_USER + 169, WPARAM(button), 9}, {WM_USER + 170, WPARAM(button), 9},
                         {WM_USER + 167, WPARAM(button), 9}, {WM_USER + 165, WPARAM(image), 0},
                         {WM_USER + 166, WPARAM(image), 0},  {WM_USER + 163, WPARAM(image), 0}};
    ASSERT_EQ(target.got.size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(target.got[i].msg, want[i].msg) << i;
        EXPECT_EQ(target.got[i].w, want[i].w) << i;
        EXPECT_EQ(target.got[i].l, want[i].l) << i;
    }

    // The close box: a notice to the target, the window stays.
    target.got.clear();
    window->CloseByUser();
    // The notice only arrives at the target once messages are processed, so the window posts it
    // instead of calling the target directly.
    ProcessMessages();
    ASSERT_EQ(target.got.size(), 1u);
    EXPECT_EQ(target.got[0].msg, WM_USER_PREVIEWCLOSED);
    EXPECT_TRUE(window->isVisible());
    window->SetClosePermission(true);
    // Once permission is given, the same call hides the window.
    window->CloseByUser();
    EXPECT_FALSE(window->isVisible());
    delete window;
    ProcessMessages();

    // No target: nothing is posted.
    TFDlgPreviewSensitive none(nullptr, reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)));
    none.ShowWindow();
    none.CloseByUser();
    EXPECT_EQ(win::PendingMessageCount(), 0u);
}

TEST(FDlgPreviewSensitive, SelectingTakesTheSelectionOfOtherImagesAndTheTimerRaises)
{
    TFDlgPreviewSensitive window(nullptr, HWND(nullptr));
    const QImage bitmap = Solid(60, 60);
    const int a = AddImage(window, bitmap, 0, 0), b = AddImage(window, bitmap, 0, 0);
    TButtonData r;
    r.Width = r.Height = 10;
    const int a1 = window.AddButton(a, r), a2 = window.AddButton(a, r), b1 = window.AddButton(b, r);
    // Multi-select on image a lets a1 and a2 stay selected together.
    window.FindImage(a)->SetMultiSelect(true);
    window.SelectButton(a1, true);
    window.SelectButton(a2, true);
    window.SelectButton(b1, false);  // false changes only that button
    EXPECT_TRUE(window.FindImage(a)->FindButton(a1)->IsSelected());
    EXPECT_TRUE(window.FindImage(a)->FindButton(a2)->IsSelected());
    window.SelectButton(b1, true);  // true clears the other images
    EXPECT_FALSE(window.FindImage(a)->FindButton(a1)->IsSelected());
    EXPECT_FALSE(window.FindImage(a)->FindButton(a2)->IsSelected());
    EXPECT_TRUE(window.FindImage(b)->FindButton(b1)->IsSelected());

    EXPECT_FALSE(window.StayOnTopRunning());
    window.SetStayOnTop(true);
    EXPECT_TRUE(window.StayOnTopRunning());
    window.SetStayOnTop(false);
    EXPECT_FALSE(window.StayOnTopRunning());
    EXPECT_EQ(window.windowTitle().toStdString(), "Vorschau");
}

namespace {

// A manager that records which handler got what.
class RecordingManager : public TPreviewManager {
public:
    using TPreviewManager::TPreviewManager;
    std::string last;
    // Records the handler name and its arguments. It returns 42 so a handled message can be told
    // apart from the 0 that Message returns when no handler runs.
    int Rec(const char* name, int a, int b, int c = 0)
    {
        last = std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
        return 42;
    }
    int OnImageClick(int i, int v) override { return Rec("ImageClick", i, v); }
    int OnImageDblClick(int i, int v) override { return Rec("ImageDblClick", i, v); }
    int OnImageMouseDown(int i, int v) override { return Rec("ImageMouseDown", i, v); }
    int OnImageMouseUp(int i, int v) override { return Rec("ImageMouseUp", i, v); }
    int OnButtonClick(int i, int b, int id) override { return Rec("ButtonClick", i, b, id); }
    int OnButtonDblClick(int i, int b, int id) override { return Rec("ButtonDblClick", i, b, id); }
    int OnButtonMouseDown(int i, int b, int id) override { return Rec("ButtonMouseDown", i, b, id); }
    int OnButtonMouseUp(int i, int b, int id) override { return Rec("ButtonMouseUp", i, b, id); }
    // These overrides let the manager be built without a device; InitSmall failing is why Init
    // returns false.
    bool InitSmall(TDataBasis*) override { return false; }
    using TPreviewManager::UpdateData;
    void UpdateData(TDataBasis*, bool) override {}
    // Sets the protected window_ to a window on target_; once it exists, button events resolve
    // their image id from the button id.
    void MakeWindow() { window_ = new TFDlgPreviewSensitive(nullptr, target_); }
};

}  // namespace

TEST(PreviewManager, MessageRoutesEachEventToItsHandler)
{
    RecordingManager m(nullptr, HWND(nullptr), nullptr);
    EXPECT_FALSE(m.Init(nullptr));  // no device: no window
    EXPECT_EQ(m.Window(), nullptr);
    // Without a window the image id of a button event is -1.
    EXPECT_EQ(m.Message(WM_USER + 167, 0x20005, 7), 42);
    // 0x20005 is 131077. With no window the image id is passed as -1, although the high bits would
    // give 2.
    EXPECT_EQ(m.last, "ButtonClick -1 131077 7");
    m.MakeWindow();
    struct Case {
        UINT msg;
        WPARAM w;
        LPARAM l;
        const char* handled;
    };
    // With a window, the image argument for button events is the high half of w (2 for 0x20005),
    // and image events pass w through unchanged.
    const Case cases[] = {
        {WM_USER + 163, 3, 9, "ImageClick 3 9 0"},
        {WM_USER + 164, 3, 9, "ImageDblClick 3 9 0"},
        {WM_USER + 165, 3, 9, "ImageMouseDown 3 9 0"},
        {WM_USER + 166, 3, 9, "ImageMouseUp 3 9 0"},
        {WM_USER + 167, 0x20005, 7, "ButtonClick 2 131077 7"},
        {WM_USER + 168, 0x20005, 7, "ButtonDblClick 2 131077 7"},
        {WM_USER + 169, 0x20005, 7, "ButtonMouseDown 2 131077 7"},
        {WM_USER + 170, 0x20005, 7, "ButtonMouseUp 2 131077 7"},
        {WM_USER + 167, 0, 7, "ButtonClick -1 0 7"},  // a button id of 0 names no image
    };
    for (const Case& c : cases) {
        m.last.clear();
        EXPECT_EQ(m.Message(c.msg, c.w, c.l), 42) << c.handled;
        EXPECT_EQ(m.last, c.handled);
    }
    // Messages outside 163..170, and 0, run no handler and return 0.
    for (UINT other : {WM_USER + 162, WM_USER + 171, 0u}) {
        m.last.clear();
        EXPECT_EQ(m.Message(other, 1, 1), 0);
        EXPECT_EQ(m.last, "");
    }
}

TEST(PreviewManager, ChangeOrAddPreviewDataKeepsOneEntryPerIdentifier)
{
    RecordingManager m(nullptr, HWND(nullptr), nullptr);
    auto* data = reinterpret_cast<TDataBasis*>(0x1000);
    m.ChangeOrAddPreviewData(data, 4, 0x20001, -1, nullptr, nullptr);
    EXPECT_TRUE(m.PreviewDataList().empty());  // no window: image id -1 stores nothing
    m.ChangeOrAddPreviewData(data, 4, 0x20001, 5, nullptr, nullptr);
    ASSERT_EQ(m.PreviewDataList().size(), 1u);  // a given image id is kept
    EXPECT_EQ(m.GetPreviewData(4)->ImageId, 5);
    m.MakeWindow();
    // With a window and image id -1, the image id comes from the button id (0x30002 gives 3). The
    // existing entry for identifier 4 is overwritten, including Data becoming null, and no second
    // entry is added.
    m.ChangeOrAddPreviewData(nullptr, 4, 0x30002, -1, nullptr, nullptr);
    ASSERT_EQ(m.PreviewDataList().size(), 1u);
    EXPECT_EQ(m.GetPreviewData(4)->ImageId, 3);
    EXPECT_EQ(m.GetPreviewData(4)->ButtonId, 0x30002);
    EXPECT_EQ(m.GetPreviewData(4)->Data, nullptr);
    QImage canvas(120, 8, QImage::Format_RGB32);
    auto* line = new TDisplayZeile(&canvas, -1, 1, {}, 0xFFFFFF, 0xFF00FF);
    m.ChangeOrAddPreviewData(data, 2, 0x10001, -1, line, nullptr);
    // Handing the same line again for identifier 2 updates the one entry; the list then holds
    // identifiers 4 and 2 only.
    m.ChangeOrAddPreviewData(data, 2, 0x10001, -1, line, nullptr);  // the same line handed back
    EXPECT_EQ(m.PreviewDataList().size(), 2u);
    EXPECT_EQ(m.GetPreviewData(2)->Zeile1, line);
    EXPECT_EQ(m.GetPreviewData(9), nullptr);
    m.DeletePreviewDataByIdentifier(2);  // deletes the line with it
    // An unknown identifier deletes nothing and leaves the list at one entry.
    m.DeletePreviewDataByIdentifier(9);
    EXPECT_EQ(m.PreviewDataList().size(), 1u);
    EXPECT_EQ(m.GetPreviewData(2), nullptr);
}
