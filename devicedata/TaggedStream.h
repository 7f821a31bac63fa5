// Sections of the tagged data stream: "<Name>", content, "</Name>". The
// stored data of a device (records, version lines, compiler data, character
// set, device texts, expanded tree nodes, global-parameter marker) travel as
// one byte stream of such sections; text between sections is ignored.
//
// Tags count only where the writers put them: at the start of a line (the
// first byte of the stream or after CR or LF); a closing tag also counts on
// the line of its opening tag ("<X>ab</X>"). So a user text that happens to
// contain "</DB>" inside a record line cannot end a section early.
#pragma once

#include "platform/rtl/Classes.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace datastream {

// Result of scanning for the first section of a name: the content is
// bytes[start, end); complete when both tags were found. The line end after
// the opening tag (CR, or CR LF) and the one before the closing tag (LF, or
// CR LF) are not part of the content. `opened` tells a section whose closing
// tag is missing (the data were cut) from one that is not there at all.
struct SectionSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    bool opened = false;
    bool complete = false;
    std::size_t ContentSize() const { return end > start ? end - start : 0; }
};

SectionSpan ScanSection(std::string_view bytes, std::string_view openTag, std::string_view closeTag);

// The record lines of a section's content (bytes[span.start, span.end)), each
// without its line end; blank lines, comments (#) and the column line
// ("Handle,...") are passed over.
std::vector<std::string_view> RecordLines(std::string_view bytes, const SectionSpan& span);

// What the stream holds of the first section of a name.
enum class SectionState {
    Missing,  // no opening tag
    Cut,      // an opening tag without its closing tag
    Whole,    // both tags
};

SectionState StateOf(std::string_view bytes, const std::string& name);

inline std::string OpenTag(const std::string& name) { return "<" + name + ">"; }
inline std::string CloseTag(const std::string& name) { return "</" + name + ">"; }

// Copies the content of the first section `name` of the in-memory source to
// the destination at its position (not cleared, not rewound); the source's
// position is left at the content's start. True when the section is complete.
bool ParseData(rtl::TMemoryStream& source, rtl::TStream& destination, const std::string& name);

// Replaces the non-empty content of the first section `name` by the whole
// content stream; the tags and the line ends around the content stay. False
// (stream unchanged) when there is no such section, no closing tag or the
// content is empty.
bool ReplaceData(rtl::TMemoryStream& stream, const rtl::TMemoryStream& content, const std::string& name);

// Appends an empty section `name` (CR LF, opening tag, CR LF, closing tag,
// CR LF) at the end of the stream unless a complete one is present.
void AppendEmptySection(rtl::TMemoryStream& stream, const std::string& name);

// An empty section as the device's writer puts it into its data: the
// opening tag, an empty line and the closing tag, each line ended by CR LF.
std::string EmptySectionText(const std::string& name);

// Whether the two streams are byte for byte the same but for the value of
// the line "key=..." in the first section `name` (a line of the writer's
// version block). Without that line in both they must be the same whole.
bool SameButValue(std::string_view a, std::string_view b, const std::string& name, std::string_view key);

// At most 40 bytes of a line for a message, "..." after a longer one, control
// characters as "\xNN" (as FehlerText masks them) and bytes beyond ASCII as
// '?': a line of broken data may hold anything.
std::string LineExcerpt(std::string_view line);

}  // namespace datastream
