// The channel's frames and the delivery of requests to the bound events.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ets2cdi/CdiChannel.h"
#include "tests/host/LockFileObstacles.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/rtl/Classes.h"

namespace {

cdi::CdiMessage Message() {
    cdi::CdiMessage m;
    m.kind = QStringLiteral("request");
    m.ints << 0 << -2 << 2147483647;
    m.texts << QStringLiteral("create") << QStringLiteral("Gerät ä");
    m.data = QByteArray("\0\1\2", 3);
    m.ints2 << 1 << 0;
    return m;
}

TEST(CdiFrames, SurviveAnySplitAndRejectBrokenInput) {
    const QByteArray frame = cdi::EncodeFrame(Message()) + cdi::EncodeFrame(Message());
    cdi::FrameReader reader;
    int messages = 0;
    for (char byte : frame) {
        reader.Append(QByteArray(1, byte));
        while (auto m = reader.Next()) {
            ++messages;
            EXPECT_EQ(m->ints, Message().ints);
            EXPECT_EQ(m->texts, Message().texts);
            EXPECT_EQ(m->data, Message().data);
            EXPECT_EQ(m->ints2, Message().ints2);
        }
    }
    EXPECT_EQ(messages, 2);
    EXPECT_FALSE(reader.Broken());

    cdi::FrameReader huge;
    QByteArray length(4, '\0');
    qToLittleEndian<quint32>(cdi::kMaxFrameSize + 1, length.data());
    huge.Append(length);
    EXPECT_FALSE(huge.Next());
    EXPECT_TRUE(huge.Broken());

    cdi::FrameReader garbage;
    QByteArray bad(4, '\0');
    qToLittleEndian<quint32>(3, bad.data());
    garbage.Append(bad + QByteArray("\xff\xff\xff", 3));
    EXPECT_FALSE(garbage.Next());
    EXPECT_TRUE(garbage.Broken());
}

TEST(CdiFrames, ARequestCarriesItsProjectAndOtherMessagesKeepTheirBytes) {
    cdi::CdiMessage request = Message();
    request.project = QStringLiteral("/tmp/Büro/p.etsdb");
    cdi::FrameReader reader;
    reader.Append(cdi::EncodeFrame(request) + cdi::EncodeFrame(Message()));
    const auto first = reader.Next(), second = reader.Next();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->project, request.project);
    EXPECT_EQ(first->texts, Message().texts);
    EXPECT_TRUE(second->project.isEmpty()) << "a request without it (an older host's) still reads";
    EXPECT_EQ(second->ints2, Message().ints2);
    EXPECT_EQ(cdi::EncodeFrame(Message()).size() + 4 + 2 * request.project.size(),
              cdi::EncodeFrame(request).size());
}

// Temporary files of one test, removed with it.
struct TestFolder {
    TestFolder() : path(QStringLiteral("%1/dovra-test-channel-%2").arg(QDir::tempPath()).arg(::getpid())) {
        QDir(path).removeRecursively();
        QDir().mkpath(path);
    }
    ~TestFolder() { QDir(path).removeRecursively(); }
    std::string File(const char* name) const { return (path + QLatin1Char('/') + QLatin1String(name)).toStdString(); }
    QString path;
};

void Touch(const std::string& path) { QFile(QString::fromStdString(path)).open(QIODevice::WriteOnly); }

// A project file has one channel whatever name it goes by (a hard link, the
// place it was moved to); another file, a copy too, has its own. A name
// where no file stands is known by its path.
TEST(CdiFrames, ChannelNamesDifferPerProjectFileNotPerName) {
    const QString a = cdi::ChannelNameFor("/tmp/x/a.etsdb"), b = cdi::ChannelNameFor("/tmp/x/b.etsdb");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, cdi::ChannelNameFor("/tmp/x/../x/a.etsdb"));
    EXPECT_LT(a.size(), 60) << "short enough for a socket path";

    TestFolder dir;
    const std::string p = dir.File("p.etsdb"), link = dir.File("link.etsdb"), moved = dir.File("moved.etsdb"),
                      copy = dir.File("copy.etsdb");
    Touch(p);
    const QString channel = cdi::ChannelNameFor(p);
    ASSERT_EQ(::link(p.c_str(), link.c_str()), 0);
    EXPECT_EQ(cdi::ChannelNameFor(link), channel) << "a hard link";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(p), QString::fromStdString(copy)));
    EXPECT_NE(cdi::ChannelNameFor(copy), channel) << "a copy";
    ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0);
    EXPECT_EQ(cdi::ChannelNameFor(moved), channel) << "the file moved";
    Touch(p);
    EXPECT_NE(cdi::ChannelNameFor(p), channel) << "another file at the old place";
}

