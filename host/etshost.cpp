// etshost: the stand-in of the engineering tool that hosts the plug-in.
//
//   etshost --project FILE [--plugin EXE] [--product-data FILE] COMMAND
//   etshost --help                   the usage on stdout, exit status 0
//     new-demo [--type N] [--keys K]   create a demo project (never overwrites) with a
//                                      project id of its own, as the host gives one
//     add-device [--type N] [--keys K] [--like ID] [--address A.L.D] [--name TEXT] [--comment TEXT]
//                                      add a device on the project's line and print its id;
//                                      --like takes type, name, parameter values
//                                      ("DeviceId" too) and object activity of device ID,
//                                      but neither its links nor its plug-in data;
//                                      --address puts it on that line with that device
//                                      number (area and line made when missing, an address
//                                      in use refused); --name and --comment replace the
//                                      name and comment (line breaks stored as CR LF)
//     devices                          one line per device: id, address, type number, name
//     blob ID                          the device's plug-in data, byte for byte, on stdout
//     set-version A B                  the host's version words ("H.L" or a number each)
//     group-addresses N                fill the project up to N group addresses (1 to 65535), from 0/0/1 on
//     request NAME ARGS...             deliver one request to the plug-in
//     session                          requests from stdin, one per line
//
// Requests (arguments after the two out-parameters, ids are ETS ids):
//   edit ID | edit-object DEVICEOBJECTID | create ID [CODE] | delete ID |
//   copy NEWID SOURCEID [FLAG] | export ID | import ID |
//   link ID OBJECTNUMBER SUBGROUPID | unlink ID OBJECTNUMBER SUBGROUPID |
//   download ID MODE [NEWADDR [OLDADDR]] | reconstruct ID ARG MODE FILE | stop
// The download's new address defaults to the device's address in the project,
// its old address to the address last programmed, else the project's one.
// Output: "result=R finished=F", for export "file=PATH" per file, and for an
// unfinished request "return=N" once the plug-in returns. The files of an
// export are copied into the host folder, where the host keeps them with its
// project and a later import finds them. The meter of the
// plug-in is printed on stderr ("meter ...").
//
// The plug-in program is started with the module name as its first argument
// when nobody listens on the project's channel; it stays resident. One host
// at a time starts it (the channel's start lock, see CdiChannel.h): a second
// host on the project waits until that plug-in listens and is served by it
// (or answered that it is busy); a plug-in that finds the channel held by
// another ends at once, and so does one that cannot listen: the host then
// says which folder or file is in the way (exit status 3), as does one whose
// project file was moved, renamed or replaced while it started (it is then
// asked for under the file's new name). Where no start
// lock can be had at all, none is started. Each request names the project
// file as given here (absolute), and the plug-in serves the file under that
// name. A stop when nobody listens starts none: it waits
// for a plug-in being started, else it is done at once, with a note on
// stderr and no answer line. A stop answers the out-parameters as passed;
// stderr says whether the plug-in ended or goes on (an edit session open,
// another request running). A plug-in that ends takes no request more: a
// request it never took (no "take" call, no answer) goes to the next
// plug-in. It is
// found by --plugin, else $DOVRA_PLUGIN_EXE, else "dovra" beside etshost, else
// ../app/dovra. Its output goes to $DOVRA_PLUGIN_OUTPUT when set, and its
// process id is appended as one line to $DOVRA_PLUGIN_PID_FILE when set (so
// that a test can end exactly the plug-ins it caused to start).
// $DOVRA_ETSHOST_METER_ABORT_AT=N makes the meter report "aborted" once a
// position of N or more was set.
//
// Exit status: 0 done, 1 failure, 2 wrong arguments (also a file name, or
// the current folder of a relative project name, that is not UTF-8), 3 the
// plug-in could not be started or ended during a request it had taken.
//
// A link or unlink request makes or removes the link in the project
// (appended after the object's links; an object's first link sends) when the
// plug-in takes it, before it runs; a request the plug-in refuses leaves the
// project as it was. A link the project does not take (no active object of
// that number, no such sub group, another object type), or the removal of a
// link the project could not hold, is refused before delivery: the
// reason on stderr, exit status 1, project and plug-in data unchanged (in a
// session that line is refused and the next one read). One the project no
// longer takes when the plug-in takes it is refused the same way, and the
// plug-in answers failure without running it.
//
// A request naming a device the project lacks (copy: either of its two; for
// edit-object, a device object) is refused as blob refuses it: the message
// on stderr, exit status 1, nothing delivered and the project untouched; in
// a session that line is refused and the next one read.
//
// Before a request is delivered (and after new-demo), the project file is
// given a host folder and a project id of its own when another project file
// still holds its folder or id (a copy): see host/ProjectRegister.h.
//
// A file that is not a project of this schema is refused before anything is
// written to it. A read-only project can be listed and read; set-version and
// every request but stop need a project this user may write.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "app/ChannelTexts.h"
#include "host/HostProject.h"
#include "host/ProductData.h"
#include "host/ProjectRegister.h"
#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/DalRecords.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileIo.h"
#include "platform/win/Paths.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFail = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPlugin = 3;

const char* const kUsage =
    "Aufruf: etshost --project DATEI [--plugin PROGRAMM] [--product-data DATEI] BEFEHL\n"
    "       etshost --help\n"
    "  new-demo [--type N] [--keys K]   (jedes neue Projekt bekommt eine eigene Projekt-Id)\n"
    "  add-device [--type N] [--keys K] [--like ID] [--address A.L.D] [--name TEXT] [--comment TEXT]\n"
    "  --keys K: 1 bis 10 (fünf Tastenpaare; ohne --keys die Zahl aus Bits 0-2 der Typnummer)\n"
    "  devices\n"
    "  blob ID\n"
    "  set-version A B\n"
    "  group-addresses N\n"
    "  request NAME ARGUMENTE...\n"
    "  session\n"
    "Anfragen: edit ID | edit-object OBJEKTID | create ID [CODE] | delete ID |\n"
    "  copy NEUEID QUELLID [FLAG] | export ID | import ID |\n"
    "  link ID OBJEKTNR UNTERGRUPPEN-ID | unlink ID OBJEKTNR UNTERGRUPPEN-ID |\n"
    "  download ID MODUS [NEUEADR [ALTEADR]] | reconstruct ID ARG MODUS DATEI | stop\n";

const char* const kNotWritable = "Projektdatei nicht beschreibbar: ";
const char* const kLostDuringRequest =
    "Die Projektdatei wurde während der Anfrage verschoben, umbenannt oder gelöscht; was die Anfrage schreiben "
    "sollte, hat sie nicht erreicht: ";
const char* const kNoPluginRunning = "Für dieses Projekt läuft kein Plug-in-Programm; es ist nichts zu beenden.";
const char* const kPluginEnded = "Das Plug-in-Programm wurde beendet.";
// A request that a plug-in never took because it ended goes to the next
// one; so many in a row that end first make the request fail.
constexpr int kMaxHandOvers = 10;

