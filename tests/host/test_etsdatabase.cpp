// The project database's kept statements: each SQL text is prepared once per
// connection, a statement handed out again starts afresh, two users of one
// text at the same time each get their own, and nothing stays open between
// uses. The project file alone holds what a connection committed once it has
// closed or checkpointed.
#include "HostFixture.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <vector>

namespace {

class EtsDatabaseTest : public HostFixture {};

TEST_F(EtsDatabaseTest, AStatementIsPreparedOnceAndStartsAfreshEachTime) {
    etsdb::Database db;
    ASSERT_TRUE(db.Open(path_));
    const char* const sql = "SELECT id FROM parameter WHERE (?1 IS NULL OR id > ?1) ORDER BY id";
    auto firstTwo = [&](bool bind) {
        etsdb::Statement st(db, sql);
        if (bind) st.Bind(1, 5);
        std::vector<std::int64_t> ids;
        while (ids.size() < 2 && st.Step()) ids.push_back(st.Int(0));
        return ids;  // left in the middle of its rows
    };
    const auto prepared = db.Stats().prepared;
    EXPECT_EQ(firstTwo(true), (std::vector<std::int64_t>{6, 7}));
    EXPECT_EQ(db.Stats().prepared, prepared + 1);
    // Again from the first row, and without the binding of the last use.
    EXPECT_EQ(firstTwo(false), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(firstTwo(true), (std::vector<std::int64_t>{6, 7}));
    EXPECT_EQ(db.Stats().prepared, prepared + 1);
}

TEST_F(EtsDatabaseTest, TwoUsersOfOneTextAtOnceEachGetTheirOwnStatement) {
    etsdb::Database db;
    ASSERT_TRUE(db.Open(path_));
    const char* const sql = "SELECT id FROM area ORDER BY id";
    etsdb::Statement outer(db, sql);
    ASSERT_TRUE(outer.Step());
    {
        etsdb::Statement inner(db, sql);
        ASSERT_TRUE(inner.Step());
        EXPECT_EQ(inner.Int(0), 1);
        EXPECT_FALSE(inner.Step());
    }
    EXPECT_EQ(outer.Int(0), 1);
    EXPECT_FALSE(outer.Step());
    EXPECT_FALSE(outer.Failed());
}

TEST_F(EtsDatabaseTest, AKeptStatementHoldsNoReadBetweenUses) {
    etsdb::Database reader, writer;
    ASSERT_TRUE(reader.Open(path_));
    ASSERT_TRUE(writer.Open(path_));
    const char* const sql = "SELECT name FROM project WHERE id = 1";
    auto name = [&] {
        etsdb::Statement st(reader, sql);
        return st.Step() ? st.Text(0) : std::string("<none>");
    };
    EXPECT_EQ(name(), "Demo-Projekt");
    {
        etsdb::Transaction tx(writer);
        etsdb::Statement st(writer, "UPDATE project SET name = 'Umbenannt' WHERE id = 1");
        ASSERT_TRUE(st.Run());
        ASSERT_TRUE(tx.Commit());
    }
    EXPECT_EQ(name(), "Umbenannt") << "the reader sees the write of the other connection";
    // The writer's kept BEGIN and COMMIT serve a second transaction, and a
    // rollback undoes.
    {
        etsdb::Transaction tx(writer);
        etsdb::Statement st(writer, "UPDATE project SET name = 'Verworfen' WHERE id = 1");
        ASSERT_TRUE(st.Run());
    }
    EXPECT_EQ(name(), "Umbenannt");
    // Closed and opened again, the connection prepares anew.
    reader.Close();
    ASSERT_TRUE(reader.Open(path_));
    EXPECT_EQ(name(), "Umbenannt");
    EXPECT_TRUE(etsdb::IntegrityCheck(reader));
}

// A user copies the project file alone, without its -wal and -shm files,
// while another connection (the resident plug-in, a waiting host) keeps it
// open: the copy holds what a connection committed once that connection has
// closed or checkpointed, and a connection that checkpointed goes on.
TEST_F(EtsDatabaseTest, TheFileAloneHoldsWhatAConnectionCommittedOnceItClosedOrCheckpointed) {
    const struct {
        const char* name;
        etsdb::Access other;  // the connection that stays open
        bool close;           // the writer closes; else it checkpoints and reads on
    } cases[] = {
        {"closed beside a reader", etsdb::Access::ReadOnly, true},
        {"closed beside a writer", etsdb::Access::ReadWrite, true},
        {"checkpointed beside a reader", etsdb::Access::ReadOnly, false},
    };
    const QString file = QString::fromStdString(path_);
    const std::string copy = Dir() + "/kopie.etsdb";
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string comment = "Fall " + std::to_string(++n);
        etsdb::Database other, writer;
        ASSERT_TRUE(other.Open(path_, etsdb::kDefaultBusyTimeoutMs, c.other));
        ASSERT_TRUE(other.QueryInt("SELECT count(*) FROM device"));
        ASSERT_TRUE(writer.Open(path_));
        {
            etsdb::Statement st(writer, "UPDATE device SET comment = ?1 WHERE id = 1");
            st.Bind(1, comment);
            ASSERT_TRUE(st.Run());
        }
        if (c.close)
            writer.Close();
        else
            EXPECT_TRUE(writer.Checkpoint());
        EXPECT_EQ(QFileInfo(file + "-wal").size(), 0);
        for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(QString::fromStdString(copy + suffix));
        ASSERT_TRUE(QFile::copy(file, QString::fromStdString(copy)));
        {
            etsdb::Database alone;
            ASSERT_TRUE(alone.Open(copy, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
            etsdb::Statement st(alone, "SELECT comment FROM device WHERE id = 1");
            ASSERT_TRUE(st.Step());
            EXPECT_EQ(st.Text(0), comment);
        }
        if (!c.close) {
            EXPECT_EQ(writer.QueryInt("SELECT count(*) FROM device"), 2);
        }
    }
}

// SQLite finds the log by the path: once a connection's file was moved away
// and another put at its path, the log there is the other file's. The
// connection folds none of it into its own file, neither when it checkpoints
// nor when it closes, and removes no log file; the other file's connection
// folds its own changes in.
TEST_F(EtsDatabaseTest, AConnectionNeverFoldsALogIntoAFileItsPathNoLongerNames) {
    const struct {
        const char* name;
        bool close;  // the first connection closes; else it checkpoints
    } cases[] = {{"closed", true}, {"checkpointed", false}};
    const QString file = QString::fromStdString(path_);
    const std::string moved = Dir() + "/weg.etsdb", other = Dir() + "/andere.etsdb";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(QString::fromStdString(moved));
        QFile::remove(QString::fromStdString(other));
        ASSERT_TRUE(QFile::copy(file, QString::fromStdString(other)));
        etsdb::Database first;
        ASSERT_TRUE(first.Open(path_));
        ASSERT_TRUE(first.QueryInt("SELECT count(*) FROM device"));
        ASSERT_TRUE(QFile::rename(file, QString::fromStdString(moved)));
        ASSERT_TRUE(QFile::rename(QString::fromStdString(other), file));
        QFile before(QString::fromStdString(moved));
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray movedBytes = before.readAll();
        before.close();
        {
            // The file now at the path, changed through the same log.
            etsdb::Database second;
            ASSERT_TRUE(second.Open(path_));
            etsdb::Statement st(second, "UPDATE device SET comment = 'andere' WHERE id = 1");
            ASSERT_TRUE(st.Run());
            if (c.close)
                first.Close();
            else
                EXPECT_FALSE(first.Checkpoint());
            EXPECT_GT(QFileInfo(file + "-wal").size(), 0) << "the other file's changes are still in its log";
        }
        QFile after(QString::fromStdString(moved));
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), movedBytes) << "the moved file took nothing of the other one's log";
        first.Close();
        etsdb::Database check;
        ASSERT_TRUE(check.Open(path_, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
        EXPECT_EQ(check.QueryInt("SELECT count(*) FROM device WHERE comment = 'andere'"), 1);
        check.Close();
        // Put back for the next case.
        QFile::remove(file);
        ASSERT_TRUE(QFile::rename(QString::fromStdString(moved), file));
    }
}

}  // namespace
namespace {

bool Exists(const std::string& path) { return QFileInfo::exists(QString::fromStdString(path)); }

// The comment of device 1 as the file alone holds it (a copy without a log).
std::string CommentInFileAlone(const std::string& file, const std::string& copy) {
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(QString::fromStdString(copy + suffix));
    if (!QFile::copy(QString::fromStdString(file), QString::fromStdString(copy))) return "(keine Datei)";
    etsdb::Database alone;
    if (!alone.Open(copy, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) return "(nicht lesbar)";
    etsdb::Statement st(alone, "SELECT comment FROM device WHERE id = 1");
    return st.Step() ? st.Text(0) : "(kein Gerät)";
}

bool SetComment(etsdb::Database& db, const std::string& comment) {
    etsdb::Transaction tx(db);
    etsdb::Statement st(db, "UPDATE device SET comment = ?1 WHERE id = 1");
    st.Bind(1, comment);
    return tx.Ok() && st.Run() && tx.Commit();
}

}  // namespace

// A file moved or renamed away (nothing left at its path) while changes of
// it are still in the log beside its old path: they are folded into the file
// where it stands now, through the files the connection holds open, and the
// log at the old path is empty and then gone; also when its whole folder
// was moved.
TEST_F(EtsDatabaseTest, ChangesInTheLogFollowAFileMovedAwayFromItsPath) {
    const struct {
        const char* name;
        bool folder;  // the folder is moved with the file; else the file is renamed
        bool close;   // the connection closes; else it checkpoints
    } cases[] = {{"renamed, closed", false, true},
                 {"renamed, checkpointed", false, false},
                 {"folder moved, closed", true, true}};
    const std::string pristine = Dir() + "/unberuehrt.etsdb";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path_), QString::fromStdString(pristine)));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Dir() + "/fall" + std::to_string(++n), file = folder + "/p.etsdb";
        const std::string movedFolder = folder + "-weg";
        const std::string moved = c.folder ? movedFolder + "/p.etsdb" : folder + "/q.etsdb";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), QString::fromStdString(file)));
        etsdb::Database db;
        ASSERT_TRUE(db.Open(file));
        ASSERT_TRUE(SetComment(db, "im Log"));
        ASSERT_TRUE(db.HoldsUnfoldedCommits());
        if (c.folder) {
            ASSERT_TRUE(QDir().rename(QString::fromStdString(folder), QString::fromStdString(movedFolder)));
        } else {
            ASSERT_TRUE(QFile::rename(QString::fromStdString(file), QString::fromStdString(moved)));
        }
        if (c.close) {
            db.Close();
        } else {
            EXPECT_TRUE(db.Checkpoint());
            EXPECT_FALSE(db.HoldsUnfoldedCommits());
        }
        EXPECT_EQ(CommentInFileAlone(moved, Dir() + "/kopie.etsdb"), "im Log");
        if (!c.close) {
            EXPECT_EQ(QFileInfo(QString::fromStdString(file + "-wal")).size(), 0);
            db.Close();
        }
        for (const char* suffix : {"", "-wal", "-shm"}) {
            EXPECT_FALSE(Exists(file + suffix)) << "nothing left at the old path: " << suffix;
        }
    }
}