cdi::CdiMessage Request(const char* name, QList<qint64> ints, QStringList texts = {}, QByteArray data = {}) {
    cdi::CdiMessage m;
    m.kind = QStringLiteral("request");
    m.texts << QString::fromLatin1(name) << texts;
    m.ints = ints;
    m.data = data;
    m.ints2 << 1 << 0;
    return m;
}

TEST(CdiDelivery, EachRequestReachesItsEventWithItsArguments) {
    TEts2Cdi_Extended1 link(nullptr, "244_ID", false, "", "");
    EXPECT_FALSE(link.Listening());
    std::string seen;
    auto note = [&](std::string s) { seen = std::move(s); };
    link.OnCdiCreateDevice = [&](unsigned char& f, int& r, std::int32_t, std::int32_t code, std::int32_t id,
                                 const std::string& t) { note("create " + std::to_string(code) + " " + std::to_string(id) + " " + t); f = 1; r = 1; };
    link.OnCdiDeleteDevice = [&](unsigned char&, int&, std::int32_t, std::int32_t id) { note("delete " + std::to_string(id)); };
    link.OnCdiEditParameters = [&](unsigned char& f, int& r, std::int32_t, std::int32_t id) { note("edit " + std::to_string(id)); f = 0; r = 1; };
    link.OnWmUserSvStop = [&](unsigned char&, int&, std::int32_t) { note("stop"); };
    link.OnCdiDoDownload2 = [&](unsigned char&, int& r, tagCDI_DOWNLOAD_REQUEST q) {
        note("download " + std::to_string(q.Mode) + " " + std::to_string(q.OldPhysAddr) + " " +
             std::to_string(q.NewPhysAddr) + " " + std::to_string(q.DeviceId) + " " + std::to_string(q.WindowHandle) +
             " " + std::to_string(q.Programming.Data[0]));
        r = 1;
    };
    link.OnCdiLinkObjToSubGroup = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id, short nr,
                                      std::int32_t sub) { note("link " + std::to_string(id) + " " + std::to_string(nr) + " " + std::to_string(sub)); };
    link.OnCdiUnlinkObjFromSubGroup = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id, short nr,
                                          std::int32_t sub) { note("unlink " + std::to_string(id) + " " + std::to_string(nr) + " " + std::to_string(sub)); };
    link.OnCdiEditObject = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id) { note("edit-object " + std::to_string(id)); };
    link.OnCdiExportDevice = [&](unsigned char&, int& r, std::int32_t, std::int32_t, std::int32_t id, rtl::TStrings* files) {
        note("export " + std::to_string(id));
        files->Add("/a/1.bup");
        files->Add("/a/2.bup");
        r = 1;
    };
    link.OnCdiImportDevice = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id) { note("import " + std::to_string(id)); };
    link.OnCdiCopyDevice = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id, std::int32_t src, bool flag) {
        note("copy " + std::to_string(id) + " " + std::to_string(src) + " " + std::to_string(flag));
    };
    link.OnCdiDoReconstruct = [&](unsigned char&, int&, std::int32_t, std::int32_t, std::int32_t id, std::int32_t arg,
                                  std::int32_t mode, const char* file) {
        note("reconstruct " + std::to_string(id) + " " + std::to_string(arg) + " " + std::to_string(mode) + " " + file);
    };

    tagCDI_DOWNLOAD_REQUEST block{};
    block.Mode = 5;
    block.OldPhysAddr = 0x1101;
    block.NewPhysAddr = 0x1109;
    block.DeviceId = 7;
    block.WindowHandle = 33;
    block.Programming.Data[0] = 0xEE;
    const QByteArray download(reinterpret_cast<const char*>(&block), sizeof block);

    struct Case {
        cdi::CdiMessage request;
        std::string event;
        qint64 finished, result;
    };
    const Case cases[] = {
        {Request("create", {0, -2, 4}, {QStringLiteral("x")}), "create -2 4 x", 1, 1},
        {Request("delete", {0, 4}), "delete 4", 1, 0},
        {Request("edit", {0, 4}), "edit 4", 0, 1},
        {Request("stop", {0}), "stop", 1, 0},
        {Request("download", {}, {}, download), "download 5 4353 4361 7 33 238", 1, 1},
        {Request("link", {0, 0, 4, -3, 9}), "link 4 -3 9", 1, 0},
        {Request("unlink", {0, 0, 4, 12, 9}), "unlink 4 12 9", 1, 0},
        {Request("edit-object", {0, 0, 44}), "edit-object 44", 1, 0},
        {Request("export", {0, 0, 4}), "export 4", 1, 1},
        {Request("import", {0, 0, 4}), "import 4", 1, 0},
        {Request("copy", {0, 0, 5, 4, 1}), "copy 5 4 1", 1, 0},
        {Request("reconstruct", {0, 0, 4, 8, 2}, {QStringLiteral("/x y.txt")}), "reconstruct 4 8 2 /x y.txt", 1, 0},
    };
    for (const auto& c : cases) {
        seen.clear();
        cdi::CdiMessage answer;
        EXPECT_TRUE(link.DeliverRequest(c.request, answer)) << c.event;
        EXPECT_EQ(seen, c.event);
        EXPECT_EQ(answer.kind, QStringLiteral("answer"));
        EXPECT_EQ(answer.ints, (QList<qint64>{c.finished, c.result})) << c.event;
    }
    cdi::CdiMessage answer;
    link.DeliverRequest(Request("export", {0, 0, 4}), answer);
    EXPECT_EQ(answer.texts, (QStringList{QStringLiteral("/a/1.bup"), QStringLiteral("/a/2.bup")}));

    // Wrong requests reach no event and answer failure, finished.
    const cdi::CdiMessage wrong[] = {
        Request("edit", {0}), Request("link", {0, 0, 4}), Request("download", {}, {}, download.left(35)),
        Request("frobnicate", {0, 1}),
    };
    for (const auto& w : wrong) {
        seen.clear();
        EXPECT_FALSE(link.DeliverRequest(w, answer));
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(answer.ints, (QList<qint64>{1, 0}));
    }
    // An event that is not bound answers what the host passed.
    TEts2Cdi_Extended1 bare(nullptr, "244_ID", false, "", "");
    EXPECT_TRUE(bare.DeliverRequest(Request("edit", {0, 4}), answer));
    EXPECT_EQ(answer.ints, (QList<qint64>{1, 0}));
    EXPECT_FALSE(bare.ReturnToEts(1)) << "no host connected";
}

