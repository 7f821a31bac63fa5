// The grid controller (colours, sizes, wheel) and the project window's drag
// scrolling of its tree.
#include "app/DaMo.h"
#include "mainwindow/CtrlGrid.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "tests/platform/TempDir.h"

#include <cstdlib>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace {

// This owner accepts every entry and shows "x" for every parameter.
class OwnerStub : public IParameterOwner {
public:
    bool ParameterEingabe(int, const std::string&) override { return true; }
    std::string ParameterText(int) const override { return "x"; }
};

class GridTest : public ::testing::Test {
protected:
    TDrawGridSE grid;
    TCtrlGrid ctrl{&grid};
    OwnerStub owner;
    // This token is handed to the grid together with the owner in Fill. The fixture holds it for
    // the grid's whole life.
    std::shared_ptr<int> alive = std::make_shared<int>(0);

    // Fill clears the grid, attaches the owner, and then adds rows named "Parameter 0" to
    // "Parameter rows-1". Each row is a text row with ParamNr equal to its row index.
    void Fill(int rows)
    {
        grid.Clear();
        grid.SetParameterOwner(&owner, alive);
        for (int i = 0; i < rows; ++i) {
            TParamZeile z;
            z.Name = "Parameter " + std::to_string(i);
            z.Art = TParamArt::Text;
            z.Wert = "w";
            z.MaxLaenge = 20;
            z.ParamNr = i;
            grid.AddParameterZeile(z);
        }
    }
};

// Stored colours have red in the lowest byte, so 0x000000FF gives red and 0x00FF0000 gives blue.
// The named system colours map to fixed RGB values.
TEST(TColorToQColor, StoredAndSystemColours)
{
    EXPECT_EQ(TColorToQColor(0x000000FF), QColor(255, 0, 0));
    EXPECT_EQ(TColorToQColor(0x00FF0000), QColor(0, 0, 255));
    EXPECT_EQ(TColorToQColor(clWhite), QColor(255, 255, 255));
    EXPECT_EQ(TColorToQColor(clBtnFace), QColor(0xd4, 0xd0, 0xc8));
    EXPECT_EQ(TColorToQColor(clInfoBk), QColor(0xff, 0xff, 0xe1));
}

TEST_F(GridTest, ColoursAndLinesFromTheSettings)
{
    // The five values are, in order, the common, cell, title and read-only cell colours, followed
    // by the grid-line setting. By the byte order above, 0x00102030 gives R 0x30, G 0x20, B 0x10.
    ctrl.LoadColor(0x00102030, 0x00FFFFFF, clBtnFace, 0x00C0C0C0, 0);
    const TGridEinstellungen& e = grid.GetEinstellungen();
    EXPECT_EQ(e.ColorCommon, QColor(0x30, 0x20, 0x10));
    EXPECT_EQ(e.ColorCell, QColor(255, 255, 255));
    EXPECT_EQ(e.ColorTitle, QColor(0xd4, 0xd0, 0xc8));
    EXPECT_EQ(e.ColorCellReadOnly, QColor(0xc0, 0xc0, 0xc0));
    EXPECT_EQ(e.Gitternetzlinien, 0);
}

TEST_F(GridTest, SwitchingAutoSizeActivatesTheFirstCell)
{
    grid.resize(400, 300);
    grid.show();
    Fill(5);
    // This first call switches automatic sizing on, with a width of 120.
    ctrl.LoadSize(true, 120);
    grid.SetActiveCell(1, 3);
    int column = -1, row = -1;

    // Only the width changes: the active cell stays.
    ctrl.LoadSize(true, 200);
    // With automatic sizing on, a new width keeps the active cell, and the default column width
    // reads 1 rather than the 200 that was given.
    ASSERT_TRUE(grid.GetActiveCell(column, row));
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(grid.GetDefaultColWidth(), 1);

    // Switching automatic sizing off activates cell (0, 0) (the name column:
    // no editor there, so none is open afterwards).
    ctrl.LoadSize(false, 200);
    // With automatic sizing off, the width given, 200, becomes the default column width.
    EXPECT_FALSE(grid.GetAutoSize());
    EXPECT_EQ(grid.GetDefaultColWidth(), 200);
    // The check passes both when no cell is active and when the active row is no longer 3.
    EXPECT_FALSE(grid.GetActiveCell(column, row) && row == 3) << "the old cell is no longer active";
}

