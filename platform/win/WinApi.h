// Window handles and the message queue of the port.
//
// A window handle names a registered message target (main window, project
// window, dialog). SendMessage calls the target's Dispatch at once and returns
// its result; PostMessage queues the message, which the Qt event loop (or an
// explicit ProcessMessages call) delivers later, in posting order. A posted
// message whose target is gone when it arrives is dropped.
#pragma once

#include <cstdint>
#include <functional>

struct HWND__;
using HWND = HWND__*;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 0x0400;

inline WORD LOWORD(std::uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline WORD HIWORD(std::uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16)); }

namespace win {

// Anything that receives window messages.
class IMessageTarget {
public:
    virtual ~IMessageTarget() = default;
    virtual LRESULT Dispatch(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
};

// Registers a target and returns its new handle (never null, never reused
// while the process runs).
HWND RegisterWindow(IMessageTarget* target);
// Removes the target; messages still queued for it are dropped on arrival.
void UnregisterWindow(HWND hwnd);
// The target behind a handle, or nullptr when it is not (or no longer) registered.
IMessageTarget* FindWindowTarget(HWND hwnd);

// Optional check of posted messages on arrival: a message that carries an
// object or window pointer in wParam/lParam can be validated by its target
// before it is delivered. Returning false drops the message.
using PostedMessageCheck = std::function<bool(HWND, UINT, WPARAM, LPARAM)>;
void SetPostedMessageCheck(PostedMessageCheck check);

// Number of messages waiting in the queue.
std::size_t PendingMessageCount();

// RAII registration for a target object that lives as long as its handle.
class WindowHandle {
public:
    explicit WindowHandle(IMessageTarget* target) : hwnd_(RegisterWindow(target)) {}
    ~WindowHandle() { UnregisterWindow(hwnd_); }
    WindowHandle(const WindowHandle&) = delete;
    WindowHandle& operator=(const WindowHandle&) = delete;
    HWND Get() const { return hwnd_; }
    operator HWND() const { return hwnd_; }

private:
    HWND hwnd_;
};

}  // namespace win

// True when the handle names a registered target.
bool IsWindow(HWND hwnd);
// Calls the target's Dispatch at once; 0 when the handle names no target.
LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Queues the message; false when the handle names no target.
bool PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Delivers every queued message, including those posted while delivering.
void ProcessMessages();
