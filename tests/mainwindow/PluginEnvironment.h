// The environment of a plug-in that a whole-program test (or benchmark) starts
// through etshost: headless, on the product data of the source tree, with
// every file the program reads or writes outside its own folder (UI script and
// log, common documents, settings stores, trace, the plug-in's output) in the
// caller's folder.
#pragma once

#include <QDir>
#include <QProcessEnvironment>
#include <QString>

inline QProcessEnvironment PluginEnvironment(const QDir& dir, const QString& productData)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    e.insert(QStringLiteral("DOVRA_PRODUCT_DATA"), productData);
    e.insert(QStringLiteral("DOVRA_UI_SCRIPT"), dir.filePath(QStringLiteral("script.txt")));
    e.insert(QStringLiteral("DOVRA_UI_LOG"), dir.filePath(QStringLiteral("ui.log")));
    e.insert(QStringLiteral("DOVRA_COMMON_DOCUMENTS"), dir.filePath(QStringLiteral("docs")));
    e.insert(QStringLiteral("DOVRA_CONFIG_DIR"), dir.filePath(QStringLiteral("cfg")));
    e.insert(QStringLiteral("DOVRA_MACHINE_REGISTRY"), dir.filePath(QStringLiteral("machine.ini")));
    e.insert(QStringLiteral("DOVRA_TRACE_FILE"), dir.filePath(QStringLiteral("trace.log")));
    e.insert(QStringLiteral("DOVRA_PLUGIN_OUTPUT"), dir.filePath(QStringLiteral("plugin.out")));
    return e;
}