// A request names the project file as its host knows it: the plug-in serves
// any name of the file it was started on (a hard link, the place it was
// moved to) and from then on reads it there; a request naming another file,
// or a name where no file stands, is refused and reaches no event. A stop
// changes no file and ends the plug-in whatever file it names.
TEST(CdiDelivery, ARequestIsServedUnderAnyNameOfItsFileAndRefusedForAnother) {
    TestFolder dir;
    const std::string p = dir.File("p.etsdb"), link = dir.File("link.etsdb"), moved = dir.File("moved.etsdb"),
                      other = dir.File("other.etsdb");
    Touch(p);
    Touch(other);
    ASSERT_EQ(::link(p.c_str(), link.c_str()), 0);
    TEts2Cdi_Extended1 plugIn(nullptr, "244_ID", false, p, "");
    int served = 0;
    std::vector<std::string> foreign;
    plugIn.OnCdiDeleteDevice = [&](unsigned char& f, int& r, std::int32_t, std::int32_t) {
        ++served;
        f = 1;
        r = 1;
    };
    plugIn.OnWmUserSvStop = [&](unsigned char&, int&, std::int32_t) { ++served; };
    plugIn.OnForeignProject = [&](const std::string& name) { foreign.push_back(name); };
    auto named = [](const std::string& path, cdi::CdiMessage m = Request("delete", {0, 1})) {
        m.project = QString::fromStdString(path);
        return m;
    };
    const cdi::CdiMessage stop = Request("stop", {0});
    const struct {
        const char* what;
        std::function<void()> before;
        cdi::CdiMessage request;
        bool served;
        std::string servedAt;  // the project path afterwards
    } cases[] = {
        {"its own name", [] {}, named(p), true, p},
        {"no name (an older host)", [] {}, Request("delete", {0, 1}), true, p},
        {"a hard link", [] {}, named(link), true, link},
        {"another file", [] {}, named(other), false, link},
        {"moved", [&] { ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0); }, named(moved), true, moved},
        {"its old place, empty now", [] {}, named(p), false, moved},
        {"its old place, another file there now", [&] { Touch(p); }, named(p), false, moved},
        {"a stop naming another file", [] {}, named(other, stop), true, moved},
        {"a stop naming a place where no file stands", [] {}, named(dir.File("nowhere.etsdb"), stop), true, moved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        served = 0;
        foreign.clear();
        cdi::CdiMessage answer;
        plugIn.DeliverRequest(c.request, answer);
        // A stop answers the out-parameters as passed.
        const bool stops = c.request.texts.value(0) == QLatin1String("stop");
        EXPECT_EQ(answer.ints, (QList<qint64>{1, c.served && !stops ? 1 : 0}));
        EXPECT_EQ(served, c.served ? 1 : 0);
        EXPECT_EQ(foreign, c.served ? std::vector<std::string>{} : std::vector<std::string>{c.request.project.toStdString()});
        EXPECT_EQ(plugIn.ProjectPath(), c.servedAt);
    }
}

