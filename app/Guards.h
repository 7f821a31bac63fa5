// Scope guards: the hourglass cursor during long work, and the update
// brackets of controls filled with many items. Both close their bracket also
// when the block is left by an exception.
#pragma once

enum TCursor : int { crDefault = 0, crArrow = -2, crHourGlass = -11 };

// The screen's cursor. Screen() is the application's: setting a cursor other
// than crDefault overrides the cursor of every window of the program.
class TScreen {
public:
    virtual ~TScreen() = default;
    virtual TCursor Cursor() const { return cursor_; }
    virtual void SetCursor(TCursor cursor);

protected:
    TCursor cursor_ = crDefault;
};

TScreen* Screen();

class TCursorHourGlass {
public:
    explicit TCursorHourGlass(TScreen* screen = Screen()) : screen_(screen), saved_(screen->Cursor())
    {
        screen_->SetCursor(crHourGlass);
    }
    ~TCursorHourGlass() { screen_->SetCursor(saved_); }
    TCursorHourGlass(const TCursorHourGlass&) = delete;
    TCursorHourGlass& operator=(const TCursorHourGlass&) = delete;

private:
    TScreen* screen_;
    TCursor saved_;
};

// T is a pointer to anything with BeginUpdate and EndUpdate; the object
// counts nested brackets itself.
template <class T>
class TUpdateGuard {
public:
    explicit TUpdateGuard(T object) : object_(object) { object_->BeginUpdate(); }
    ~TUpdateGuard() { object_->EndUpdate(); }
    TUpdateGuard(const TUpdateGuard&) = delete;
    TUpdateGuard& operator=(const TUpdateGuard&) = delete;

private:
    T object_;
};
