// Whole-file reads and safe writes.
#pragma once

#include <string>

namespace win {

// Reads the file's bytes; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes);
// Writes the bytes to a temporary file beside `path`, flushes it and renames it
// over `path`; on any failure the old file is left as it was and false is
// returned.
bool WriteWholeFileAtomic(const std::string& path, const std::string& bytes);

}  // namespace win