// A fold into a file moved away is cut short when the process is killed
// within it: the file is then part old, part new, and only its log makes it
// whole. At the moment the fold begins the moved file has that log beside
// it: a copy of the file with its log taken then holds every change and is
// sound. Where a name beside the moved file is taken, nothing is folded: the
// moved file stays as it was, the log keeps its place at the old path (put
// back there, the file has every change), and the file of that name is left
// alone. The links a fold made go again with the connection.
TEST_F(EtsDatabaseTest, AFileMovedAwayHasItsLogBesideItWhenTheFoldBegins) {
    const struct {
        const char* name;
        bool otherFolder;   // moved into another folder; else renamed in its own
        bool close;         // the connection closes; else it checkpoints
        const char* taken;  // the name beside the moved file a file of the user's has, or null
    } cases[] = {{"renamed, checkpointed", false, false, nullptr},
                 {"moved into another folder, closed", true, true, nullptr},
                 {"renamed, the log's name taken, checkpointed", false, false, "-wal"},
                 {"moved into another folder, the shared memory's name taken, closed", true, true, "-shm"}};
    const std::string pristine = Dir() + "/unberuehrt.etsdb";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path_), QString::fromStdString(pristine)));
    const std::string before = CommentInFileAlone(pristine, Dir() + "/kopie.etsdb");
    ASSERT_NE(before, "im Log");
    const std::string copyFolder = Dir() + "/dritte";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(copyFolder)));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = Dir() + "/fall" + std::to_string(++n), file = folder + "/p.etsdb";
        const std::string moved = c.otherFolder ? folder + "-anderer/p.etsdb" : folder + "/q.etsdb";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "-anderer")));
        ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), QString::fromStdString(file)));
        const QByteArray users = "eine Datei des Benutzers";
        if (c.taken) {
            QFile f(QString::fromStdString(moved + c.taken));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(users);
        }
        etsdb::Database db;
        ASSERT_TRUE(db.Open(file));
        ASSERT_TRUE(SetComment(db, "im Log"));
        bool folded = false;
        std::string where, inCopy = "(nicht gefaltet)", copyReport;
        db.SetBeforeMovedFold([&](const std::string& now) {
            // What a process killed in the fold leaves, taken before it.
            folded = true;
            where = now;
            const std::string copy = copyFolder + "/p" + std::to_string(n) + ".etsdb";
            for (const char* suffix : {"", "-wal"}) {
                if (Exists(moved + suffix))
                    QFile::copy(QString::fromStdString(moved + suffix), QString::fromStdString(copy + suffix));
            }
            etsdb::Database opened;
            if (!opened.Open(copy, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) return;
            etsdb::Statement st(opened, "SELECT comment FROM device WHERE id = 1");
            inCopy = st.Step() ? st.Text(0) : "(kein Gerät)";
            etsdb::IntegrityCheck(opened, &copyReport);
        });
        ASSERT_TRUE(QFile::rename(QString::fromStdString(file), QString::fromStdString(moved)));
        if (c.close)
            db.Close();
        else
            EXPECT_EQ(db.Checkpoint(), !c.taken);
        if (!c.taken) {
            EXPECT_TRUE(folded);
            EXPECT_EQ(where, moved);
            EXPECT_EQ(inCopy, "im Log") << "the moved file with its log holds every change";
            EXPECT_EQ(copyReport, "ok");
            EXPECT_EQ(CommentInFileAlone(moved, Dir() + "/kopie.etsdb"), "im Log");
            db.Close();
            for (const std::string& f : {file, moved}) {
                for (const char* suffix : {"-wal", "-shm"})
                    EXPECT_FALSE(Exists(f + suffix)) << "nothing left of the log: " << f << suffix;
            }
            continue;
        }
        EXPECT_FALSE(folded);
        db.Close();
        EXPECT_EQ(CommentInFileAlone(moved, Dir() + "/kopie.etsdb"), before) << "the moved file took nothing";
        {
            etsdb::Database alone;
            ASSERT_TRUE(alone.Open(Dir() + "/kopie.etsdb", etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
            EXPECT_TRUE(etsdb::IntegrityCheck(alone));
        }
        QFile taken(QString::fromStdString(moved + c.taken));
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        EXPECT_EQ(taken.readAll(), users);
        const std::string other = std::string(c.taken) == "-wal" ? "-shm" : "-wal";
        EXPECT_FALSE(Exists(moved + other)) << "no link left beside the moved file";
        EXPECT_GT(QFileInfo(QString::fromStdString(file + "-wal")).size(), 0) << "the log stays at the old path";
        // Put back, the file finds its log again.
        ASSERT_TRUE(QFile::rename(QString::fromStdString(moved), QString::fromStdString(file)));
        etsdb::Database back;
        ASSERT_TRUE(back.Open(file));
        etsdb::Statement st(back, "SELECT comment FROM device WHERE id = 1");
        ASSERT_TRUE(st.Step());
        EXPECT_EQ(st.Text(0), "im Log");
    }
}

// The empty log and shared-memory file a connection leaves at a path where
// its file no longer stands go once no connection uses them: not while
// another connection (of this process or another one) still has them, and
// never when a file stands at the path again or a file of the user's took
// the log's name.
TEST_F(EtsDatabaseTest, TheEmptyLogLeftAtAnOldPathGoesOnceNothingUsesIt) {
    enum class Other { None, Connection, Process, ProjectAtPath, UsersLog };
    const struct {
        const char* name;
        Other other;
        bool pairGoes;  // once the other user has gone
    } cases[] = {{"alone", Other::None, true},
                 {"beside a connection of this process", Other::Connection, true},
                 {"beside a reader of another process", Other::Process, true},
                 {"another project put at the path", Other::ProjectAtPath, false},
                 {"a file of the user's at the log's name", Other::UsersLog, false}};
    const std::string pristine = Dir() + "/unberuehrt.etsdb";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(path_), QString::fromStdString(pristine)));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = Dir() + "/p" + std::to_string(++n) + ".etsdb", moved = file + ".weg";
        ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), QString::fromStdString(file)));
        etsdb::Database db, other;
        QProcess reader;
        ASSERT_TRUE(db.Open(file));
        db.SetFoldEachCommit(true);
        ASSERT_TRUE(SetComment(db, "vor dem Umbenennen"));
        if (c.other == Other::Connection) {
            ASSERT_TRUE(other.Open(file, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
            ASSERT_TRUE(other.QueryInt("SELECT count(*) FROM device"));
        }
        if (c.other == Other::Process) {
            // A reader that has the file open (its shared memory mapped)
            // until its standard input ends.
            reader.start(QStringLiteral("sqlite3"), {QString::fromStdString(file)});
            ASSERT_TRUE(reader.waitForStarted());
            reader.write("SELECT count(*) FROM device;\n");
            ASSERT_TRUE(reader.waitForReadyRead(10000));
            reader.readAll();
        }
        ASSERT_TRUE(QFile::rename(QString::fromStdString(file), QString::fromStdString(moved)));
        if (c.other == Other::ProjectAtPath) {
            ASSERT_TRUE(QFile::copy(QString::fromStdString(pristine), QString::fromStdString(file)));
        }
        if (c.other == Other::UsersLog) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(file + "-wal")));
            QFile users(QString::fromStdString(file + "-wal"));
            ASSERT_TRUE(users.open(QIODevice::WriteOnly));
            users.write("Notizen");
        }
        db.Close();
        EXPECT_EQ(CommentInFileAlone(moved, Dir() + "/kopie.etsdb"), "vor dem Umbenennen");
        if (c.other == Other::Connection || c.other == Other::Process) {
            EXPECT_TRUE(Exists(file + "-shm")) << "kept while another connection uses it";
            EXPECT_TRUE(Exists(file + "-wal"));
            other.Close();
            if (c.other == Other::Process) {
                reader.closeWriteChannel();
                ASSERT_TRUE(reader.waitForFinished(10000));
            }
            // Any later close of the process tries again.
            etsdb::Database later;
            ASSERT_TRUE(later.Open(path_, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
            later.Close();
        }
        EXPECT_EQ(Exists(file + "-wal"), !c.pairGoes);
        if (c.other == Other::UsersLog) {
            QFile users(QString::fromStdString(file + "-wal"));
            ASSERT_TRUE(users.open(QIODevice::ReadOnly));
            EXPECT_EQ(users.readAll(), QByteArray("Notizen")) << "the user's file is kept as it is";
        } else {
            EXPECT_EQ(Exists(file + "-shm"), !c.pairGoes);
        }
    }
}

