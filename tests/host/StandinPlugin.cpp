// A stand-in of the plug-in program for the tests of the host: binds the
// twelve requests, logs each one with its arguments to $DOVRA_STANDIN_LOG and
// answers with fixed results, using the link library as the program does
// (device reads, plug-in data, meter, return to the host).
//
// Started by etshost with the module name as its first argument. It ends on
// the stop request, or after $DOVRA_STANDIN_IDLE_MS (default 120000) without a
// request. A reconstruct request with mode 99 ends it at once (a plug-in that
// dies mid-request). $DOVRA_STANDIN_SQL_AT_START is run on the project before
// it listens: a change another host made while a request waited for its
// plug-in.
#include "platform/compiler/DeviceImage.h"
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ets2cdi/CdiChannel.h"
#include "platform/ets2cdi/Ets2Cdi.h"
#include "platform/ets2cdi/EtsDatabase.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/rtl/Classes.h"

namespace {

// Opened in append mode from $DOVRA_STANDIN_LOG; when it stays null, Log writes nothing.
FILE* g_log = nullptr;

void Log(const std::string& line) {
    if (!g_log) return;
    std::fprintf(g_log, "%s\n", line.c_str());
    // The flush after each line keeps the log complete even when the program leaves through
    // std::_Exit, which skips stdio flushing.
    std::fflush(g_log);
}

std::string S(long long v) { return std::to_string(v); }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Append mode lets several runs share one log.
    if (const char* path = std::getenv("DOVRA_STANDIN_LOG")) g_log = std::fopen(path, "a");
    if (argc < 2) {
        Log("start without module name");
        return 2;
    }
    const std::string module = argv[1];
    // Runs before the link is built, so the change is already in the project when the first
    // request arrives. The project path comes from the cdi::kEnvProject variable.
    if (const QByteArray sql = qgetenv("DOVRA_STANDIN_SQL_AT_START"); !sql.isEmpty()) {
        etsdb::Database db;
        const bool ran = db.Open(qgetenv(cdi::kEnvProject).toStdString()) && etsdb::Statement(db, sql.constData()).Run();
        Log(ran ? "sql at start" : "sql at start failed: " + db.LastError());
    }
    TEts2Cdi_Extended1 link(&app, module, false);
    // Exit code 3 when the channel cannot be listened on, 2 when no module name is given.
    if (!link.Listening()) {
        Log("channel not available");
        return 3;
    }
    Log("start module=" + module);

    // The timer is single-shot. Every request handler except stop calls touch(), which restarts
    // it, so the program quits only after a full interval with no request.
    QTimer idle;
    idle.setSingleShot(true);
    bool ok = false;
    const int idleMs = qEnvironmentVariableIntValue("DOVRA_STANDIN_IDLE_MS", &ok);
    // A missing, unparsable or non-positive value falls back to 120000 ms.
    idle.setInterval(ok && idleMs > 0 ? idleMs : 120000);
    QObject::connect(&idle, &QTimer::timeout, &app, [] {
        Log("idle end");
        QCoreApplication::quit();
    });
    idle.start();
    auto touch = [&] { idle.start(); };

    auto deviceName = [&](std::int32_t id) {
        DAL_DEVICE d{};
        d.Size = sizeof d;
        // The name is "?" when the device cannot be read.
        return link.DalGetDeviceData(DAL_BY_ID, id, -1, -1, -1, -1, &d) == DAL_OK ? std::string(d.Name)
                                                                                   : std::string("?");
    };