// The host names the channel after the project file it found; a plug-in
// started on a path where that file no longer stands (moved or renamed, or
// another file put in its place, while the plug-in started) would refuse
// every request under the file's new name: it never takes the channel.
TEST(CdiDelivery, APlugInWhoseFileLeftItsPathWhileItStartedNeverListens) {
    TestFolder dir;
    const std::string p = dir.File("p.etsdb"), moved = dir.File("moved.etsdb"), other = dir.File("other.etsdb");
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        bool gone;
    } cases[] = {
        {"the file still at its path", [] {}, false},
        {"moved away", [&] { ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0); }, true},
        {"another file put in its place",
         [&] {
             ASSERT_EQ(::rename(p.c_str(), moved.c_str()), 0);
             Touch(other);
             ASSERT_EQ(::rename(other.c_str(), p.c_str()), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::remove(p.c_str());
        Touch(p);
        const std::string channel = cdi::ChannelNameFor(p).toStdString();
        c.meanwhile();
        TEts2Cdi_Extended1 plugIn(nullptr, "244_ID", false, p, channel);
        EXPECT_EQ(plugIn.ProjectFileGone(), c.gone);
        EXPECT_EQ(plugIn.Listening(), !c.gone);
        EXPECT_FALSE(plugIn.ChannelUnusable());
        EXPECT_EQ(cdi::ChannelLock::HeldElsewhere(QString::fromStdString(channel), cdi::kServeLock), !c.gone)
            << "one that does not listen leaves the channel free for the next plug-in";
    }
}

// A host on its own connection: sends a request and waits for the answer
// while the plug-in's event loop turns in the same thread.
struct TestHost {
    QLocalSocket socket;
    cdi::FrameReader reader;
    QByteArray refused;  // why the last answer refused its request (empty: it did not)

    bool Connect(const std::string& channel) {
        socket.connectToServer(QString::fromStdString(channel));
        return socket.waitForConnected(2000);
    }
    void Send(const cdi::CdiMessage& request) {
        socket.write(cdi::EncodeFrame(request));
        socket.flush();
    }
    // The answer's (finished, result); empty when none came within 10 s.
    QList<qint64> Answer() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents();
            if (socket.bytesAvailable() > 0 || socket.waitForReadyRead(10)) reader.Append(socket.readAll());
            while (auto m = reader.Next())
                if (m->kind == QLatin1String("answer")) {
                    refused = m->data;
                    return m->ints;
                }
        }
        return {};
    }
    // True once the plug-in has closed the connection (up to 10 s).
    bool Closed() {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000) {
            QCoreApplication::processEvents();
            socket.waitForReadyRead(10);
            if (socket.state() == QLocalSocket::UnconnectedState) return true;
        }
        return false;
    }
};

