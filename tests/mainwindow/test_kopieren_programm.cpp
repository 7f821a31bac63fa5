// Copy and paste of a key in the whole program: etshost delivers the edit
// request to dovra, a UI script selects nodes and presses Ctrl+C and Ctrl+V
// in the tree as a user would; the UI log shows what was pasted and what was
// refused, and a second session opens the stored result without a message.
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

namespace {

bool CopyTree(const QString& from, const QString& to)
{
    QDir source(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& e : source.entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries)) {
        if (e.fileName() == "AutoSave" || e.fileName() == "BlobFile")
            continue;
        const QString target = to + "/" + e.fileName();
        if (e.isDir() ? !CopyTree(e.filePath(), target) : !QFile::copy(e.filePath(), target))
            return false;
    }
    return true;
}

std::string ReadFile(const std::string& path)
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

class KopierenProgramm : public ::testing::Test {
protected:
    TempDir dir;
    StartedPlugins plugins{dir.Path()};  // ends what a failed session left running
    std::string project;
    QString exe;

    void SetUp() override
    {
        const QString app = QString::fromStdString(dir.File("app"));
        ASSERT_TRUE(QDir().mkpath(app));
        exe = app + "/dovra";
        ASSERT_TRUE(QFile::copy(DOVRA_EXE, exe));
        QFile::setPermissions(exe, QFile::permissions(DOVRA_EXE));
        ASSERT_TRUE(CopyTree(QFileInfo(DOVRA_EXE).absolutePath() + "/Dovra", app + "/Dovra"));
        project = dir.File("demo.etsdb");
        ASSERT_EQ(Host({"new-demo"}).first, 0);
    }

    // Runs etshost; answers its exit code and standard output.
    std::pair<int, std::string> Host(const QStringList& args, const std::string& input = "",
                                     const std::string& script = "")
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("DOVRA_COMMON_DOCUMENTS", QString::fromStdString(dir.Path()));
        env.insert("DOVRA_CONFIG_DIR", QString::fromStdString(dir.File("config")));
        env.insert("DOVRA_UI_LOG", QString::fromStdString(dir.File("ui.log")));
        env.insert("DOVRA_PLUGIN_OUTPUT", QString::fromStdString(dir.File("plugin.out")));
        env.insert("DOVRA_PLUGIN_PID_FILE", QString::fromStdString(plugins.PidFile()));
        if (!script.empty()) {
            std::ofstream(dir.File("script.txt"), std::ios::binary) << script;
            env.insert("DOVRA_UI_SCRIPT", QString::fromStdString(dir.File("script.txt")));
        }
        p.setProcessEnvironment(env);
        QStringList all{"--project", QString::fromStdString(project), "--plugin", exe};
        all += args;
        p.start(DOVRA_ETSHOST, all);
        EXPECT_TRUE(p.waitForStarted());
        if (!input.empty())
            p.write(input.c_str());
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(120000)) << "etshost did not end";
        return {p.exitCode(), p.readAllStandardOutput().toStdString()};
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

// The lines of the UI log of one kind.
std::vector<std::string> LogLines(const std::string& log, const std::string& kind)
{
    std::vector<std::string> out;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        if (l.rfind(kind + "|", 0) == 0)
            out.push_back(l);
    return out;
}

TEST_F(KopierenProgramm, AKeyIsCopiedAndPastedWithTheKeysAndAnythingElseIsRefused)
{
    Edit("action Knoten Anzeige\n"
         "action Zustand\n"
         "action Tastatur Strg+C\n"           // no key: nothing is copied
         "action Knoten Taste 2\n"
         "action Tastatur Strg+V\n"           // so nothing is pasted, and nothing said
         "action Zustand\n"
         "action Knoten Taste 1\n"
         "action Zelle Funktion=Dimmen\n"
         "action Zelle Status-LED=über Statusobjekt\n"
         "action Tastatur Strg+C\n"
         "action Knoten Taste 3\n"
         "action Tastatur Strg+V\n"           // taken
         "action Zustand\n"
         "action Knoten Anzeige\n"
         "action Tastatur Strg+V\n"           // refused: no key
         "action Zustand\n"
         "action Tastatur Strg+Q+Z\n"         // no key combination
         "action ABeenden\n");
    const std::string log = ReadFile(dir.File("ui.log"));
    const std::vector<State> states = States();
    ASSERT_EQ(states.size(), 4u) << log;
    const std::vector<std::string> boxes = LogLines(log, "MessageBox");
    ASSERT_EQ(boxes.size(), 1u) << log;
    EXPECT_EQ(boxes[0], "MessageBox|Fehler|Einfügen abgebrochen|Error|OK|unscripted:OK");
    const std::vector<std::string> script = LogLines(log, "Script");
    ASSERT_EQ(script.size(), 1u) << log;
    EXPECT_NE(script[0].find("Tastatur Strg+Q+Z|keine Tastenkombination"), std::string::npos) << script[0];

    // Taste 2 kept its function: the display's copy put nothing there.
    EXPECT_EQ(states[1].Part("Parameter:"), (std::vector<std::string>{"Funktion=Schalten", "Status-LED=Aus"}));
    EXPECT_TRUE(states[1].Has("      Taste 2 [*]")) << log;
    // Taste 3 took key 1's function, status LED and their objects.
    EXPECT_EQ(states[2].Part("Parameter:"),
              (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=über Statusobjekt"}));
    EXPECT_TRUE(states[2].Has("          124: Status Taste 3 [Rückmeldung]")) << log;
    EXPECT_TRUE(states[2].Has("        9: Taste 3 [Dimmen]")) << log;
    // The refused paste changed nothing shown.
    EXPECT_EQ(states[3].Part("Parameter:"), states[0].Part("Parameter:"));
    std::vector<std::string> vorher = states[2].Part("Baum:"), nachher = states[3].Part("Baum:");
    for (auto* tree : {&vorher, &nachher})
        for (std::string& l : *tree)
            if (l.size() > 4 && l.compare(l.size() - 4, 4, " [*]") == 0)
                l.resize(l.size() - 4);
    EXPECT_EQ(nachher, vorher);

    // The device opens again with what was pasted, and says nothing.
    Edit("action Knoten Taste 3\n"
         "action Zustand\n"
         "action ABeenden\n");
    const std::string log2 = ReadFile(dir.File("ui.log"));
    const std::vector<State> again = States();
    ASSERT_EQ(again.size(), 1u) << log2;
    EXPECT_TRUE(LogLines(log2, "MessageBox").empty()) << log2;
    EXPECT_TRUE(LogLines(log2, "Script").empty()) << log2;
    EXPECT_EQ(again[0].Part("Parameter:"),
              (std::vector<std::string>{"Funktion=Dimmen", "Status-LED=über Statusobjekt"}));
}

}  // namespace
