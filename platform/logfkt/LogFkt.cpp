/*
 * Writes trace lines to one append-mode file, shared by the whole process through the State in
 * S(). InitLogFkt closes any open file and opens a new one. LogFktStart writes only while that
 * file is open and the line's level reaches the priority. CloseLogFkt ends tracing, and each line
 * is flushed at once.
 */
#include "platform/logfkt/LogFkt.h"

#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace logfkt {
namespace {

struct State {
    std::FILE* file = nullptr;
    std::string path;
    int priority = 0;
    bool withTime = false;
};

State& S()
{
    static State s;
    return s;
}

std::string Stamp()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // Milliseconds within the current second, taken from the same time point as the seconds: 1234
    // ms since the epoch gives 234.
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d,%03d ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec, ms);
    return buf;
}

}  // namespace

std::string LogFktFile()
{
    State& s = S();
    if (!s.path.empty())
        return s.path;
    // A path from SetLogFktFile wins over the environment variable, which wins over the default;
    // an empty variable counts as unset.
    if (const char* env = std::getenv("DOVRA_TRACE_FILE"); env && *env)
        return env;
    return win::PathJoin(win::WritableDir(), "dovra-trace.log");
}

void SetLogFktFile(const std::string& path)
{
    S().path = path;
}

void InitLogFkt(const void* owner, int priority, bool enabled, bool withTime, const std::string& text)
{
    // A restart closes the old file first, so even a call with enabled false ends tracing.
    CloseLogFkt();
    if (!enabled)
        return;
    State& s = S();
    s.priority = priority;
    s.withTime = withTime;
    s.file = win::OpenLogForAppend(LogFktFile());
    if (!s.file)
        return;
    std::fprintf(s.file, "%s---- Trace gestartet (%p) %s\n", Stamp().c_str(), owner, text.c_str());
    std::fflush(s.file);
}

void LogFktStart(const std::string& function, int level, int module, const char* sourceFile, int line,
                 const std::string& extra)
{
    State& s = S();
    // With priority 3, level 2 is dropped and level 3 is written.
    if (!s.file || level < s.priority)
        return;
    std::fprintf(s.file, "%s%s\t%d\t%d\t%s:%d\t%s\n", s.withTime ? Stamp().c_str() : "", function.c_str(), level,
                 module, win::ExtractFileName(sourceFile ? sourceFile : "").c_str(), line, extra.c_str());
    std::fflush(s.file);
}

void CloseLogFkt()
{
    State& s = S();
    if (s.file) {
        std::fclose(s.file);
        s.file = nullptr;
    }
}

bool LogFktActive()
{
    return S().file != nullptr;
}

}  // namespace logfkt