// The message for a project file that could not be opened.
std::string OpenFailure(const etsdb::Database& db, const std::string& path) {
    switch (db.LastOpenError()) {
    case etsdb::OpenError::Missing:
        return "Projektdatei nicht gefunden: " + path;
    case etsdb::OpenError::NotProject:
        return "keine Projektdatei: " + path;
    case etsdb::OpenError::OtherSchema:
        return "Projektdatei mit Schema-Version " + db.FoundSchemaVersion() + " (erwartet " +
               std::to_string(etsdb::kSchemaVersion) + "): " + path;
    default:
        return "Projektdatei nicht lesbar: " + path;
    }
}

// The message for a project file this host cannot write: a file gone from
// its path (moved, renamed or deleted meanwhile) is named as not found.
std::string NotWritable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return "Projektdatei nicht gefunden (verschoben, umbenannt oder gelöscht): " + path;
    return kNotWritable + path;
}

int Usage(const std::string& message) {
    if (!message.empty()) std::cerr << "etshost: " << message << "\n";
    std::cerr << kUsage;
    return kExitUsage;
}

// The length of the UTF-8 character at s[i]; 0 when the bytes there are
// none (a Latin-1 letter, a cut or overlong sequence, a surrogate).
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80) return 1;
    // The length by the first byte, and the range of the second that keeps
    // out overlong forms, surrogates and code points above U+10FFFF.
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    return n;
}

// A name as a user reads it in a message: bytes that are no UTF-8 as "\xNN".
std::string Readable(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (const std::size_t n = Utf8Length(s, i); n > 0) {
            out.append(s.substr(i, n));
            i += n;
            continue;
        }
        char hex[5];
        std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(s[i++]));
        out += hex;
    }
    return out;
}

// etshost passes a name on as UTF-8 text (the project's path to the
// plug-in, into the record and into the file as where it was served from):
// a name in another encoding, a Latin-1 "B\xFCro", would become another
// name, and a file of that name would be made or looked for. Such a name is
// refused as a wrong argument. `what` says where it was given.
int NotUtf8(const std::string& what, std::string_view name) {
    return Usage(what + ": der Name „" + Readable(name) +
                 "“ ist nicht in UTF-8 kodiert; etshost nimmt nur Namen in UTF-8 (die Datei oder den Ordner "
                 "umbenennen)");
}

bool ToInt32(const QString& text, std::int32_t& out, std::int64_t lo = INT32_MIN, std::int64_t hi = INT32_MAX) {
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok, 10);
    if (!ok || v < lo || v > hi) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

struct Options {
    std::string project;
    std::string plugin;
    std::string productData;
    QStringList rest;
    std::vector<std::string> restBytes;  // `rest` as the system gave it
};

bool RowExists(etsdb::Database& db, const char* sql, std::int32_t id) {
    etsdb::Statement st(db, sql);
    st.Bind(1, id);
    return st.Step();
}

// The refusal of a link or unlink the project does not take.
std::string LinkRefused(bool link, const std::string& why) {
    return std::string(link ? "Verbindung abgelehnt: " : "Trennung abgelehnt: ") + why +
           " (Projekt und Gerätedaten unverändert)";
}

// Builds the request message of a request line. Answers kExitOk, else
// kExitUsage for wrong arguments or kExitFail for a device (or device object)
// the project lacks, with the message.
int BuildRequest(const QStringList& words, etsdb::Database& db, cdi::CdiMessage& msg, std::string& error) {
    msg = cdi::CdiMessage{};
    msg.kind = QStringLiteral("request");
    if (words.isEmpty()) {
        error = "Anfrage fehlt";
        return kExitUsage;
    }
    const QString name = words[0];
    const QStringList a = words.mid(1);
    msg.texts << name;
    msg.ints2 << 1 << 0;  // out-parameters as passed: finished 1, result 0
    std::int32_t v[6] = {};
    auto ints = [&](int min, int max) {
        if (a.size() < min || a.size() > max) return false;
        for (int i = 0; i < a.size(); ++i)
            if (!ToInt32(a[i], v[i])) return false;
        return true;
    };
    auto bad = [&] {
        error = "falsche Argumente für " + name.toStdString();
        return kExitUsage;
    };
    // The engineering tool asks only about devices of its project (a device
    // it adds or copies to is in the project before it asks, one it deletes
    // is still there): a request naming another is refused here, before the
    // plug-in is started or the project touched, as blob refuses it.
    auto lacks = [&](std::int32_t id) {
        if (RowExists(db, "SELECT 1 FROM device WHERE id = ?1", id)) return false;
        error = "Gerät nicht gefunden: " + std::to_string(id);
        return true;
    };
    if (name == QLatin1String("edit") || name == QLatin1String("delete")) {
        if (!ints(1, 1)) return bad();
        if (lacks(v[0])) return kExitFail;
        msg.ints << 0 << v[0];
    } else if (name == QLatin1String("edit-object")) {
        if (!ints(1, 1)) return bad();
        // The number is a device object's id; the plug-in opens its device.
        if (!RowExists(db, "SELECT 1 FROM device_object o JOIN device d ON d.id = o.device_id WHERE o.id = ?1",
                       v[0])) {
            error = "Geräteobjekt nicht gefunden: " + std::to_string(v[0]);
            return kExitFail;
        }
        msg.ints << 0 << 0 << v[0];
    } else if (name == QLatin1String("export") || name == QLatin1String("import")) {
        if (!ints(1, 1)) return bad();
        if (lacks(v[0])) return kExitFail;
        msg.ints << 0 << 0 << v[0];
    } else if (name == QLatin1String("create")) {
        if (!ints(1, 2)) return bad();
        if (lacks(v[0])) return kExitFail;
        msg.ints << 0 << (a.size() > 1 ? v[1] : 0) << v[0];
        msg.texts << QString();
    } else if (name == QLatin1String("copy")) {
        if (!ints(2, 3)) return bad();
        if (lacks(v[0]) || lacks(v[1])) return kExitFail;
        msg.ints << 0 << 0 << v[0] << v[1] << (a.size() > 2 ? (v[2] != 0 ? 1 : 0) : 0);
    } else if (name == QLatin1String("link") || name == QLatin1String("unlink")) {
        if (!ints(3, 3) || v[1] < -32768 || v[1] > 32767) return bad();
        if (lacks(v[0])) return kExitFail;
        msg.ints << 0 << 0 << v[0] << v[1] << v[2];
    } else if (name == QLatin1String("stop")) {
        if (!a.isEmpty()) return bad();
        msg.ints << 0;
    } else if (name == QLatin1String("reconstruct")) {
        if (a.size() != 4 || !ToInt32(a[0], v[0]) || !ToInt32(a[1], v[1]) || !ToInt32(a[2], v[2])) return bad();
        if (lacks(v[0])) return kExitFail;
        msg.ints << 0 << 0 << v[0] << v[1] << v[2];
        msg.texts << a[3];
    } else if (name == QLatin1String("download")) {
        if (a.size() < 2 || a.size() > 4 || !ToInt32(a[0], v[0]) || !ToInt32(a[1], v[1], -32768, 32767)) return bad();
        std::uint16_t newAddr = 0, oldAddr = 0;
        bool haveNew = false, haveOld = false;
        if (a.size() > 2) {
            if (!host::ParsePhysAddr(a[2].toStdString(), newAddr)) return bad();
            haveNew = true;
        }
        if (a.size() > 3) {
            if (!host::ParsePhysAddr(a[3].toStdString(), oldAddr)) return bad();
            haveOld = true;
        }
        if (lacks(v[0])) return kExitFail;
        if (!haveNew || !haveOld) {
            etsdb::Statement st(db,
                                "SELECT a.number, l.number, d.device_number, d.programmed_address FROM device d "
                                "JOIN line l ON l.id = d.line_id JOIN area a ON a.id = l.area_id WHERE d.id = ?1");
            st.Bind(1, v[0]);
            if (st.Step()) {
                const auto project = static_cast<std::uint16_t>(((st.Int(0) & 15) << 12) | ((st.Int(1) & 15) << 8) |
                                                                (st.Int(2) & 255));
                if (!haveNew) newAddr = project;
                if (!haveOld) oldAddr = st.IsNull(3) ? project : static_cast<std::uint16_t>(st.Int(3));
            } else if (!haveOld) {
                oldAddr = newAddr;
            }
        }
        tagCDI_DOWNLOAD_REQUEST block{};
        block.Mode = static_cast<std::int16_t>(v[1]);
        block.OldPhysAddr = oldAddr;
        block.NewPhysAddr = newAddr;
        block.DeviceId = v[0];
        block.WindowHandle = 0;
        // The record is packed and the machine little-endian, as the block is.
        msg.data = QByteArray(reinterpret_cast<const char*>(&block), sizeof block);
    } else {
        error = "unbekannte Anfrage " + name.toStdString();
        return kExitUsage;
    }
    return kExitOk;
}