TEST(CdiDelivery, ASecondHostIsRefusedAtOnceWhileARequestRunsOrAnEditIsOpen) {
    int argc = 1;
    char arg0[] = "test_cdichannel";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    const std::string channel = "dovra-test-refuse-" + std::to_string(QCoreApplication::applicationPid());
    TEts2Cdi_Extended1 link(nullptr, "244_ID", false, "", channel);
    ASSERT_TRUE(link.Listening());
    TestHost first, second;
    ASSERT_TRUE(first.Connect(channel));
    ASSERT_TRUE(second.Connect(channel));

    std::vector<std::string> events;
    QList<qint64> answerDuringRequest;
    link.OnCdiDeleteDevice = [&](unsigned char& f, int& r, std::int32_t, std::int32_t id) {
        events.push_back("delete " + std::to_string(id));
        if (id == 1) {
            // A handler whose dialog keeps the event loop turning: the other
            // host is answered before this request ends.
            second.Send(Request("delete", {0, 2}));
            answerDuringRequest = second.Answer();
        }
        f = 1;
        r = 1;
    };
    link.OnCdiEditParameters = [&](unsigned char& f, int& r, std::int32_t, std::int32_t id) {
        events.push_back("edit " + std::to_string(id));
        f = 0;
        r = 1;
    };

    first.Send(Request("delete", {0, 1}));
    EXPECT_EQ(first.Answer(), (QList<qint64>{1, 1}));
    EXPECT_EQ(answerDuringRequest, (QList<qint64>{1, 0}));
    EXPECT_EQ(second.refused, QByteArray(cdi::kRefusedBusy));
    EXPECT_TRUE(first.refused.isEmpty());

    // An open edit session refuses every request, also a second edit and the stop.
    first.Send(Request("edit", {0, 3}));
    EXPECT_EQ(first.Answer(), (QList<qint64>{0, 1}));
    EXPECT_TRUE(link.EditSessionOpen());
    for (const auto& r : {Request("delete", {0, 4}), Request("edit", {0, 3}), Request("stop", {0})}) {
        second.Send(r);
        EXPECT_EQ(second.Answer(), (QList<qint64>{1, 0})) << r.texts.value(0).toStdString();
        EXPECT_EQ(second.refused, QByteArray(cdi::kRefusedSession)) << r.texts.value(0).toStdString();
    }
    EXPECT_EQ(events, (std::vector<std::string>{"delete 1", "edit 3"}));

    // The session ends with the return, also when its host has gone meanwhile;
    // then the other host is served again.
    first.socket.abort();
    EXPECT_FALSE(link.ReturnToEts(1));
    EXPECT_FALSE(link.EditSessionOpen());
    second.Send(Request("delete", {0, 5}));
    EXPECT_EQ(second.Answer(), (QList<qint64>{1, 1}));
    EXPECT_EQ(events.back(), "delete 5");
}

// A plug-in that ends takes no request more: the request that runs is still
// answered, the host of one that waits sees its connection closed unanswered
// (its request never taken, so it may go to the next plug-in), and no new
// host can connect.
TEST(CdiDelivery, AnEndingPlugInAnswersTheRunningRequestAndTakesNoOther) {
    int argc = 1;
    char arg0[] = "test_cdichannel";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    const std::string channel = "dovra-test-ending-" + std::to_string(QCoreApplication::applicationPid());
    TEts2Cdi_Extended1 link(nullptr, "244_ID", false, "", channel);
    ASSERT_TRUE(link.Listening());
    TestHost first, second;
    ASSERT_TRUE(first.Connect(channel));
    ASSERT_TRUE(second.Connect(channel));
    std::vector<std::string> events;
    link.OnCdiDeleteDevice = [&](unsigned char& f, int& r, std::int32_t, std::int32_t id) {
        events.push_back("delete " + std::to_string(id));
        if (id == 1) {
            // Reaches the plug-in while it runs this request, which ends it.
            second.Send(Request("delete", {0, 2}));
            second.socket.waitForBytesWritten(1000);
            link.EndServing();
        }
        f = 1;
        r = 1;
    };
    first.Send(Request("delete", {0, 1}));
    EXPECT_EQ(first.Answer(), (QList<qint64>{1, 1}));
    EXPECT_TRUE(second.Closed());
    EXPECT_EQ(events, (std::vector<std::string>{"delete 1"}));
    EXPECT_FALSE(link.Listening());
    TestHost third;
    EXPECT_FALSE(third.Connect(channel));
}

