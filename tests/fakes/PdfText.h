// The text of a PDF file as pdftotext reads it (layout kept), for tests that
// check what a written report says.
#pragma once

#include <QProcess>
#include <QString>

#include <string>

inline std::string PdfText(const std::string& pdf)
{
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(pdf), "-"});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return "pdftotext failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().toStdString();
}
