// The plug-ins that a whole-program test started through etshost, ended by
// their process ids when the test is done.
//
// etshost appends the id of every plug-in it starts to the file named by
// DOVRA_PLUGIN_PID_FILE, and the plug-in inherits that variable. The file lies
// in the folder named by DOVRA_TEST_PLUGIN_PIDS (CTest sets it per build
// folder; its cleanup fixture, tests/end_plugins.sh, ends what a crashed or
// timed-out test left behind), else in the test's own folder. A recorded id is
// ended only while that process still carries this very file name in its
// environment: an id the system has given to another process since is left
// alone, and nothing is ever ended by its name.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>
#include <unistd.h>

class StartedPlugins {
public:
    // testDir: the test's own temporary folder (unique per test); pidDir: the
    // folder of the pid file when not the one CTest names.
    explicit StartedPlugins(const std::string& testDir, const std::string& pidDir = {})
    {
        const char* shared = std::getenv("DOVRA_TEST_PLUGIN_PIDS");
        std::filesystem::path dir = !pidDir.empty()          ? std::filesystem::path(pidDir)
                                    : shared && *shared ? std::filesystem::path(shared)
                                                        : std::filesystem::path(testDir);
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        // Named by the test's own process id first: the cleanup script leaves
        // the files of a test that still runs to that test.
        file_ = (dir / (std::to_string(::getpid()) + "-" + std::filesystem::path(testDir).filename().string() +
                        ".pids"))
                    .string();
    }
    ~StartedPlugins()
    {
        EndAll();
        std::error_code ec;
        std::filesystem::remove(file_, ec);
    }
    StartedPlugins(const StartedPlugins&) = delete;
    StartedPlugins& operator=(const StartedPlugins&) = delete;

    const std::string& PidFile() const { return file_; }

    // Ends every recorded plug-in that still runs (asked first, forced after
    // five seconds); answers how many there were.
    int EndAll() const
    {
        int ended = 0;
        for (pid_t pid : Recorded()) {
            if (!Ours(pid))
                continue;
            ++ended;
            ::kill(pid, SIGTERM);
            for (int i = 0; i < 50 && Ours(pid); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (Ours(pid))
                ::kill(pid, SIGKILL);
        }
        return ended;
    }

    // The recorded plug-ins that still run.
    int Running() const { return static_cast<int>(RunningIds().size()); }

    // Their process ids, in the order they were started.
    std::vector<pid_t> RunningIds() const
    {
        std::vector<pid_t> out;
        for (pid_t pid : Recorded())
            if (Ours(pid))
                out.push_back(pid);
        return out;
    }

private:
    std::vector<pid_t> Recorded() const
    {
        std::vector<pid_t> out;
        std::ifstream in(file_);
        for (long pid = 0; in >> pid;)
            if (pid > 1)
                out.push_back(static_cast<pid_t>(pid));
        return out;
    }

    // True while pid is a live process started with this pid file. A zombie
    // has no environment left, so it counts as ended.
    bool Ours(pid_t pid) const
    {
        std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
        if (!in)
            return false;
        const std::string wanted = "DOVRA_PLUGIN_PID_FILE=" + file_;
        for (std::string entry; std::getline(in, entry, '\0');)
            if (entry == wanted)
                return true;
        return false;
    }

    std::string file_;
};