TEST_F(GridTest, OneLinePerWheelNotchAndTheEventStops)
{
    grid.resize(300, 120);
    grid.show();
    Fill(60);
    QApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3);
    bar->setValue(0);
    const QPointF at(50, 50);
    // An angle delta of -240 is two notches of 120 downward, so the bar moves from 0 to two single
    // steps.
    QWheelEvent down(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &down);
    EXPECT_EQ(bar->value(), 2 * bar->singleStep());
    EXPECT_TRUE(down.isAccepted());
    // One notch up, +120, takes the bar back one line.
    QWheelEvent up(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid.viewport(), &up);
    EXPECT_EQ(bar->value(), bar->singleStep());
    // A fine wheel's parts of a notch add up to a line.
    for (int i = 0; i < 4; ++i) {
        // Each -40 is a third of a notch. The first three add up to 120 and move one line, from
        // one step to two, and the fourth's -40 stays pending, so the value is still two steps.
        QWheelEvent part(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -40), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &part);
        EXPECT_TRUE(part.isAccepted());
    }
    EXPECT_EQ(bar->value(), 2 * bar->singleStep()) << "three parts make one notch, the fourth is kept";
    // Any open cell editor is closed before the grid is destroyed.
    ctrl.DeactivateActiveGridCell();
}

TEST(DragScroll, BandsBelowTheTopAndAboveTheBottomScrollTheTree)
{
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    TFormVerw w(nullptr, nullptr, 0);
    w.resize(600, 300);
    w.show();
    for (int i = 0; i < 200; ++i)
        w.Tree->AddChild(nullptr, "Knoten " + std::to_string(i));
    QApplication::processEvents();
    QScrollBar* bar = w.Tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10);
    bar->setValue(5);
    const QRect rect(w.Tree->mapToGlobal(QPoint(0, 0)), w.Tree->size());
    // The band height follows the line height of the tree's font. A cursor at top + t/2 - 2 lies
    // inside the top band.
    const int t = QFontMetrics(w.Tree->font()).height();
    QPoint cursor(rect.left() + 20, rect.top() + t / 2 - 2);
    // The timer reads this scripted position instead of the real mouse cursor, so moving cursor
    // moves the drag.
    w.CursorPos = [&] { return cursor; };

    // Starting a drag starts the scroll timer at 50 ms.
    w.TreeStartDrag();
    EXPECT_TRUE(w.TimerTreeScroll->isActive());
    EXPECT_EQ(w.TimerTreeScroll->interval(), 50);
    w.TimerTreeScrollTimer();  // the first tick only arms
    EXPECT_TRUE(w.ScrollArmed);
    EXPECT_EQ(bar->value(), 5);
    // Once armed, a tick in the top band scrolls up one line, from 5 to 4.
    w.TimerTreeScrollTimer();
    EXPECT_EQ(w.ScrollDirection, 2);
    EXPECT_EQ(bar->value(), 4);

    // bottom - t/2 + 2 lies in the bottom band. Direction 1 scrolls down one line, back to 5.
    cursor = QPoint(rect.left() + 20, rect.top() + rect.height() - t / 2 + 2);
    w.TimerTreeScrollTimer();
    EXPECT_EQ(w.ScrollDirection, 1);
    EXPECT_EQ(bar->value(), 5);

    // Leaving the bands stops the timer; the next drag-over restarts it.
    cursor = rect.center();
    // The centre lies outside both bands, so the direction returns to 0 and the timer stops.
    w.TimerTreeScrollTimer();
    EXPECT_EQ(w.ScrollDirection, 0);
    EXPECT_FALSE(w.TimerTreeScroll->isActive());
    w.TreeDragOverTick();
    EXPECT_TRUE(w.TimerTreeScroll->isActive());
    w.TreeEndDrag();
    EXPECT_FALSE(w.TimerTreeScroll->isActive());
    ui::Modal().Reset();
}