    // Code -2 succeeds without writing anything. Otherwise, for a device that can be read, it
    // writes "created:<id>", a zero byte and "end". For id 4 that is 8+1+1+3 = 13 bytes, and the
    // zero byte is counted by size().
    link.OnCdiCreateDevice = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t code,
                                 std::int32_t id, const std::string&) {
        touch();
        finished = 1;
        result = 0;
        Log("create code=" + S(code) + " id=" + S(id));
        if (code == -2) {
            result = 1;
            return;
        }
        DAL_DEVICE d{};
        d.Size = sizeof d;
        if (link.DalGetDeviceData(DAL_BY_ID, id, -1, -1, -1, -1, &d) != DAL_OK) return;
        const std::string data = "created:" + S(id) + std::string(1, '\0') + "end";
        result = link.BlobWrite(reinterpret_cast<const unsigned char*>(data.data()),
                                static_cast<unsigned long>(data.size()), id) ? 1 : 0;
    };
    link.OnCdiDeleteDevice = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t id) {
        touch();
        Log("delete id=" + S(id));
        result = 0;
        finished = 1;
    };
    // The answer is finished=0 and result 1, which leaves an edit open. The return is queued with
    // a zero timer, so it runs only after this handler has gone back to the event loop.
    link.OnCdiEditParameters = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t id) {
        touch();
        tagETSINFO info;
        const bool haveInfo = link.GetEtsInfo(info);
        Log("edit id=" + S(id) + " name=" + deviceName(id) + " version=" +
            (haveInfo ? S(info.VersionMS) + "." + S(info.VersionLS) : std::string("-")));
        result = 1;
        finished = 0;
        QTimer::singleShot(0, &app, [&] { Log(std::string("returned=") + (link.ReturnToEts(1) ? "ok" : "failed")); });
    };
    // Same pattern as the edit, but it returns 0. It logs device 0 when the object cannot be read.
    link.OnCdiEditObject = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t,
                               std::int32_t objectId) {
        touch();
        DAL_DEVICE_OBJECT o{};
        const int r = link.DalGetDeviceObjectData(DAL_BY_ID, objectId, -1, &o);
        Log("edit-object object=" + S(objectId) + " device=" + S(r == DAL_OK ? o.DeviceId : 0));
        result = 1;
        finished = 0;
        QTimer::singleShot(0, &app, [&] { Log(std::string("returned=") + (link.ReturnToEts(0) ? "ok" : "failed")); });
    };
    // The stop quits without touching the timer.
    link.OnWmUserSvStop = [&](unsigned char&, int&, std::int32_t) {
        Log("stop");
        QCoreApplication::quit();
    };
    link.OnCdiDoDownload2 = [&](unsigned char& finished, int& result, tagCDI_DOWNLOAD_REQUEST request) {
        touch();
        Log("download mode=" + S(request.Mode) + " old=" + S(request.OldPhysAddr) + " new=" + S(request.NewPhysAddr) +
            " id=" + S(request.DeviceId) + " window=" + S(request.WindowHandle));
        finished = 1;
        bool ok = true;
        // Mode bits: 1 without 4 programs the physical address, and 2 or 4 downloads the image.
        // Mode 5 skips the address and downloads (5&6 = 4). Mode 3 does both, and the download
        // runs only if the address step succeeded.
        if ((request.Mode & 1) && !(request.Mode & 4))
            ok = link.CoProgramPhysAddress(request.DeviceId, request.NewPhysAddr);
        if (ok && (request.Mode & 6)) {
            // The host takes only a whole device image: five bytes behind its header.
            dvim::TImageWriter image;
            dvim::BeginImage(image);
            for (unsigned char b : {0x51, 0x45, 0x4C, 0x00, 0x01})
                image.U8(b);
            dvim::FinishImage(image);
            ok = link.CoDownloadApplication(request.DeviceId, image.Data().data(),
                                            static_cast<unsigned long>(image.Size()));
        }
        result = ok ? 1 : 0;
    };
    // what is captured by value because the parameter ends when linkEvent returns, while the
    // handler lives on.
    auto linkEvent = [&](const char* what) {
        return [&, what](unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t id,
                         short objectNumber, std::int32_t sub) {
            touch();
            Log(std::string(what) + " id=" + S(id) + " object=" + S(objectNumber) + " sub=" + S(sub));
            result = 1;
            finished = 1;
        };
    };
    link.OnCdiLinkObjToSubGroup = linkEvent("link");
    link.OnCdiUnlinkObjFromSubGroup = linkEvent("unlink");
    // Result 0 unless the info and data reads and the save to <EtsPath>/<id>.bup all succeed. Only
    // then is the file listed for the host.
    link.OnCdiExportDevice = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t id,
                                 rtl::TStrings* files) {
        touch();
        Log("export id=" + S(id));
        finished = 1;
        result = 0;
        tagETSINFO info;
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (!link.GetEtsInfo(info) || !link.BlobRead(&data, &size, id)) return;
        rtl::TMemoryStream stream;
        stream.Write(data, static_cast<std::int64_t>(size));
        const std::string file = info.EtsPath + "/" + S(id) + ".bup";
        if (!stream.SaveToFile(file)) return;
        files->Add(file);
        result = 1;
    };
    // Steps through the positions until the abort flag shows. The text lines are cleared only
    // without an abort, the meter is always closed, and the return value is true when not aborted.
    auto meterRun = [&](const char* caption, unsigned steps, std::initializer_list<unsigned short> positions) {
        const HMETER meter = link.CoMeterDlgOpen(nullptr, steps);
        link.CoMeterSetCaption(meter, caption);
        TEtsProgressDialog dialog(&link, meter);
        dialog.EtsMeterSetText("Lade Ets Daten...");
        bool aborted = false;
        for (unsigned short p : positions) {
            dialog.EtsMeterSetPosition(p);
            if (dialog.EtsGetAbortFlag()) {
                aborted = true;
                break;
            }
        }
        if (!aborted) {
            dialog.EtsMeterSetText1("");
            dialog.EtsMeterSetText2("");
        }
        link.CoMeterDlgClose(meter);
        return !aborted;
    };
    link.OnCdiImportDevice = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t id) {
        touch();
        Log("import id=" + S(id));
        finished = 1;
        result = meterRun("Ets-Projekt-Import", 2, {2, 10, 15, 20, 80, 99}) ? 1 : 0;
        Log("import result=" + S(result));
    };
    // Result 0 when the source data cannot be read or the meter is aborted. Otherwise the source
    // bytes are written under id.
    link.OnCdiCopyDevice = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t id,
                               std::int32_t source, bool flag) {
        touch();
        Log("copy id=" + S(id) + " source=" + S(source) + " flag=" + S(flag));
        finished = 1;
        result = 0;
        unsigned char* data = nullptr;
        unsigned long size = 0;
        if (!link.BlobRead(&data, &size, source)) return;
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        if (!meterRun("Ets-Gerät kopieren", 13, {5, 9, 80, 99})) return;
        result = link.BlobWrite(reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<unsigned long>(bytes.size()), id) ? 1 : 0;
    };
    link.OnCdiDoReconstruct = [&](unsigned char& finished, int& result, std::int32_t, std::int32_t, std::int32_t id,
                                  std::int32_t argument, std::int32_t mode, const char* file) {
        touch();
        Log("reconstruct id=" + S(id) + " argument=" + S(argument) + " mode=" + S(mode) + " file=" + file);
        // Ends at once with code 9 and no answer or cleanup. The line logged just before is
        // already flushed.
        if (mode == 99) std::_Exit(9);
        finished = 1;
        // Only mode 2 answers success.
        result = mode == 2 ? 1 : 0;
    };

    // exec returns after a stop or the idle timeout, then "end" is logged and the log closed.
    const int rc = app.exec();
    Log("end");
    if (g_log) std::fclose(g_log);
    return rc;
}
