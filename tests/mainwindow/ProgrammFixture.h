// The fixture of the whole-program tests of the project window: each test
// runs its own copy of the program (with its folder Dovra/, so the settings
// file and the save copies beside the executable are its own) on its own
// project, drives it through etshost with a UI script and reads the UI log,
// the window states and the stored data.
#pragma once

#include "tests/platform/HostTestEnvironment.h"
#include "tests/platform/ProgramResources.h"
#include "tests/platform/StartedPlugins.h"
#include "tests/platform/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>


inline std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// One state line of the UI log: caption, state text (line ends restored),
// whether the window was the active one.
struct State {
    std::string caption;
    std::vector<std::string> lines;
    bool active = false;
    bool Has(const std::string& line) const
    {
        for (const auto& l : lines)
            if (l == line)
                return true;
        return false;
    }
    // The lines after a heading ("Liste:", "Parameter:", "Hilfe:") up to the next heading.
    std::vector<std::string> Part(const std::string& heading) const
    {
        std::vector<std::string> out;
        bool in = false;
        for (const auto& l : lines) {
            if (l == "Baum:" || l == "Liste:" || l == "Parameter:" || l == "Hilfe:") {
                in = l == heading;
                continue;
            }
            if (in)
                out.push_back(l);
        }
        return out;
    }
};

class ProgramTest : public ::testing::Test {
protected:
    TempDir dir;
    StartedPlugins plugins{dir.Path()};  // ends what a failed session left running
    std::string project;
    QString exe;
    // Further NAME=VALUE settings of etshost and the plug-in it starts.
    QStringList extraEnv;

    void SetUp() override
    {
        const QString app = QString::fromStdString(dir.File("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        exe = app + "/dovra";
        ASSERT_TRUE(QFile::copy(DOVRA_EXE, exe));
        QFile::setPermissions(exe, QFile::permissions(DOVRA_EXE));
        ASSERT_TRUE(CopyProgramResources(DOVRA_EXE, app + "/Dovra"));
        project = dir.File("demo.etsdb");
        ASSERT_EQ(Host({"new-demo"}).first, 0);
    }

    // Runs etshost; answers its exit code and standard output.
    std::pair<int, std::string> Host(const QStringList& args, const std::string& input = "",
                                     const std::string& script = "")
    {
        QProcess p;
        StartHost(p, project, args, script);
        if (!input.empty())
            p.write(input.c_str());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "etshost did not end";
        return {p.exitCode(), p.readAllStandardOutput().toStdString()};
    }
    // Starts etshost on a project file and returns at once; the script is
    // written to a file of the project's name.
    void StartHost(QProcess& p, const std::string& projectFile, const QStringList& args,
                   const std::string& script = "")
    {
        const std::string file = projectFile == project ? dir.File("script.txt") : projectFile + ".script.txt";
        p.setProcessEnvironment(HostEnv(script, file));
        QStringList all{"--project", QString::fromStdString(projectFile), "--plugin", exe};
        all += args;
        p.start(DOVRA_ETSHOST, all);
        EXPECT_TRUE(p.waitForStarted());
    }
    // The environment of etshost and the plug-in it starts, everything in
    // the test's folder; a script is written to `scriptFile` first.
    QProcessEnvironment HostEnv(const std::string& script, const std::string& scriptFile)
    {
        QProcessEnvironment env = HostTestEnvironment(dir, plugins);
        if (!script.empty()) {
            std::ofstream(scriptFile, std::ios::binary) << script;
            env.insert("DOVRA_UI_SCRIPT", QString::fromStdString(scriptFile));
        }
        for (const QString& setting : extraEnv)
            env.insert(setting.section('=', 0, 0), setting.section('=', 1));
        return env;
    }
    // The plug-in etshost started last (its id from the pid file; 0: none yet).
    long PluginPid()
    {
        std::istringstream in(ReadFile(plugins.PidFile()));
        long pid = 0;
        for (long p; in >> p;)
            pid = p;
        return pid;
    }
    // One edit session: the edit request, the script's actions, the end.
    std::string Edit(const std::string& script)
    {
        std::remove(dir.File("ui.log").c_str());
        const auto [code, out] = Host({"session"}, "edit 1\nstop\n", script);
        EXPECT_EQ(code, 0) << out;
        EXPECT_NE(out.find("return=1"), std::string::npos) << out << ReadFile(dir.File("plugin.out"));
        return out;
    }
    std::string Blob() { return Host({"blob", "1"}).second; }
    // The lines of the UI log of one kind, in order.
    std::vector<std::string> UiLogLines(const std::string& kind)
    {
        std::vector<std::string> out;
        std::istringstream log(ReadFile(dir.File("ui.log")));
        for (std::string line; std::getline(log, line);)
            if (line.rfind(kind + "|", 0) == 0)
                out.push_back(line);
        return out;
    }
    std::vector<State> States()
    {
        std::vector<State> out;
        std::istringstream log(ReadFile(dir.File("ui.log")));
        std::string line;
        while (std::getline(log, line)) {
            if (line.rfind("Projektierung|", 0) != 0)
                continue;
            // kind|caption|text|icon|buttons|answer, '|' in texts as "\|".
            std::vector<std::string> f;
            std::string cur;
            for (std::size_t i = 0; i < line.size(); ++i) {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    if (line[i + 1] == 'n')
                        cur += '\n';
                    else
                        cur += line[i + 1];
                    ++i;
                } else if (line[i] == '|') {
                    f.push_back(cur);
                    cur.clear();
                } else {
                    cur += line[i];
                }
            }
            f.push_back(cur);
            if (f.size() < 6)
                continue;
            State s;
            s.caption = f[1];
            std::istringstream text(f[2]);
            for (std::string l; std::getline(text, l);)
                s.lines.push_back(l);
            s.active = f[5] == "aktiv";
            out.push_back(s);
        }
        return out;
    }
    static std::vector<std::string> DbLines(const std::string& blob)
    {
        const auto b = blob.find("<DB>\r\n");
        const auto e = blob.find("</DB>");
        std::vector<std::string> out;
        if (b == std::string::npos || e == std::string::npos)
            return out;
        std::istringstream in(blob.substr(b + 6, e - b - 6));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};