// BuildRequest with its refusal said; answers the exit status.
int ReadRequest(const QStringList& words, etsdb::Database& db, cdi::CdiMessage& msg) {
    std::string error;
    const int status = BuildRequest(words, db, msg, error);
    if (status == kExitUsage) return Usage(error);
    if (status != kExitOk) std::cerr << "etshost: " << error << std::endl;
    return status;
}

class Host {
public:
    Host(std::string project, std::string plugin, std::string module)
        : project_(std::move(project)), plugin_(std::move(plugin)), module_(std::move(module)) {
        channel_ = cdi::ChannelNameFor(project_);
        bool ok = false;
        const int abortAt = qEnvironmentVariableIntValue("DOVRA_ETSHOST_METER_ABORT_AT", &ok);
        abortAt_ = ok ? abortAt : -1;
    }
    // The host of the program listening on the channel of `before`, a file
    // that stood at the project's path before the one there now: it is only
    // asked to stop, and its answer is not printed (the stop answers once).
    Host(std::string project, const etsdb::FileIdentity& before)
        : project_(std::move(project)), channel_(cdi::ChannelNameFor(before)), before_(before) {
        printAnswer_ = false;
    }

    // Connects to a plug-in that listens on the channel now; waits for none.
    bool ConnectListening() { return TryConnect(300); }

    // Connects to the plug-in that serves the project now; starts none. A
    // plug-in that another host is starting is waited for, so that a stop
    // reaches it.
    bool ConnectRunning() {
        if (socket_.state() == QLocalSocket::ConnectedState) return true;
        reader_ = cdi::FrameReader{};
        if (TryConnect(300)) return true;
        cdi::ChannelLock starting;
        starting.Take(channel_, cdi::kStartLock, true);
        return TryConnect(300);
    }

    // Connects to the running plug-in or starts it; false with a message.
    bool Connect(std::string& error) {
        if (socket_.state() == QLocalSocket::ConnectedState) return true;
        reader_ = cdi::FrameReader{};
        if (TryConnect(300)) return true;
        // One host at a time starts the project's plug-in and waits until it
        // listens; a second host waits here and is then served by that one.
        // The system frees the lock of a host that is killed meanwhile.
        // Where no lock can be had at all (neither beside the socket nor in
        // the user's folder), no plug-in is started: two could serve the
        // project at once.
        cdi::ChannelLock starting;
        if (starting.Take(channel_, cdi::kStartLock, true) == cdi::ChannelLock::Result::Failed) {
            error = "Kein Plug-in-Programm gestartet: " +
                    ChannelObstacleText(cdi::LockObstacle(channel_, cdi::kStartLock));
            return false;
        }
        if (TryConnect(300)) return true;
        return StartPlugin(error);
    }

    // The request as sent: it names the project file as this host knows it,
    // so the plug-in serves that name of its file.
    cdi::CdiMessage Addressed(const cdi::CdiMessage& request) const {
        cdi::CdiMessage addressed = request;
        addressed.project = QFileInfo(QString::fromStdString(project_)).absoluteFilePath();
        return addressed;
    }

    // What Deliver answers for a request the plug-in never took: it closed
    // the channel (it ended) before it called "take" or answered.
    static constexpr int kNotTaken = -1;
    // What Deliver answers for the stop of a file that stood at the path
    // before, when the program on that file's channel serves another one.
    static constexpr int kServesAnother = -2;

