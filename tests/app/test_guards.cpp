/*
 * Tests the scope guards of Guards.h. TCursorHourGlass sets the screen cursor to crHourGlass, with
 * a Qt wait override cursor, and brings back the cursor that was set before, both when its scope
 * ends normally and when an exception leaves it. TUpdateGuard calls BeginUpdate on its target when
 * built and EndUpdate when destroyed. Updatable counts the nesting and the repaints, so the test
 * can check that only the outermost end repaints.
 */
#include "app/Guards.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// depth counts the open updates. repaints grows only when an EndUpdate brings depth back to zero,
// so nested pairs give one repaint.
struct Updatable {
    int depth = 0;
    int repaints = 0;
    void BeginUpdate() { ++depth; }
    void EndUpdate()
    {
        if (--depth == 0)
            ++repaints;
    }
};

}  // namespace

TEST(Guards, HourGlassRestoresOnEveryExit)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // Override cursors need a QGuiApplication. argc and argv must stay valid while it exists, and
    // they do, since they live as long as the test body.
    QGuiApplication app(argc, argv);

    TScreen* screen = Screen();
    screen->SetCursor(crArrow);
    {
        TCursorHourGlass outer;
        EXPECT_EQ(screen->Cursor(), crHourGlass);
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            TCursorHourGlass inner;
            EXPECT_EQ(screen->Cursor(), crHourGlass);
        }
        EXPECT_EQ(screen->Cursor(), crHourGlass);  // the inner guard gives back the hourglass
    }
    EXPECT_EQ(screen->Cursor(), crArrow);
    // Leaving the guard's scope by an exception must restore crArrow just as a normal exit does.
    EXPECT_THROW(
        {
            TCursorHourGlass guard;
            throw std::runtime_error("Abbruch");
        },
        std::runtime_error);
    EXPECT_EQ(screen->Cursor(), crArrow);
    // The test expects that setting crDefault leaves Qt with no override cursor at all.
    screen->SetCursor(crDefault);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Guards, UpdateGuardNestsAndEndsOnException)
{
    Updatable list;
    {
        TUpdateGuard<Updatable*> outer(&list);
        {
            TUpdateGuard<Updatable*> inner(&list);
            EXPECT_EQ(list.depth, 2);
        }
        EXPECT_EQ(list.repaints, 0);
    }
    EXPECT_EQ(list.repaints, 1);
    // The guard's destructor runs while the exception unwinds, so depth returns to 0 and the
    // repaint is counted.
    try {
        TUpdateGuard<Updatable*> guard(&list);
        throw std::runtime_error("Abbruch");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(list.depth, 0);
    EXPECT_EQ(list.repaints, 2);
}
