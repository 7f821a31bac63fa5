// The trace log: a small file logger. Tracing is off until InitLogFkt and off
// again after CloseLogFkt. The file is $DOVRA_TRACE_FILE when set, otherwise
// "dovra-trace.log" in the program's writable folder (win::WritableDir():
// beside the executable, or the user's data folder when that cannot be
// written; SetLogFktFile changes it).
#pragma once

#include <string>

namespace logfkt {

// Starts (or restarts) the log. `owner` only identifies the caller in the
// first line. Lines of a level below `priority` are not written; `enabled`
// false writes nothing; `withTime` prefixes every line with a time stamp.
void InitLogFkt(const void* owner, int priority, bool enabled, bool withTime, const std::string& text);
// One trace line: "Class::Method", level, module value, source file, line, extra text.
void LogFktStart(const std::string& function, int level, int module, const char* sourceFile, int line,
                 const std::string& extra = std::string());
void CloseLogFkt();

bool LogFktActive();
void SetLogFktFile(const std::string& path);
std::string LogFktFile();

}  // namespace logfkt

// The usual trace call at the start of a function.
#define DOVRA_TRACE(fn, level) ::logfkt::LogFktStart((fn), (level), 0, __FILE__, __LINE__)