    // Delivers one request and prints its answer; answers the exit status,
    // or kNotTaken. `take` runs once the plug-in has taken the request and
    // before it runs: the host readies its project for it then, so a request
    // refused or never taken leaves the project as it was. When `take`
    // fails (it says why) the plug-in answers failure, nothing is printed
    // and the request fails. `notMade` runs when the plug-in, having taken
    // the request, answers result 0: the host takes back what `take` did.
    int Deliver(const cdi::CdiMessage& plain, const std::function<bool()>& take = {},
                const std::function<void()>& notMade = {}) {
        cdi::CdiMessage request = plain;
        request.ints2 = {plain.ints2.value(0, 1), plain.ints2.value(1, 0), cdi::kAskTake};
        const bool isStop = request.texts.value(0) == QLatin1String("stop");
        // Only the program that still serves the file that stood at the
        // path before ends; what it serves is said once it has answered.
        if (isStop && before_) request.data = cdi::kStopForFileBefore;
        const auto sayBefore = [&] {
            if (before_)
                std::cerr << "etshost: Ein Plug-in-Programm bedient noch die Datei, die zuvor unter diesem Namen stand "
                             "(Gerät "
                          << before_->device << ", Inode " << before_->inode
                          << "); die Stopp-Anfrage geht auch an dieses Programm." << std::endl;
        };
        socket_.write(cdi::EncodeFrame(request));
        socket_.flush();
        bool answered = false, taken = false, takeFailed = false;
        for (;;) {
            auto message = Next();
            if (!message) {
                socket_.abort();
                if (isStop) {
                    // Taken or not, the plug-in has ended.
                    if (!answered) sayBefore();
                    if (!answered && printAnswer_) std::cout << "result=" << request.ints2.value(1) << " finished="
                                             << request.ints2.value(0) << std::endl;
                    std::cerr << "etshost: " << kPluginEnded << std::endl;
                    return kExitOk;
                }
                if (!taken && !answered) return kNotTaken;
                std::cerr << "etshost: Das Plug-in hat sich während der Anfrage beendet." << std::endl;
                return kExitPlugin;
            }
            if (message->kind == QLatin1String("answer")) {
                if (takeFailed) return kExitFail;
                if (isStop && before_ && message->data == cdi::kServesAnother) {
                    std::cerr << "etshost: Das Plug-in-Programm auf dem Kanal der Datei, die zuvor unter diesem Namen "
                                 "stand (Gerät "
                              << before_->device << ", Inode " << before_->inode << "), bedient jetzt "
                              << message->texts.value(0).toStdString()
                              << ", ein anderes Projekt; es läuft weiter." << std::endl;
                    return kServesAnother;
                }
                if (isStop) sayBefore();
                const auto finished = message->ints.value(0), result = message->ints.value(1);
                if (printAnswer_) std::cout << "result=" << result << " finished=" << finished << std::endl;
                for (const auto& f : message->texts) {
                    std::cout << "file=" << f.toStdString() << std::endl;
                    KeepExportFile(f);
                }
                answered = true;
                if (result == 0 && taken && notMade) notMade();
                if (message->data == cdi::kFileLost)
                    std::cerr << "etshost: " << kLostDuringRequest << project_ << std::endl;
                if (isStop) {
                    // The answer is the out-parameters as passed either way:
                    // what became of the plug-in is said here.
                    if (message->data == cdi::kRefusedSession) {
                        std::cerr << "etshost: Das Plug-in-Programm läuft weiter: eine Bearbeitungssitzung ist offen "
                                     "(sie endet nur in ihrem Fenster)."
                                  << std::endl;
                    } else if (message->data == cdi::kRefusedBusy) {
                        std::cerr << "etshost: Das Plug-in-Programm läuft weiter: es bearbeitet gerade eine andere "
                                     "Anfrage."
                                  << std::endl;
                    } else {
                        // The plug-in ends now; wait until it closed the channel.
                        socket_.waitForDisconnected(10000);
                        if (socket_.state() == QLocalSocket::ConnectedState)
                            std::cerr << "etshost: Das Plug-in-Programm hat die Anfrage angenommen, sich aber nach 10 s "
                                         "noch nicht beendet."
                                      << std::endl;
                        else
                            std::cerr << "etshost: " << kPluginEnded << std::endl;
                    }
                    return kExitOk;
                }
                if (finished != 0) return kExitOk;
            } else if (message->kind == QLatin1String("call")) {
                const QString what = message->texts.value(0);
                std::int64_t answer = 0;
                if (what == QLatin1String("take")) {
                    taken = true;
                    takeFailed = take && !take();
                    answer = takeFailed ? 0 : 1;
                } else {
                    answer = HandleCall(what, message->ints.value(0), message->texts.value(1));
                }
                cdi::CdiMessage reply;
                reply.kind = QStringLiteral("reply");
                reply.ints << answer;
                socket_.write(cdi::EncodeFrame(reply));
                socket_.flush();
                if (what == QLatin1String("return") && answered) return kExitOk;
            }
        }
    }