// The lock files of one test run: named like channels, by this process's id.
QString TestChannel(const char* what) {
    return QStringLiteral("dovra-test-%1-%2").arg(QLatin1String(what)).arg(::getpid());
}

TEST(CdiChannelLock, ExcludesOnlyItsChannelAndKindAndGoesWithItsHolderHoweverItEnds) {
    using Result = cdi::ChannelLock::Result;
    const QString a = TestChannel("lock-a"), b = TestChannel("lock-b");
    cdi::ChannelLock held;
    ASSERT_EQ(held.Take(a, cdi::kStartLock, false), Result::Taken);
    const struct {
        QString channel;
        const char* kind;
        Result expected;
    } cases[] = {
        {a, cdi::kStartLock, Result::HeldElsewhere},  // a second open in this process too
        {a, cdi::kServeLock, Result::Taken},
        {b, cdi::kStartLock, Result::Taken},  // another project's (or checkout's) channel
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel.toStdString() + "." + c.kind);
        EXPECT_EQ(cdi::ChannelLock::HeldElsewhere(c.channel, c.kind), c.expected == Result::HeldElsewhere);
        cdi::ChannelLock other;
        EXPECT_EQ(other.Take(c.channel, c.kind, false), c.expected);
    }

    // A host that waits gets the lock when the holder lets go, and then holds
    // the file that is there for those who come later (the holder removed
    // the one it held).
    Result waited = Result::Failed;
    cdi::ChannelLock waiter;
    std::thread later([&] { waited = waiter.Take(a, cdi::kStartLock, true); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.Release();
    later.join();
    EXPECT_EQ(waited, Result::Taken);
    EXPECT_TRUE(cdi::ChannelLock::HeldElsewhere(a, cdi::kStartLock));
    cdi::ChannelLock third;
    EXPECT_EQ(third.Take(a, cdi::kStartLock, false), Result::HeldElsewhere);
    waiter.Release();
    EXPECT_FALSE(QFileInfo::exists(cdi::SocketPathFor(a) + QStringLiteral(".start"))) << "an orderly end removes it";

    // A killed holder leaves its file, but not its lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        cdi::ChannelLock mine;
        const char taken = mine.Take(b, cdi::kServeLock, false) == Result::Taken ? 1 : 0;
        if (::write(ready[1], &taken, 1) != 1) _exit(1);
        ::pause();
        _exit(0);
    }
    char taken = 0;
    ASSERT_EQ(::read(ready[0], &taken, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(taken, 1);
    EXPECT_TRUE(cdi::ChannelLock::HeldElsewhere(b, cdi::kServeLock));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(QFileInfo::exists(cdi::SocketPathFor(b) + QStringLiteral(".serve")));
    EXPECT_FALSE(cdi::ChannelLock::HeldElsewhere(b, cdi::kServeLock));
    cdi::ChannelLock after;
    EXPECT_EQ(after.Take(b, cdi::kServeLock, false), Result::Taken);
}

// Whatever stands at a lock file's name (a folder, a link, a file this user
// may not write: root writes past a read-only file's bits, but opens neither
// a folder nor a link for it), the lock is had in the user's folder, and it
// excludes as the one beside the socket does. Only where that cannot be had
// either is it refused, naming both files.
TEST(CdiChannelLock, WhateverStandsAtTheLockFilesNameOneHolderExcludesTheRest) {
    using Result = cdi::ChannelLock::Result;
    TestFolder dir;
    // The user's data folder is the test's own, and given back however the test ends.
    struct DataFolder {
        QByteArray before = qgetenv("XDG_DATA_HOME");
        bool set = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        ~DataFolder() {
            if (set)
                qputenv("XDG_DATA_HOME", before);
            else
                qunsetenv("XDG_DATA_HOME");
        }
    } restore;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path + QStringLiteral("/daten")));
    const std::vector<LockFileObstacle> cases = LockFileObstacles();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString channel = TestChannel("blocked") + QString::number(++n);
        for (const char* kind : {cdi::kStartLock, cdi::kServeLock}) {
            SCOPED_TRACE(kind);
            const QByteArray inTheWay = QFile::encodeName(cdi::ChannelLock::LockPath(channel, kind));
            ASSERT_TRUE(c.put(inTheWay));
            cdi::ChannelLock first, second;
            EXPECT_EQ(first.Take(channel, kind, false), Result::Taken);
            EXPECT_TRUE(cdi::ChannelLock::HeldElsewhere(channel, kind));
            EXPECT_EQ(second.Take(channel, kind, false), Result::HeldElsewhere);
            first.Release();
            EXPECT_FALSE(cdi::ChannelLock::HeldElsewhere(channel, kind));
            EXPECT_EQ(second.Take(channel, kind, true), Result::Taken);
            second.Release();
            // Nobody's file is touched.
            struct stat st {};
            EXPECT_EQ(::lstat(inTheWay.constData(), &st), 0);
            QFile::remove(QString::fromLocal8Bit(inTheWay));
            ::rmdir(inTheWay.constData());
        }
    }

    // The user's folder unusable too: refused, and both files named.
    const QString channel = TestChannel("blocked-everywhere");
    const QByteArray inTheWay = QFile::encodeName(cdi::ChannelLock::LockPath(channel, cdi::kServeLock));
    ASSERT_EQ(::mkdir(inTheWay.constData(), 0700), 0);
    Touch(dir.File("keine-daten"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path + QStringLiteral("/keine-daten")));
    cdi::ChannelLock none;
    EXPECT_EQ(none.Take(channel, cdi::kServeLock, false), Result::Failed);
    const cdi::ChannelObstacle obstacle = cdi::LockObstacle(channel, cdi::kServeLock);
    EXPECT_EQ(obstacle.path, inTheWay.toStdString());
    EXPECT_EQ(obstacle.otherPath.rfind((dir.path + QStringLiteral("/keine-daten/")).toStdString(), 0), 0u)
        << obstacle.otherPath;
    ::rmdir(inTheWay.constData());
}

