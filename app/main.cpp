// The program entry: the data module, the main window and the first project
// window, then the message loop. The program is started by the host with the
// module name as its first argument and stays resident between requests.
#include "app/DaMo.h"
#include "app/FehlerText.h"
#include "app/TextCatalogue.h"
#include "mainwindow/DialogRunners.h"
#include "mainwindow/Main.h"
#include "platform/basicf/EibHandle.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/ui/BoxCollection.h"
#include "platform/ui/Modal.h"
#include "platform/ui/ModalQt.h"

#include <QApplication>

#include <csignal>
#include <cxxabi.h>
#include <exception>
#include <malloc.h>
#include <memory>
#include <string>
#include <typeinfo>

namespace {

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && out ? std::string(out.get()) : std::string(name);
}

// The application: an exception that leaves an event handler goes to the
// main window's last-chance handler, which shows it and ends the program;
// only a missing handle cancels just the operation.
class TApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const E_KeinHandle& e) {
            // An operation that needed a new object when every handle of the
            // device was taken: it is cancelled, the program goes on.
            logfkt::LogFktStart("TApplication::notify", 1024, 0, __FILE__, __LINE__, e.what());
            ui::MessageBox(LoadCatalogueText(TextKeinHandle), LoadCatalogueText(9048), ui::MB_OK | ui::MB_ICONWARNING);
        } catch (const std::exception& e) {
            Report(receiver, Demangle(typeid(e).name()), FehlerText(e));
        } catch (...) {
            Report(receiver, "unknown", "Unbekannter Fehler");
        }
        return false;
    }

private:
    static void Report(QObject* receiver, const std::string& type, const std::string& message)
    {
        const std::string sender = receiver ? receiver->metaObject()->className() : "";
        if (FormMainWindow)
            FormMainWindow->ApplicationEventsException(sender, type, message);
        else
            QCoreApplication::exit(0);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // Each request reloads a device's data, a few megabytes with thousands of
    // links, in buffers of that size: freed memory stays with the program (up
    // to 64 MB) instead of going back to the system and being faulted in
    // again page by page at the next request.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    TApplication app(argc, argv);
    int code = 0;
    std::unique_ptr<TDM> dm;
    std::unique_ptr<TFormMain> main;
    try {
        // 1.
        QApplication::setApplicationDisplayName(QString());
        QApplication::setQuitOnLastWindowClosed(false);
        ui::InstallQtModalBackend();
        ui::SetCollectedHeading(LoadCatalogueText(31883));
        // 2.
        dm = std::make_unique<TDM>();
        // The about box and the module list show the application's version.
        std::string version;
        TDM::GetSwVersion(version);
        QApplication::setApplicationVersion(QString::fromStdString(version));
        InstallDialogRunners(*dm);
        main = std::make_unique<TFormMain>();
        main->FormCreate();
        // A program that ends at once (another serves its project) opens no window.
        if (!main->Closing())
            main->CreateStartFormVerw();
        if (!main->Closing()) {
            // 3.
            code = app.exec();
        }
    } catch (const std::exception& e) {
        // 4.
        ui::MessageBox(StartupExceptionText(FehlerText(e)), "", ui::MB_OK | ui::MB_ICONERROR);
    }
    // A program whose X display went never gets here: Qt ends it through
    // exit() from inside the event loop. The project database closes itself
    // at exit then (etsdb::Database) and folds its log in, so the project
    // file alone holds the data, without its -wal and -shm files.
    main.reset();
    dm.reset();
    (void)code;
    return 0;
}
