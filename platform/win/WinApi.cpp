#include "platform/win/WinApi.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <deque>
#include <unordered_map>

namespace {

struct Posted {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

struct Registry {
    std::unordered_map<std::uintptr_t, win::IMessageTarget*> targets;
    std::uintptr_t nextId = 0x100;
    std::deque<Posted> queue;
    bool drainScheduled = false;
    win::PostedMessageCheck check;
};

Registry& Reg()
{
    static Registry r;
    return r;
}

std::uintptr_t Id(HWND h) { return reinterpret_cast<std::uintptr_t>(h); }

void ScheduleDrain()
{
    Registry& r = Reg();
    if (r.drainScheduled)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;  // without an event loop the queue waits for ProcessMessages()
    r.drainScheduled = true;
    QMetaObject::invokeMethod(app, [] {
        Reg().drainScheduled = false;
        ProcessMessages();
    }, Qt::QueuedConnection);
}

}  // namespace

namespace win {

HWND RegisterWindow(IMessageTarget* target)
{
    Registry& r = Reg();
    const std::uintptr_t id = r.nextId;
    r.nextId += 0x10;
    r.targets[id] = target;
    return reinterpret_cast<HWND>(id);
}

void UnregisterWindow(HWND hwnd)
{
    Reg().targets.erase(Id(hwnd));
}

IMessageTarget* FindWindowTarget(HWND hwnd)
{
    auto& t = Reg().targets;
    auto it = t.find(Id(hwnd));
    return it == t.end() ? nullptr : it->second;
}

void SetPostedMessageCheck(PostedMessageCheck check)
{
    Reg().check = std::move(check);
}

std::size_t PendingMessageCount()
{
    return Reg().queue.size();
}

}  // namespace win

bool IsWindow(HWND hwnd)
{
    return win::FindWindowTarget(hwnd) != nullptr;
}

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    win::IMessageTarget* t = win::FindWindowTarget(hwnd);
    return t ? t->Dispatch(msg, wParam, lParam) : 0;
}

bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindow(hwnd))
        return false;
    Reg().queue.push_back({hwnd, msg, wParam, lParam});
    ScheduleDrain();
    return true;
}

void ProcessMessages()
{
    Registry& r = Reg();
    // Like the message pump of the original platform, this also lets the
    // toolkit handle its own events (repaints, clicks on a progress dialog's
    // abort button). Not while it is already doing so.
    static int depth = 0;
    if (depth == 0 && QCoreApplication::instance()) {
        ++depth;
        QCoreApplication::processEvents();
        --depth;
    }
    // Messages posted while delivering are appended and delivered in the same
    // call, after everything that was queued before them.
    while (!r.queue.empty()) {
        const Posted p = r.queue.front();
        r.queue.pop_front();
        win::IMessageTarget* t = win::FindWindowTarget(p.hwnd);
        if (!t)
            continue;
        if (r.check && !r.check(p.hwnd, p.msg, p.wParam, p.lParam))
            continue;
        t->Dispatch(p.msg, p.wParam, p.lParam);
    }
}