// Listening on a channel replaces whatever socket file is there. A second
// plug-in on the channel of a live one must leave it alone (else the live one
// runs on out of every host's reach), while the socket file of a killed one
// is taken over.
TEST(CdiChannelLock, OnlyOnePlugInServesAChannelAndTheSocketOfAKilledOneIsTakenOver) {
    int argc = 1;
    char arg0[] = "test_cdichannel";
    char* argv[] = {arg0, nullptr};
    QCoreApplication app(argc, argv);
    const QString channel = TestChannel("owner");
    const std::string name = channel.toStdString();
    const QByteArray socketPath = cdi::SocketPathFor(channel).toLocal8Bit();

    // What a killed plug-in leaves: a bound socket file nobody listens on.
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(static_cast<std::size_t>(socketPath.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketPath.constData(), static_cast<std::size_t>(socketPath.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    auto first = std::make_unique<TEts2Cdi_Extended1>(nullptr, "244_ID", false, "", name);
    ASSERT_TRUE(first->Listening());
    EXPECT_FALSE(first->ChannelTakenByOther());
    first->OnCdiDeleteDevice = [](unsigned char& f, int& r, std::int32_t, std::int32_t) {
        f = 1;
        r = 1;
    };

    TEts2Cdi_Extended1 second(nullptr, "244_ID", false, "", name);
    EXPECT_FALSE(second.Listening());
    EXPECT_TRUE(second.ChannelTakenByOther());
    {
        TestHost host;
        ASSERT_TRUE(host.Connect(name));
        host.Send(Request("delete", {0, 1}));
        EXPECT_EQ(host.Answer(), (QList<qint64>{1, 1})) << "the first one still serves";
    }

    // Once the first has ended, nothing of it is left and the channel is free.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(socketPath)));
    EXPECT_FALSE(QFileInfo::exists(QString::fromLocal8Bit(socketPath) + QStringLiteral(".serve")));
    TEts2Cdi_Extended1 third(nullptr, "244_ID", false, "", name);
    EXPECT_TRUE(third.Listening());
}

}  // namespace
