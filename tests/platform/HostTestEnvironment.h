// The environment of etshost and the plug-ins it starts in a whole-program
// test: headless, with the common documents, settings, UI log and the
// plug-in's output in the test's folder, and every plug-in started noted in
// the test's pid file, so that the test ends exactly those.
#pragma once

#include "tests/platform/StartedPlugins.h"
#include "tests/platform/TempDir.h"

#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment HostTestEnvironment(const TempDir& dir, const StartedPlugins& plugins)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("DOVRA_COMMON_DOCUMENTS", QString::fromStdString(dir.Path()));
    env.insert("DOVRA_CONFIG_DIR", QString::fromStdString(dir.File("config")));
    env.insert("DOVRA_UI_LOG", QString::fromStdString(dir.File("ui.log")));
    env.insert("DOVRA_PLUGIN_OUTPUT", QString::fromStdString(dir.File("plugin.out")));
    env.insert("DOVRA_PLUGIN_PID_FILE", QString::fromStdString(plugins.PidFile()));
    return env;
}