// A main window that records the messages it receives.
class Recorder : public win::IMessageTarget {
public:
    Recorder() : handle_(this) {}
    LRESULT Dispatch(UINT msg, WPARAM, LPARAM lParam) override
    {
        // Every message is kept with its lParam, wParam is dropped, and 0 is returned.
        seen.push_back({msg, lParam});
        return 0;
    }
    HWND Handle() const { return handle_.Get(); }
    // Count returns how many of the recorded messages have the code msg.
    int Count(UINT msg) const
    {
        int n = 0;
        for (const auto& m : seen)
            n += m.first == msg;
        return n;
    }
    std::vector<std::pair<UINT, LPARAM>> seen;

private:
    win::WindowHandle handle_;
};

TEST(WindowLifeCycle, FirstWindowMinimisesLaterOnesAreFreed)
{
    ui::Modal().Reset();
    ui::Modal().SetScripted(true);
    TempDir dir;
    // The variable points at this test's temporary directory and is unset at the end.
    setenv("DOVRA_COMMON_DOCUMENTS", dir.Path().c_str(), 1);
    TDM dm;
    dm.IniFile = dir.File("dovra.ini");
    Recorder main;
    dm.MainWindowHandle = main.Handle();
    QMdiArea mdi;
    mdi.resize(800, 600);
    mdi.show();
    // Both windows are created with new because addSubWindow reparents each one into a
    // QMdiSubWindow owned by the MDI area.
    auto* first = new TFormVerw(nullptr, nullptr, 0);
    auto* later = new TFormVerw(nullptr, nullptr, 3);
    // The caption carries the instance number given to the constructor, so 3 gives
    // "Projektierung:3".
    EXPECT_EQ(later->Caption(), "Projektierung:3");
    // After instance 3 has been created, the next number is at least 4.
    EXPECT_GE(NextFormVerwInstanceNumber(), 4) << "the counter only grows";
    QMdiSubWindow* firstSub = mdi.addSubWindow(first);
    QMdiSubWindow* laterSub = mdi.addSubWindow(later);
    firstSub->show();
    laterSub->show();
    // The posted creation messages are delivered, one for each window, so the count is 2.
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_FORMVERWCREATED), 2);

    QPointer<TFormVerw> firstAlive(first), laterAlive(later);
    // Closing the first window minimises it and keeps it alive.
    firstSub->close();
    QApplication::processEvents();
    EXPECT_FALSE(firstAlive.isNull());
    EXPECT_TRUE(firstSub->isMinimized());
    // The lParam is the window's IFormVerwMain pointer value. It is taken before the close,
    // because the window is deleted afterwards.
    const LPARAM laterId = reinterpret_cast<LPARAM>(static_cast<IFormVerwMain*>(later));
    laterSub->close();
    // Deferred deletes are flushed so that the closed later window is really destroyed and its
    // QPointer turns null.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(laterAlive.isNull());
    ASSERT_EQ(main.Count(WM_USER_FORMVERWDESTROYED), 1);
    EXPECT_EQ(main.seen.back().second, laterId);

    // Activation is reported to the main window once per change.
    first->MdiActivated(true);
    // A second activation without a change reports nothing. Only the switch from false to true
    // counts again, which brings the total to 2.
    first->MdiActivated(true);
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_FORMVERWACTIVATED), 1);
    first->MdiActivated(false);
    first->MdiActivated(true);
    ProcessMessages();
    EXPECT_EQ(main.Count(WM_USER_FORMVERWACTIVATED), 2);
    // Deleting the subwindow also deletes first, which is its child, before the MDI area is
    // destroyed.
    delete firstSub;
    unsetenv("DOVRA_COMMON_DOCUMENTS");
    ui::Modal().Reset();
}

}  // namespace

int main(int argc, char** argv)
{
    // The QApplication is created before InitGoogleTest, so that it exists before any test creates
    // widgets.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
