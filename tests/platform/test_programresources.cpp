// A copy of the program for a test takes what the build installs beside it,
// never what a run of the built program wrote there.
#include "tests/platform/ProgramResources.h"
#include "tests/platform/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

void Put(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(ProgramResources, ACopyTakesTheShippedFoldersAndNothingARunLeftBesideTheProgram)
{
    TempDir dir;
    const QString built = QString::fromStdString(dir.File("build/app"));
    const QString program = built + "/dovra";
    Put(program, "#!");
    // What the build installs.
    Put(built + "/Dovra/CharacterSet/Cs01252.mzs", "S0");
    Put(built + "/Dovra/Help/Dovra_Deu.rtf", "{\\rtf1}");
    Put(built + "/Dovra/PreviewImages/Small/SmallDisplay.bmp", "BM");
    // What the program and the README's examples write there.
    Put(built + "/Dovra/GlobalParameter/01_01_002_2.gps", "backup");
    Put(built + "/Dovra/AutoSave/p/1.bus", "copy");
    Put(built + "/Dovra/BlobFile/x.blob", "blob");
    Put(built + "/Dovra/CompilerFile/x.cmp", "cmp");
    Put(built + "/Dovra/GlobalParameterStatus.txt", "status");
    Put(built + "/dovra.ini", "[Options]\n");

    const QString copy = QString::fromStdString(dir.File("test/app/Dovra"));
    ASSERT_TRUE(CopyProgramResources(program, copy));

    QStringList found;
    QDir root(copy);
    for (const QFileInfo& fi : root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot))
        found << fi.fileName();
    EXPECT_EQ(found, (QStringList{"CharacterSet", "Help", "PreviewImages"}));
    EXPECT_TRUE(QFileInfo(copy + "/Help/Dovra_Deu.rtf").isFile());
    EXPECT_TRUE(QFileInfo(copy + "/PreviewImages/Small/SmallDisplay.bmp").isFile());
    EXPECT_FALSE(QFileInfo::exists(copy + "/../dovra.ini"));
}