// A connection that folds each commit never waits for a reader: beside a
// reader in the middle of its rows each commit folds what it can at once,
// the rest stays in the log (noted), and the first commit after the reader
// has gone folds it all.
TEST_F(EtsDatabaseTest, ACommitThatFoldsItsLogNeverWaitsForAReader) {
    etsdb::Database reader, writer;
    ASSERT_TRUE(reader.Open(path_, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly));
    ASSERT_TRUE(writer.Open(path_));
    writer.SetFoldEachCommit(true);
    const QString wal = QString::fromStdString(path_ + "-wal");
    {
        etsdb::Statement reading(reader, "SELECT id FROM parameter ORDER BY id");
        ASSERT_TRUE(reading.Step());
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(SetComment(writer, "Änderung " + std::to_string(i)));
        EXPECT_EQ(writer.Stats().busyWaits, 0u) << "no commit waited for the reader";
        EXPECT_TRUE(writer.HoldsUnfoldedCommits());
        EXPECT_GT(QFileInfo(wal).size(), 0);
    }
    ASSERT_TRUE(SetComment(writer, "danach"));
    EXPECT_FALSE(writer.HoldsUnfoldedCommits());
    EXPECT_EQ(QFileInfo(wal).size(), 0);
    EXPECT_EQ(CommentInFileAlone(path_, Dir() + "/kopie.etsdb"), "danach");
}