    // The folder where the files of exports are kept (empty: none). The
    // copies a killed host left there half-written go, and so does a
    // half-written Ets20.ini; every other file there is the user's, whatever
    // its name looks like.
    void SetHostFolder(const std::string& folder) {
        hostFolder_ = folder;
        if (folder.empty()) return;
        win::RemoveStaleTempFiles(folder, "-?[0-9]+\\.bup|Ets20\\.ini");
        // Hosts before named their copies "<id>.bup.neu<pid>".
        static const QRegularExpression oldCopy(QStringLiteral("^-?[0-9]+\\.bup\\.neu([0-9]{1,9})$"));
        const QDir dir(QString::fromStdString(folder));
        for (const QString& name : dir.entryList({QStringLiteral("*.bup.neu*")}, QDir::Files)) {
            const QRegularExpressionMatch m = oldCopy.match(name);
            if (m.hasMatch() && !win::ProcessRuns(m.captured(1).toLong())) QFile::remove(dir.filePath(name));
        }
    }

private:
    // Starts the plug-in program and waits until it listens; false with a
    // message.
    bool StartPlugin(std::string& error) {
        const std::string exe = FindPlugin();
        if (exe.empty()) {
            error = "Plug-in-Programm nicht gefunden (--plugin oder DOVRA_PLUGIN_EXE)";
            return false;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(cdi::kEnvProject), QFileInfo(QString::fromStdString(project_)).absoluteFilePath());
        env.insert(QString::fromLatin1(cdi::kEnvChannel), channel_);
        const QString out = env.value(QStringLiteral("DOVRA_PLUGIN_OUTPUT"));
        qint64 pid = 0;
        // A plug-in that is ending may still hold the channel, and ours then
        // ends at once; that one may be gone by the time ours is seen to have
        // ended. Asked before ours can look, so ours is started again then.
        bool waitingForOther = cdi::ChannelLock::HeldElsewhere(channel_, cdi::kServeLock);
        if (!Launch(exe, env, pid)) {
            error = "Plug-in-Programm nicht startbar: " + exe;
            return false;
        }
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            if (TryConnect(200)) return true;
            if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0) {
                // Ours ends at once when another plug-in holds the channel:
                // one a killed host started, or one that is ending. That one
                // is waited for; when it ends without serving, ours is
                // started again.
                if (cdi::ChannelLock::HeldElsewhere(channel_, cdi::kServeLock)) {
                    waitingForOther = true;
                    QThread::msleep(5);
                    continue;
                }
                if (waitingForOther) {
                    waitingForOther = false;
                    if (Launch(exe, env, pid)) continue;
                    error = "Plug-in-Programm nicht startbar: " + exe;
                    return false;
                }
                // So does one whose project file was moved, renamed or
                // replaced since this host opened it: it is asked for under
                // the file's new name.
                if (!cdi::IdentityOf(project_) || cdi::ChannelNameFor(project_) != channel_) {
                    const QString path = QFileInfo(QString::fromStdString(project_)).absoluteFilePath();
                    error = ProjectGoneAtStartText(path.toStdString()) +
                            " Die Anfrage unter dem neuen Namen der Datei wiederholen.";
                    return false;
                }
                // A plug-in that cannot listen ends at once: what is in its
                // way is said.
                if (const cdi::ChannelObstacle in = Obstacle(); in.kind != cdi::ChannelObstacle::Kind::None) {
                    error = ChannelUnusableText(in);
                    return false;
                }
                error = "Das Plug-in-Programm hat sich beim Start beendet";
                // Its own messages go nowhere; the usual cause, a machine
                // without a display, is said here.
                if (env.value(QStringLiteral("DISPLAY")).isEmpty() &&
                    env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() &&
                    env.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
                    error += ": kein Bildschirm gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt). Auf einem "
                             "virtuellen Bildschirm starten: xvfb-run -a etshost ...";
                else if (out.isEmpty())
                    error += " (seine Meldungen schreibt es mit DOVRA_PLUGIN_OUTPUT=DATEI in diese Datei)";
                return false;
            }
            // Asked often: the host waits for the starting program and adds no delay of its own.
            QThread::msleep(5);
        }
        error = "Das Plug-in-Programm meldet sich nicht";
        return false;
    }

    // What keeps a plug-in from listening on the channel, as the plug-in
    // finds it: the socket's place, else the serve lock.
    cdi::ChannelObstacle Obstacle() const {
        cdi::ChannelObstacle in = cdi::FindChannelObstacle(channel_);
        if (in.kind != cdi::ChannelObstacle::Kind::None) return in;
        cdi::ChannelLock probe;
        if (probe.Take(channel_, cdi::kServeLock, false) == cdi::ChannelLock::Result::Failed)
            return cdi::LockObstacle(channel_, cdi::kServeLock);
        return in;
    }

    // The program outlives this host: a descriptor the host inherited from
    // whoever started it (a shell's `exec 7>file`, the write end of a FIFO a
    // viewer reads) would stay open for the program's whole life, and the
    // viewer would never see the end of its input. So every descriptor beyond
    // standard input, output and error is marked to close at an exec before
    // the program is started; the host itself keeps them. Marked here, in
    // the host: the detached start of this Qt runs no code of ours in the
    // child. It is done again before each start, and the host runs no other
    // thread that could open a descriptor between the marking and the
    // start; what Qt opens for the start (the output file, the pipe that
    // reports a failed exec) it opens to close at the exec already, and a
    // failed exec is still reported through that pipe.
    static void KeepNoInheritedDescriptor() {
        if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
        const auto mark = [](int fd) {
            const int flags = ::fcntl(fd, F_GETFD);
            if (flags >= 0 && !(flags & FD_CLOEXEC)) ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
        };
        // A kernel without close_range: the descriptors the process lists,
        // else each one up to the limit.
        if (DIR* dir = ::opendir("/proc/self/fd")) {
            while (const dirent* entry = ::readdir(dir)) {
                const int fd = std::atoi(entry->d_name);
                if (fd > 2 && fd != ::dirfd(dir)) mark(fd);
            }
            ::closedir(dir);
            return;
        }
        struct rlimit limit {};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                ? limit.rlim_cur
                                : 1 << 20;
        for (rlim_t fd = 3; fd < last; ++fd) mark(static_cast<int>(fd));
    }

    // Starts the plug-in program detached, its process id noted.
    bool Launch(const std::string& exe, const QProcessEnvironment& env, qint64& pid) {
        QProcess process;
        process.setProgram(QString::fromStdString(exe));
        process.setArguments({QString::fromStdString(module_)});
        process.setProcessEnvironment(env);
        const QString out = env.value(QStringLiteral("DOVRA_PLUGIN_OUTPUT"));
        process.setStandardInputFile(QProcess::nullDevice());
        if (out.isEmpty()) {
            process.setStandardOutputFile(QProcess::nullDevice());
            process.setStandardErrorFile(QProcess::nullDevice());
        } else {
            process.setStandardOutputFile(out, QIODevice::Append);
            process.setStandardErrorFile(out, QIODevice::Append);
        }
        KeepNoInheritedDescriptor();
        pid = 0;
        if (!process.startDetached(&pid)) return false;
        RecordPid(env.value(QStringLiteral("DOVRA_PLUGIN_PID_FILE")), pid);
        return true;
    }

    // The host keeps an exported file with its project: a copy in the host
    // folder, written whole (a temporary name of this process, then renamed),
    // so a reader never meets a half-copied file.
    void KeepExportFile(const QString& file) {
        if (hostFolder_.empty()) return;
        const std::string target = hostFolder_ + "/" + QFileInfo(file).fileName().toStdString();
        std::string bytes;
        if (!QDir().mkpath(QString::fromStdString(hostFolder_)) || !win::ReadWholeFile(file.toStdString(), bytes) ||
            !win::WriteWholeFileAtomic(target, bytes))
            std::cerr << "etshost: Exportdatei nicht übernommen: " << file.toStdString() << std::endl;
    }

    static void RecordPid(const QString& file, qint64 pid) {
        if (file.isEmpty() || pid <= 0) return;
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append) || f.write(QByteArray::number(pid) + '\n') < 0)
            std::cerr << "etshost: Prozessnummer nicht notiert in " << file.toStdString() << std::endl;
    }

    bool TryConnect(int ms) {
        socket_.abort();
        socket_.connectToServer(channel_);
        return socket_.waitForConnected(ms);
    }

    std::string FindPlugin() const {
        QStringList candidates;
        if (!plugin_.empty()) return plugin_;
        const QString env = qEnvironmentVariable("DOVRA_PLUGIN_EXE");
        if (!env.isEmpty()) return env.toStdString();
        const QString dir = QString::fromStdString(win::ExeDir());
        candidates << dir + QStringLiteral("/dovra") << dir + QStringLiteral("/../app/dovra");
        for (const auto& c : candidates) {
            const QFileInfo info(c);
            if (info.isFile() && info.isExecutable()) return info.absoluteFilePath().toStdString();
        }
        return {};
    }

    // The next frame from the plug-in; nullopt when the channel closed.
    std::optional<cdi::CdiMessage> Next() {
        for (;;) {
            if (auto m = reader_.Next()) return m;
            if (reader_.Broken()) return std::nullopt;
            if (socket_.bytesAvailable() > 0) {
                reader_.Append(socket_.readAll());
                continue;
            }
            if (socket_.state() != QLocalSocket::ConnectedState) return std::nullopt;
            socket_.waitForReadyRead(200);
            reader_.Append(socket_.readAll());
        }
    }

    std::int64_t HandleCall(const QString& what, std::int64_t arg, const QString& text) {
        const std::string t = text.toStdString();
        if (what == QLatin1String("meter-open")) {
            aborted_ = false;
            std::cerr << "meter open steps=" << arg << std::endl;
            return ++meters_;
        }
        if (what == QLatin1String("meter-caption")) std::cerr << "meter caption=" << t << std::endl;
        else if (what == QLatin1String("meter-text")) std::cerr << "meter text=" << t << std::endl;
        else if (what == QLatin1String("meter-text1")) std::cerr << "meter text1=" << t << std::endl;
        else if (what == QLatin1String("meter-text2")) std::cerr << "meter text2=" << t << std::endl;
        else if (what == QLatin1String("meter-position")) {
            std::cerr << "meter position=" << arg << std::endl;
            if (abortAt_ >= 0 && arg >= abortAt_ && !aborted_) {
                aborted_ = true;
                std::cerr << "meter aborted" << std::endl;
            }
        } else if (what == QLatin1String("meter-abort")) {
            return aborted_ ? 1 : 0;
        } else if (what == QLatin1String("meter-close")) {
            std::cerr << "meter close" << std::endl;
        } else if (what == QLatin1String("return")) {
            std::cout << "return=" << arg << std::endl;
        } else {
            return 0;
        }
        return 1;
    }

    std::string project_, plugin_, module_;
    QString channel_;
    QLocalSocket socket_;
    cdi::FrameReader reader_;
    int abortAt_ = -1;
    bool aborted_ = false;
    std::int64_t meters_ = 0;
    std::string hostFolder_;
    bool printAnswer_ = true;
    // The file that stood at the project's path, for whose program alone a
    // stop through this host is meant.
    std::optional<etsdb::FileIdentity> before_;
};

