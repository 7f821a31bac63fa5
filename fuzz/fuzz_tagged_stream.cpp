// Fuzz target of the section scan of the data stream: any bytes, any tag
// name; the scan must end, stay inside the bytes, and reading, replacing and
// telling a cut section from a missing one must agree with it.
#include "devicedata/TaggedStream.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first line is the section name, the rest the stream.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t nl = input.find('\n');
    const std::string name = nl == std::string::npos ? std::string("DB") : input.substr(0, nl);
    const std::string bytes = nl == std::string::npos ? input : input.substr(nl + 1);

    const auto span = datastream::ScanSection(bytes, datastream::OpenTag(name), datastream::CloseTag(name));
    if (span.complete && (span.start > bytes.size() || span.end > bytes.size()))
        std::abort();
    // A cut section has its opening tag in the stream; a whole one is complete.
    const auto state = datastream::StateOf(bytes, name);
    if ((state == datastream::SectionState::Whole) != span.complete ||
        (state == datastream::SectionState::Missing) == span.opened ||
        (state == datastream::SectionState::Cut && bytes.find(datastream::OpenTag(name)) == std::string::npos))
        std::abort();

    rtl::TMemoryStream stream;
    stream.WriteString(bytes);
    rtl::TMemoryStream content;
    const bool complete = datastream::ParseData(stream, content, name);
    if (complete != span.complete || static_cast<std::size_t>(content.Size()) != span.ContentSize())
        std::abort();

    rtl::TMemoryStream replacement;
    replacement.WriteString("1,Ersatz,Ende\r\n");
    if (datastream::ReplaceData(stream, replacement, name)) {
        rtl::TMemoryStream again;
        if (!datastream::ParseData(stream, again, name) || again.Bytes().find("1,Ersatz,Ende") != 0)
            std::abort();
    }
    datastream::AppendEmptySection(stream, "GlobalParam");
    return 0;
}
