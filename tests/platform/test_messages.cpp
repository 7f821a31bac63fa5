/*
 * Exercises a Windows-style message layer. Each Recorder is a message target registered through
 * win::WindowHandle, which yields an HWND. SendMessage dispatches to the target at once and
 * returns its result. PostMessage queues the message, and the queue is drained either by
 * ProcessMessages or by the Qt event loop. The tests check delivery order when handlers nest
 * calls, that messages to a destroyed handle are dropped, a global filter applied when a queued
 * message is delivered, and the sizes of the parameter types.
 */
#include "platform/win/WinApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A test target that records every message it receives into a trace shared by several targets, so
// the trace shows the order across windows.
struct Recorder : win::IMessageTarget {
    std::vector<std::string>* trace;
    std::string name;
    std::function<void(UINT)> onMessage;
    Recorder(std::vector<std::string>* t, std::string n) : trace(t), name(std::move(n)) {}
    LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM) override
    {
        // Writes the message as an offset from WM_USER, so WM_USER + 2 delivered to "a" is
        // recorded as "a:2".
        trace->push_back(name + ":" + std::to_string(msg - WM_USER));
        if (onMessage)
            onMessage(msg);
        // Returning twice wParam lets a test see that SendMessage hands back the target's result:
        // 21 sent gives 42.
        return static_cast<LRESULT>(wParam) * 2;
    }
};

}  // namespace

TEST(Messages, SendIsSynchronousAndPostWaitsForTheQueue)
{
    std::vector<std::string> trace;
    Recorder a(&trace, "a");
    win::WindowHandle h(&a);

    EXPECT_TRUE(PostMessage(h, WM_USER + 1, 0, 0));
    EXPECT_EQ(SendMessage(h, WM_USER + 2, 21, 0), 42);  // result of the target
    // The send is already recorded while the earlier post is still waiting in the queue.
    EXPECT_EQ(trace, (std::vector<std::string>{"a:2"}));
    ProcessMessages();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:2", "a:1"}));
    EXPECT_EQ(win::PendingMessageCount(), 0u);
}

TEST(Messages, PostFromInsideAHandlerRunsAfterWhatWasQueued)
{
    std::vector<std::string> trace;
    Recorder a(&trace, "a");
    Recorder b(&trace, "b");
    win::WindowHandle ha(&a);
    win::WindowHandle hb(&b);
    a.onMessage = [&](UINT msg) {
        if (msg == WM_USER + 1) {
            PostMessage(hb, WM_USER + 9, 0, 0);
            // This nested send is delivered before the handler for a:1 returns, so b:8 comes ahead
            // of b:2, which was queued earlier. b:9 joins the queue behind b:2.
            SendMessage(hb, WM_USER + 8, 0, 0);  // nested send runs at once
        }
    };
    PostMessage(ha, WM_USER + 1, 0, 0);
    PostMessage(hb, WM_USER + 2, 0, 0);
    ProcessMessages();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:1", "b:8", "b:2", "b:9"}));
}

TEST(Messages, MessagesForAGoneWindowAreDropped)
{
    std::vector<std::string> trace;
    Recorder a(&trace, "a");
    HWND stale;
    {
        win::WindowHandle h(&a);
        // Keeps the raw handle after its WindowHandle has gone out of scope, to test what happens
        // to a handle whose window is gone.
        stale = h;
        PostMessage(h, WM_USER + 1, 0, 0);
    }
    EXPECT_FALSE(IsWindow(stale));
    EXPECT_FALSE(PostMessage(stale, WM_USER + 2, 0, 0));
    // A send to a gone window reaches no target and returns 0.
    EXPECT_EQ(SendMessage(stale, WM_USER + 3, 1, 0), 0);
    ProcessMessages();
    EXPECT_TRUE(trace.empty());

    // A handle is never given out twice.
    win::WindowHandle again(&a);
    EXPECT_NE(static_cast<HWND>(again), stale);
}

TEST(Messages, ArrivalCheckDropsMessagesWithStalePointers)
{
    std::vector<std::string> trace;
    Recorder a(&trace, "a");
    win::WindowHandle h(&a);
    int alive = 1;
    // The check is called when a message is delivered, not when it is posted. Message 1 is posted
    // while alive is 1, but it is dropped because alive is 0 by the time ProcessMessages runs.
    // Message 2 has wParam 0, so it always passes.
    win::SetPostedMessageCheck([&](HWND, UINT, WPARAM w, LPARAM) { return w == 0 || alive == 1; });
    PostMessage(h, WM_USER + 1, 1, 0);
    PostMessage(h, WM_USER + 2, 0, 0);
    alive = 0;
    ProcessMessages();
    // The check is global, so it is removed here to keep it from filtering messages in later
    // tests.
    win::SetPostedMessageCheck(nullptr);
    EXPECT_EQ(trace, (std::vector<std::string>{"a:2"}));
}

TEST(Messages, ParametersArePointerSized)
{
    static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*) && sizeof(LRESULT) == sizeof(void*));
    EXPECT_EQ(WM_USER, 0x400u);
    // MAKELPARAM puts its first argument in the low word and its second in the high word.
    const LPARAM lp = MAKELPARAM(0x1234, 0xABCD);
    EXPECT_EQ(LOWORD(lp), 0x1234);
    EXPECT_EQ(HIWORD(lp), 0xABCD);
}

#include <QCoreApplication>
#include <QTimer>

TEST(Messages, TheEventLoopDeliversPostedMessages)
{
    int argc = 1;
    char name[] = "test";
    char* argv[] = {name, nullptr};
    // exec needs a QCoreApplication. The messages are delivered by its event loop, with no
    // ProcessMessages call.
    QCoreApplication app(argc, argv);
    std::vector<std::string> trace;
    Recorder a(&trace, "a");
    win::WindowHandle h(&a);
    PostMessage(h, WM_USER + 5, 0, 0);
    QTimer::singleShot(0, &app, [&] { PostMessage(h, WM_USER + 6, 0, 0); });
    // The 50 ms quit gives the zero-delay timer time to post a:6 and the loop time to deliver it,
    // after a:5.
    QTimer::singleShot(50, &app, &QCoreApplication::quit);
    app.exec();
    EXPECT_EQ(trace, (std::vector<std::string>{"a:5", "a:6"}));
}
