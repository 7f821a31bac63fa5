// The project database's kept statements: each SQL text is prepared once per
// connection, a statement handed out again starts afresh, two users of one
// text at the same time each get their own, and nothing stays open between
// uses.
#include "HostFixture.h"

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

}  // namespace
