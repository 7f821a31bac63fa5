#include "mainwindow/DialogRunners.h"

#include "app/Consts.h"
#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"
#include "devicedata/DevInst.h"
#include "groupaddress/DlgGaEts4Strategie.h"
#include "groupaddress/DlgSelGrpAddr.h"
#include "groupaddress/FDlgGaCheck.h"
#include "mainwindow/Main.h"
#include "options/DlgOption.h"
#include "platform/basedlg/BaseDlg.h"
#include "platform/dovralib/DlgEditTime.h"
#include "platform/win/Paths.h"

#include <QDesktopServices>
#include <QUrl>

#include <memory>

namespace {

std::string Txt(int id) { return LoadCatalogueText(id); }

}  // namespace

void InstallDialogRunners(TDM& dm)
{
    TDM* d = &dm;
    // The date and time the device sends are edited in a window of their own.
    InstallDlgEditTime();
    dm.RunAboutBox = [d] {
        RecDlgInfoEx rec;
        rec.Titel = Txt(9039);
        rec.ProduktName = Txt(11098);
        rec.Reserve1 = 0;
        rec.VersionText = Txt(9243);
        rec.InfoExText = d->InfoExText;
        rec.BildDatei = d->AboutImageDir + ProductCode + ".bmp";
        rec.OkText = Txt(9011);
        rec.InfoText = Txt(9273);
        rec.Reserve2 = 1;
        rec.Reserve3 = 1;
        rec.VersionAnzahlStellen = static_cast<BYTE>(d->VersionAnzahlStellen);
        rec.ModuleTitel = Txt(9274);
        rec.SpalteName = Txt(9276);
        rec.SpalteVersion = Txt(9279);
        rec.SpalteGroesse = Txt(9277);
        rec.SpalteDatum = Txt(9275);
        rec.SpalteZeit = Txt(9278);
        rec.SpeichernText = Txt(9282);
        rec.FilterAlle = Txt(9280);
        rec.FilterText = Txt(9281);
        StartDlgInfoEx(rec);
    };
    dm.RunLanguageDialog = [](const std::map<std::string, std::string>& list) {
        RecDlgDprache rec;
        rec.Titel = Txt(9092);
        rec.OkText = Txt(9011);
        rec.AbbrechenText = Txt(9008);
        rec.Auswahl = Txt(9153);
        rec.Sprachen = list;
        rec.Neustart = Txt(9093);
        rec.Geaendert = Txt(9094);
        rec.Fehlgeschlagen = Txt(9126);
        rec.Fehler = Txt(9048);
        rec.RegistrySchreiben = Txt(9131);
        rec.RegistryOeffnen = Txt(9123);
        rec.NeustartHinweis = true;
        return StartDlgSpracheinstellung(rec);
    };
    // The options dialog works on the main window's current device.
    dm.RunOptionsDialog = [d] {
        TFormMain* main = FormMainWindow;
        auto dlg = std::make_unique<TDlgOptionen>(d, main ? main->EtsCdi() : nullptr,
                                                  main ? main->GetDeviceInstanz() : nullptr, main);
        ui::ShowModal(*dlg);
    };
    dm.RunGaStrategieDialog = [] { AGaStrategieExecute(); };
    // The device's choice of an object's group addresses, over the main window.
    RunSelGrpAddrDialog = [](TDeviceInstanz& device, TEtsObjekt* object, std::vector<RecGroupAddress>& links) {
        return RunDlgSelGrpAddr(FormMainWindow, device, object, links);
    };
    // The group-address check of an import: the check dialog on the
    // device's mirrored groups; its map and list handed to the importer.
    RunImportGaCheck = [](TDeviceInstanzQelto& device, TDatenManager<TDatenStruktur>* records, bool threeLevels,
                          bool freeView, TGaCheckMap* used, TNewGroupAddrList* toCreate) {
        TFDlgGaCheck dlg(nullptr, device.GrpAdrMainMap, device.GrpAdrSubMap, threeLevels, freeView, used, toCreate);
        return dlg.CheckGaConsistence(records);
    };
    // The help file opens with the desktop's viewer.
    dm.RunDeviceHelp = [d] {
        if (win::FileExists(d->DeviceHelpFile))
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(d->DeviceHelpFile)));
    };
}
