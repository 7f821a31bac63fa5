// Message boxes that never flood the user and never grow huge.
//
// While a BoxCollection lives (one load, import or check; nested ones join
// the outermost), the message boxes that only inform (button OK alone) are
// held back by the modal service and grouped by kind: caption, icon and
// first line, numbers and quoted names („…“) aside. They are shown before the
// next modal that asks something and when the outermost collection ends: a
// kind met once as it was, a kind met more often as one box with its first
// line, the count and the first kMaxCollectedShown, each cut to one line.
//
// Every text a box shows is cut to kMaxBoxText bytes (its caption to
// kMaxBoxCaption) at a character, ending in "…".
#pragma once

#include <cstddef>
#include <string>

namespace ui {

inline constexpr std::size_t kMaxBoxText = 4000;
inline constexpr std::size_t kMaxBoxCaption = 200;
inline constexpr std::size_t kMaxCollectedShown = 10;
inline constexpr std::size_t kMaxCollectedLine = 200;

// The text cut to at most `limit` bytes (whole UTF-8 characters) with "…".
std::string BoundedText(const std::string& text, std::size_t limit);

// The heading of a collected box: a text with two "%d", the count and how
// many are listed (the program sets the one of its catalogue).
void SetCollectedHeading(const std::string& heading);

class BoxCollection {
public:
    BoxCollection();
    ~BoxCollection();
    BoxCollection(const BoxCollection&) = delete;
    BoxCollection& operator=(const BoxCollection&) = delete;
};

}  // namespace ui