// Says what a claim gave the project file that it did not hold before.
void SayWhatTheClaimGave(const std::string& project, const host::Claim& claim) {
    if (!claim.foundFolder.empty())
        std::cerr << "etshost: " << project << " wurde verschoben; sein Host-Ordner ist " << claim.foundFolder
                  << std::endl;
    // The original of a copy no longer where it stood may have been moved
    // or deleted: it keeps its own all the same.
    const auto gone = [&](const std::string& owner) {
        return claim.ownerGone && owner == claim.idOwner ? " (dort nicht mehr vorhanden: verschoben oder gelöscht)"
                                                         : "";
    };
    if (claim.newHostFolder)
        std::cerr << "etshost: Der Host-Ordner gehört zu " << claim.folderOwner << gone(claim.folderOwner) << "; "
                  << project << " hat nun einen eigenen: " << claim.hostFolder << std::endl;
    if (claim.newProjectId)
        std::cerr << "etshost: Die Projekt-Id gehört zu " << claim.idOwner << gone(claim.idOwner) << "; " << project
                  << " hat nun eine eigene: " << claim.projectId << std::endl;
    if (!claim.madeFolder.empty())
        std::cerr << "etshost: Der Host-Ordner von " << project << " fehlte und ist neu angelegt: " << claim.madeFolder
                  << std::endl;
}

// The host hands out no project twice: a project file whose host folder or
// id another project file still uses (a copy of it) gets its own before the
// plug-in sees it. False when the file could not be given them.
bool ClaimProject(const std::string& project, etsdb::Database& db) {
    const host::Claim claim = host::ClaimProject(host::DefaultRegisterPath(), project, db);
    for (const auto& note : claim.notes) std::cerr << "etshost: " << note << std::endl;
    if (!claim.ok) {
        std::cerr << "etshost: " << claim.error << std::endl;
        return false;
    }
    SayWhatTheClaimGave(project, claim);
    return true;
}

// The plug-in keeps files per host folder and project id: before it is
// asked anything, the project file is made to hold its own. A project this
// user may not write is left as it is (its requests are refused later).
bool ClaimForRequests(const std::string& project) {
    if (!etsdb::Writable(project)) return true;
    etsdb::Database rw;
    if (!rw.Open(project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite)) {
        std::cerr << "etshost: " << NotWritable(project) << std::endl;
        return false;
    }
    return ClaimProject(project, rw);
}

std::string ModuleName(etsdb::Database& db) {
    etsdb::Statement st(db, "SELECT module_name FROM host_info WHERE id = 1");
    return st.Step() ? st.Text(0) : std::string(host::kDefaultModuleName);
}

// Asks the programs that serve files which stood at the project's path before
// the one there now (as the record knows them) to stop; true when one was
// reached. A channel nobody listens on is passed over at once. The channel
// is the file's device and inode, which the file system hands to the next
// new file once the old one is gone: the program on it ends only when it
// still serves that file under this name, and one that serves a file that
// stands elsewhere now (a new project that got the inode, the old file
// moved away and asked for under its new name) goes on.
bool StopProgramsOfFilesBefore(const std::string& project, const cdi::CdiMessage& stop) {
    bool reached = false;
    const QString now = cdi::ChannelNameFor(project);
    for (const auto& file : host::FilesThatStoodAt(host::DefaultRegisterPath(), project)) {
        const QString channel = cdi::ChannelNameFor(file);
        if (channel == now || !QFileInfo::exists(cdi::SocketPathFor(channel))) continue;
        Host before(project, file);
        if (!before.ConnectListening()) continue;
        if (before.Deliver(before.Addressed(stop)) != Host::kServesAnother) reached = true;
    }
    return reached;
}

// Delivers the request `single`, read from the command line, or in a session
// the request of each line of standard input.
int RunRequests(const Options& o, etsdb::Database& db, const cdi::CdiMessage* single) {
    Host hostLink(o.project, o.plugin, ModuleName(db));
    hostLink.SetHostFolder(host::HostFolder(db, o.project));
    auto deliver = [&](const QStringList& words, const cdi::CdiMessage& request) {
        std::string error;
        if (words.value(0) != QLatin1String("stop") && !etsdb::Writable(o.project)) {
            std::cerr << "etshost: " << NotWritable(o.project) << std::endl;
            return kExitFail;
        }
        // As the engineering tool, the host tells the plug-in only of a link
        // its project holds: a link the project does not take (or the
        // removal of one it lacks) never reaches the device's data, where the
        // next load would drop it again. It is refused here, before a
        // plug-in is asked or started. Otherwise the host makes or removes
        // the link in its project first and then tells the plug-in, so that
        // the link is there when the plug-in reads the project again. The
        // change is made once the plug-in has taken the request: a plug-in
        // that refuses it (busy, an edit session open) or ends before it
        // takes it leaves the project as it was. A link the project no
        // longer takes by then (another host's request changed it meanwhile)
        // is refused there: the plug-in answers failure without running it.
        std::function<bool()> take;
        std::function<void()> notMade;
        // What `take` changed, and in which file.
        std::optional<host::LinkUndo> made;
        etsdb::FileIdentity madeIn;
        if (words.value(0) == QLatin1String("link") || words.value(0) == QLatin1String("unlink")) {
            const bool link = words.value(0) == QLatin1String("link");
            const host::LinkChange change =
                host::TakesLinkChange(db, link, request.ints.value(2), static_cast<int>(request.ints.value(3)),
                                      request.ints.value(4), error);
            if (change != host::LinkChange::Done && change != host::LinkChange::Unchanged) {
                std::cerr << "etshost: " << (change == host::LinkChange::Failed ? error : LinkRefused(link, error))
                          << std::endl;
                // The engineering tool has no group address 0, so no plug-in
                // is ever asked to link one: the request is answered here
                // with its out-parameters as passed (result 0), as a host
                // answers what it could not do.
                if (change == host::LinkChange::NoAddress)
                    std::cout << "result=" << request.ints2.value(1) << " finished=" << request.ints2.value(0)
                              << std::endl;
                return kExitFail;
            }
            take = [&o, &request, &made, &madeIn, link] {
                made.reset();
                host::LinkUndo undo;
                std::string message;
                etsdb::Database rw;
                if (!rw.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite)) {
                    std::cerr << "etshost: " << NotWritable(o.project) << std::endl;
                    return false;
                }
                const auto deviceId = request.ints.value(2), objectNumber = request.ints.value(3),
                           subGroupId = request.ints.value(4);
                const host::LinkChange change =
                    link ? host::LinkDeviceObject(rw, deviceId, static_cast<int>(objectNumber), subGroupId, message,
                                                  &undo)
                         : host::UnlinkDeviceObject(rw, deviceId, static_cast<int>(objectNumber), subGroupId, message,
                                                    &undo);
                if (change == host::LinkChange::Done) {
                    made = undo;
                    madeIn = {rw.Device(), rw.Inode()};
                    return true;
                }
                // A request repeated: the project is so already, and the
                // plug-in makes its data agree.
                if (change == host::LinkChange::Unchanged) {
                    std::cerr << "etshost: Projekt unverändert: " << message << std::endl;
                    return true;
                }
                std::cerr << "etshost: "
                          << (change == host::LinkChange::Failed ? message : LinkRefused(link, message)) << std::endl;
                return false;
            };
            // A link or unlink the plug-in answers as not made (it could not
            // record it in the device's data) is taken back in the project
            // too, so that project and data still agree on it. Only that
            // change: what the plug-in's load brought into line with its
            // data (named in its box) stays, so nothing here claims the
            // whole project is as before.
            // Only in the file the link was changed in: one moved away
            // meanwhile is not followed, and another at its path is not
            // touched.
            notMade = [&o, &made, &madeIn] {
                if (!made) return;
                std::string message;
                bool undone = false;
                etsdb::Database rw;
                if (!rw.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite))
                    message = NotWritable(o.project);
                else if (etsdb::FileIdentity{rw.Device(), rw.Inode()} != madeIn)
                    message = "an ihrem Pfad steht nicht mehr die Projektdatei der Anfrage: " + o.project;
                else
                    undone = host::UndoLinkChange(rw, *made, message);
                if (undone)
                    std::cerr << "etshost: Das Plug-in hat die Anfrage nicht ausgeführt; " << message << "." << std::endl;
                else
                    std::cerr << "etshost: Das Plug-in hat die Anfrage nicht ausgeführt; die Verbindung der Anfrage "
                                 "konnte im Projekt nicht zurückgenommen werden: "
                              << message << std::endl;
                made.reset();
            };
        }
        if (words.value(0) == QLatin1String("stop")) {
            // A program started on a file that stood at this path before (a
            // backup put back with mv is a new file at the old name) still
            // serves that file's channel: the stop ends it too.
            const bool endedBefore = StopProgramsOfFilesBefore(o.project, request);
            // A plug-in is never started only to be ended: with none running
            // the stop is done at once.
            if (!hostLink.ConnectRunning()) {
                if (endedBefore)
                    std::cout << "result=" << request.ints2.value(1) << " finished=" << request.ints2.value(0)
                              << std::endl;
                else
                    std::cerr << "etshost: " << kNoPluginRunning << std::endl;
                return kExitOk;
            }
        }
        // A plug-in that ends (after a download, its idle time, a stop)
        // takes no request more: one it never took goes to the next plug-in,
        // started when none serves the project.
        for (int handOvers = 0;; ++handOvers) {
            if (!hostLink.Connect(error)) {
                std::cerr << "etshost: " << error << std::endl;
                return kExitPlugin;
            }
            const int status = hostLink.Deliver(hostLink.Addressed(request), take, notMade);
            if (status != Host::kNotTaken) return status;
            if (handOvers == kMaxHandOvers) {
                std::cerr << "etshost: Das Plug-in-Programm hat sich " << kMaxHandOvers + 1
                          << "-mal beendet, ohne die Anfrage anzunehmen." << std::endl;
                return kExitPlugin;
            }
            std::cerr << "etshost: Das Plug-in-Programm endet, ohne die Anfrage angenommen zu haben; sie geht an "
                         "das nächste."
                      << std::endl;
        }
    };
    if (single) return deliver(o.rest.mid(1), *single);
    int status = kExitOk;
    std::string line;
    while (std::getline(std::cin, line)) {
        // A file argument (reconstruct) in another encoding would name
        // another file.
        if (!win::IsValidUtf8(line)) {
            std::cerr << "etshost: die Zeile ist nicht in UTF-8 kodiert und wird nicht ausgeführt: " << Readable(line)
                      << std::endl;
            status = kExitUsage;
            continue;
        }
        const QStringList words = QProcess::splitCommand(QString::fromStdString(line));
        if (words.isEmpty()) continue;
        cdi::CdiMessage request;
        int s = ReadRequest(words, db, request);
        if (s == kExitOk) s = deliver(words, request);
        if (s != kExitOk) status = s;
        if (s == kExitPlugin) break;
    }
    return status;
}

