// The main window's commands of the action list. The tree and window
// commands work on the project windows; the reconstruction commands only
// trace. Commands whose work belongs to later parts of the program (preview,
// report, device data files, clipboard, time-switch editors, RS232 download,
// global parameters, link dialog) do nothing yet.
#include "mainwindow/Main.h"

#include "platform/basicf/MessageCodes.h"
#include "platform/logfkt/LogFkt.h"

#include <QMdiArea>

namespace {

void Trace(const char* function)
{
    logfkt::LogFktStart(function, 1024, 0, __FILE__, __LINE__);
}

}  // namespace

void TFormMain::TreeCollapseAll()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeCollapseAll();
}

void TFormMain::TreeExpandAll()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeExpandAll();
}

void TFormMain::TreeCollapse()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeCollapse();
}

void TFormMain::TreeExpand()
{
    if (FormVerwAktiv)
        FormVerwAktiv->TreeExpand();
}

void TFormMain::StartQuickHelp()
{
    if (FormVerwAktiv && !FormVerwAktiv->HasQuickHelp())
        FormVerwAktiv->StartQuickHelp();
}

void TFormMain::DeactivateActiveGridCell()
{
    for (IFormVerwMain* w : ListFormVerwMain)
        if (w)
            SendMessage(w->Handle(), WM_USER_CLOSECELLEDITOR, 0, 0);
}

void TFormMain::Cascade() { mdi_->cascadeSubWindows(); }
void TFormMain::TileVertical() { mdi_->tileSubWindows(); }
void TFormMain::TileHorizontal() { mdi_->tileSubWindows(); }
void TFormMain::ArrangeIcons() { mdi_->tileSubWindows(); }

void TFormMain::ReconstructDevice() { Trace("TFormMain::ReconstructDevice"); }

int TFormMain::ReadDeviceImage(bool, const std::string&)
{
    Trace("TFormMain::ReadDeviceImage");
    return 0;
}

int TFormMain::ReconstructDeviceImage(bool, const std::string&, bool)
{
    Trace("TFormMain::ReconstructDeviceImage");
    return 0;
}

void TFormMain::RecoDataPrintToFile() { Trace("TFormMain::RecoDataPrintToFile"); }

// ---- Entries of later parts ----
void TFormMain::OpenPreview(bool) { Trace("TFormMain::OpenPreview"); }
void TFormMain::Kopieren() { Trace("TFormMain::Kopieren"); }
void TFormMain::Einfuegen() { Trace("TFormMain::Einfuegen"); }
void TFormMain::SeitenVorschau() { Trace("TFormMain::SeitenVorschau"); }
void TFormMain::Drucken() { Trace("TFormMain::Drucken"); }
void TFormMain::DruckeInDatei() { Trace("TFormMain::DruckeInDatei"); }
void TFormMain::Import() { Trace("TFormMain::Import"); }
void TFormMain::Export() { Trace("TFormMain::Export"); }
void TFormMain::RestoreSaveCopy() { Trace("TFormMain::RestoreSaveCopy"); }
void TFormMain::CreateDlgLinkToGrpAddr() { Trace("TFormMain::CreateDlgLinkToGrpAddr"); }
void TFormMain::ShowDlgRaumtempSchaltuhr() { Trace("TFormMain::ShowDlgRaumtempSchaltuhr"); }
void TFormMain::ShowDlgSchaltuhr() { Trace("TFormMain::ShowDlgSchaltuhr"); }
bool TFormMain::NeedDlgRaumtempSchaltuhr() { return false; }
bool TFormMain::NeedDlgSchaltuhr() { return false; }
void TFormMain::OpenCharTab() { Trace("TFormMain::OpenCharTab"); }
void TFormMain::JumpToObject() { Trace("TFormMain::JumpToObject"); }
bool TFormMain::DownloadRs232Options()
{
    Trace("TFormMain::DownloadRs232Options");
    return false;
}
void TFormMain::DownloadRs232Start() { Trace("TFormMain::DownloadRs232Start"); }
void TFormMain::CreateDlgGlobalParameter() { Trace("TFormMain::CreateDlgGlobalParameter"); }
void TFormMain::RebuildGroupAddressFolders() { Trace("TFormMain::RebuildGroupAddressFolders"); }
bool TFormMain::ImportUserDaten()
{
    Trace("TFormMain::ImportUserDaten");
    return false;
}
bool TFormMain::DatenImport(const std::string&)
{
    Trace("TFormMain::DatenImport");
    return false;
}