// The device model holds at most five key pairs, so no product has more than
// ten keys. The type number's bits 0 to 2 only name the product ("6fach") and
// cannot count ten: the keys a device has are its parameter 61.
constexpr std::int32_t kMaxKeys = 10;
bool KeysFitType(std::int32_t type, std::int32_t keys) {
    if (keys == -1 || keys <= kMaxKeys) return true;
    std::cerr << "etshost: Gerätetyp " << type << " hat höchstens " << kMaxKeys << " Tasten, nicht " << keys
              << std::endl;
    return false;
}

int Main(const Options& o) {
    const QString command = o.rest.value(0);
    if (command == QLatin1String("new-demo")) {
        host::DemoOptions demo;
        demo.projectId = host::NewProjectId();
        for (int i = 1; i < o.rest.size(); i += 2) {
            std::int32_t v = 0;
            if (i + 1 >= o.rest.size() || !ToInt32(o.rest[i + 1], v)) return Usage("falsche Argumente für new-demo");
            if (o.rest[i] == QLatin1String("--type")) demo.typeNumber = v;
            else if (o.rest[i] == QLatin1String("--keys")) demo.keys = v;
            else return Usage("falsche Argumente für new-demo");
        }
        if (!KeysFitType(demo.typeNumber, demo.keys)) return kExitFail;
        std::string productPath = o.productData;
        if (productPath.empty()) productPath = qEnvironmentVariable("DOVRA_PRODUCT_DATA").toStdString();
        if (productPath.empty()) productPath = win::PathJoin(win::ExeDir(), "productdata.txt");
        host::ProductData product;
        std::string error;
        if (!product.Load(productPath, error) || !host::CreateDemoProject(o.project, product, demo, error)) {
            std::cerr << "etshost: " << error << std::endl;
            return kExitFail;
        }
        etsdb::Database db;
        if (!db.Open(o.project) || !ClaimProject(o.project, db)) return kExitFail;
        return kExitOk;
    }
    if (command == QLatin1String("add-device")) {
        host::NewDevice nd;
        bool likeGiven = false;
        for (int i = 1; i < o.rest.size(); i += 2) {
            if (i + 1 >= o.rest.size()) return Usage("falsche Argumente für add-device");
            const QString& key = o.rest[i];
            const std::string text = o.rest[i + 1].toStdString();
            if (key == QLatin1String("--address")) {
                if (!host::ParseDeviceAddress(text, nd.area, nd.line, nd.device))
                    return Usage("add-device: ungültige physikalische Adresse " + text +
                                 " (Bereich.Linie.Gerät, 0-15.0-15.0-255)");
                nd.hasAddress = true;
                continue;
            }
            if (key == QLatin1String("--name")) {
                nd.hasName = true;
                nd.name = text;
                continue;
            }
            if (key == QLatin1String("--comment")) {
                nd.hasComment = true;
                nd.comment = text;
                continue;
            }
            std::int32_t v = 0;
            if (!ToInt32(o.rest[i + 1], v)) return Usage("falsche Argumente für add-device");
            if (key == QLatin1String("--type")) nd.typeNumber = v;
            else if (key == QLatin1String("--keys")) nd.keys = v;
            else if (key == QLatin1String("--like")) {
                likeGiven = true;
                nd.likeId = v;
            } else return Usage("falsche Argumente für add-device");
        }
        // No device has an id below 1; the host's message for any id it lacks.
        if (likeGiven && nd.likeId <= 0) {
            std::cerr << "etshost: Gerät nicht gefunden: " << nd.likeId << std::endl;
            return kExitFail;
        }
        if (nd.likeId == 0 && !KeysFitType(nd.typeNumber, nd.keys)) return kExitFail;
        etsdb::Database db;
        if (!db.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) {
            std::cerr << "etshost: " << OpenFailure(db, o.project) << std::endl;
            return kExitFail;
        }
        if (!etsdb::Writable(o.project) ||
            !db.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite)) {
            std::cerr << "etshost: " << NotWritable(o.project) << std::endl;
            return kExitFail;
        }
        std::string error;
        const std::int64_t id = host::AddProjectDevice(db, nd, error);
        if (id < 0) {
            std::cerr << "etshost: " << error << std::endl;
            return kExitFail;
        }
        std::cout << id << std::endl;
        return kExitOk;
    }
    const bool known = command == QLatin1String("devices") || command == QLatin1String("blob") ||
                       command == QLatin1String("set-version") || command == QLatin1String("request") ||
                       command == QLatin1String("session") || command == QLatin1String("group-addresses");
    if (!known) return Usage(command.isEmpty() ? "Befehl fehlt" : "unbekannter Befehl " + command.toStdString());
    if ((command == QLatin1String("devices") || command == QLatin1String("session")) && o.rest.size() != 1)
        return Usage("zu viele Argumente");
    if (command == QLatin1String("blob") && o.rest.size() != 2) return Usage("blob braucht eine Geräte-Id");
    if (command == QLatin1String("set-version") && o.rest.size() != 3) return Usage("set-version braucht zwei Wörter");
    if (command == QLatin1String("request") && o.rest.size() < 2) return Usage("Anfrage fehlt");
    // The file a reconstruct names goes to the plug-in as UTF-8 text.
    if (command == QLatin1String("request") && o.rest.value(1) == QLatin1String("reconstruct") &&
        o.restBytes.size() == 6 && !win::IsValidUtf8(o.restBytes[5]))
        return NotUtf8("reconstruct", o.restBytes[5]);
    std::int32_t groupCount = 0;
    if (command == QLatin1String("group-addresses") &&
        (o.rest.size() != 2 || !ToInt32(o.rest[1], groupCount, 1, host::kMaxGroupAddresses)))
        return Usage("group-addresses braucht eine Anzahl von 1 bis " + std::to_string(host::kMaxGroupAddresses));

    // Listing and reading need no write permission; the host's version words,
    // the group addresses and every request but stop change the project (the
    // plug-in writes its data and the device parameters).
    etsdb::Database db;
    if (!db.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadOnly)) {
        std::cerr << "etshost: " << OpenFailure(db, o.project) << std::endl;
        return kExitFail;
    }
    // A request that is refused changes nothing, so it is read before the
    // project file is claimed.
    cdi::CdiMessage request;
    if (command == QLatin1String("request")) {
        if (const int status = ReadRequest(o.rest.mid(1), db, request); status != kExitOk) return status;
    }
    // A stop asks nothing of the project.
    const bool stopOnly = command == QLatin1String("request") && o.rest.value(1) == QLatin1String("stop");
    if (((command == QLatin1String("request") && !stopOnly) || command == QLatin1String("session")) &&
        !ClaimForRequests(o.project))
        return kExitFail;
    if (command == QLatin1String("set-version") || command == QLatin1String("group-addresses")) {
        if (!etsdb::Writable(o.project) ||
            !db.Open(o.project, etsdb::kDefaultBusyTimeoutMs, etsdb::Access::ReadWrite)) {
            std::cerr << "etshost: " << NotWritable(o.project) << std::endl;
            return kExitFail;
        }
    }
    if (command == QLatin1String("devices")) {
        std::vector<host::DeviceRow> rows;
        if (!host::ListDevices(db, rows)) {
            std::cerr << "etshost: " << db.LastError() << std::endl;
            return kExitFail;
        }
        for (const auto& r : rows)
            std::cout << r.id << ' ' << r.address << ' ' << r.typeNumber << ' ' << r.name << '\n';
        return kExitOk;
    }
    if (command == QLatin1String("blob")) {
        std::int32_t id = 0;
        if (!ToInt32(o.rest[1], id)) return Usage("ungültige Geräte-Id");
        etsdb::Statement st(db, "SELECT blob FROM device WHERE id = ?1");
        st.Bind(1, id);
        if (!st.Step()) {
            std::cerr << "etshost: Gerät nicht gefunden: " << id << std::endl;
            return kExitFail;
        }
        const auto bytes = st.Blob(0);
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return kExitFail;
        return std::fflush(stdout) == 0 ? kExitOk : kExitFail;
    }
    if (command == QLatin1String("set-version")) {
        std::uint32_t ms = 0, ls = 0;
        if (!host::ParseVersionWord(o.rest[1].toStdString(), ms) || !host::ParseVersionWord(o.rest[2].toStdString(), ls))
            return Usage("ungültiges Versionswort");
        if (!host::SetVersionWords(db, ms, ls)) {
            std::cerr << "etshost: Version nicht gespeichert" << std::endl;
            return kExitFail;
        }
        return kExitOk;
    }
    if (command == QLatin1String("group-addresses")) {
        std::string error;
        if (!host::FillGroupAddresses(db, groupCount, error)) {
            std::cerr << "etshost: " << error << std::endl;
            return kExitFail;
        }
        return kExitOk;
    }
    return RunRequests(o, db, command == QLatin1String("session") ? nullptr : &request);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    Options o;
    // The arguments as the system gives them: a name is taken byte for byte
    // and checked before it becomes text.
    const std::vector<std::string> bytes(argv + 1, argv + argc);
    QStringList args;
    for (const std::string& b : bytes) args << QString::fromLocal8Bit(b);
    int i = 0;
    for (; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = bytes[++i];
            return true;
        };
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::cout << kUsage;
            return kExitOk;
        }
        if (a == QLatin1String("--project")) {
            if (!value(o.project)) return Usage("--project braucht eine Datei");
        } else if (a == QLatin1String("--plugin")) {
            if (!value(o.plugin)) return Usage("--plugin braucht ein Programm");
        } else if (a == QLatin1String("--product-data")) {
            if (!value(o.productData)) return Usage("--product-data braucht eine Datei");
        } else {
            break;
        }
    }
    o.rest = args.mid(i);
    o.restBytes.assign(bytes.begin() + i, bytes.end());
    if (o.project.empty()) return Usage("--project fehlt");
    for (const auto& [option, name] : {std::pair<const char*, const std::string&>{"--project", o.project},
                                       {"--plugin", o.plugin},
                                       {"--product-data", o.productData}})
        if (!win::IsValidUtf8(name)) return NotUtf8(option, name);
    // A relative name is made whole with the current folder, which must then
    // be UTF-8 too.
    for (const auto& [option, name] : {std::pair<const char*, const std::string&>{"--project", o.project},
                                       {"--plugin", o.plugin},
                                       {"--product-data", o.productData}}) {
        if (name.empty() || name.front() == '/') continue;
        std::string cwd(4096, '\0');
        while (!::getcwd(cwd.data(), cwd.size()) && errno == ERANGE) cwd.resize(cwd.size() * 2);
        cwd.resize(std::strlen(cwd.c_str()));
        if (!win::IsValidUtf8(cwd)) return NotUtf8(std::string("der aktuelle Ordner (") + option + " " + name + ")", cwd);
    }
    return Main(o);
}
