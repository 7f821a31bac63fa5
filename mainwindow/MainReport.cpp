// The project report: the preview, print and print-to-file commands and the
// run they share. The report library lays out and puts out; the main window
// gives it the active project window's tree, an invisible parameter grid,
// the header and the glyphs of the device's character set.
#include "mainwindow/Main.h"

#include "app/Consts.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/Report.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/logfkt/LogFkt.h"
#include "platform/ui/Modal.h"
#include "platform/win/Paths.h"

#include <memory>
#include <stdexcept>

namespace {

void Trace(const char* function, const std::string& text = {})
{
    logfkt::LogFktStart(function, 1024, 0, __FILE__, __LINE__, text);
}

// The report's grid and bitmaps for the life of a run: the grid is deleted
// and the bitmaps freed on every way out, also when the run fails.
class TReportRun {
public:
    TReportRun(TFormMain* main, bool withCharTable) : main_(main), withCharTable_(withCharTable)
    {
        // Owned and parented by the main window, never shown: the report
        // library has the objects fill it page by page.
        Grid = new TDrawGridSE(main);
        Grid->hide();
        Grid->Clear();
    }
    ~TReportRun()
    {
        if (withCharTable_)
            main_->FreeCharTableBitmaps(&Bitmaps);
        delete Grid;
    }
    TReportRun(const TReportRun&) = delete;
    TReportRun& operator=(const TReportRun&) = delete;

    TDrawGridSE* Grid = nullptr;
    TCharBitmaps Bitmaps;

private:
    TFormMain* main_;
    bool withCharTable_;
};

}  // namespace

void TFormMain::SeitenVorschau()
{
    Trace("TFormMain::SeitenVorschau");
    MakeDrucken(report::ReportInfo(true, ""));
}

void TFormMain::Drucken()
{
    Trace("TFormMain::Drucken");
    MakeDrucken(report::ReportInfo(false, ""));
}

void TFormMain::PdfDrucken(const std::string& fileName)
{
    Trace("TFormMain::PdfDrucken", fileName);
    MakeDrucken(report::ReportInfo(false, fileName));
}

void TFormMain::DruckeInDatei()
{
    Trace("TFormMain::DruckeInDatei");
    if (!AktDevInst || !FormVerwAktiv)
        return;
    // 1.
    std::string typeText;
    try {
        tagRecDeviceEtsInfo info;
        typeText = AktDevInst->GetDeviceEtsInfo(info).TypeNumberText;
    } catch (const std::exception&) {
        return;  // the host could not give the type; its box has been shown
    }
    ui::FileDialogRequest req;
    req.caption = LoadCatalogueText(9286);
    req.filter = report::PrintFileFilter(typeText);
    req.initialDir = DataDir;
    req.defaultExt = ExtPdf;
    req.filterIndex = 2;
    // The save dialog asks before it overwrites and gives no read-only
    // choice, as the platform's did with these options.
    std::string file;
    if (!ui::Modal().SaveFileDialog(req, file) || file.empty())
        return;
    // 2.
    PdfDrucken(report::PdfFileName(win::ToNativePath(file)));
}

void TFormMain::MakeDrucken(TRecReportInfo info)
{
    Trace("TFormMain::MakeDrucken", info.FileName);
    if (!FormVerwAktiv || !FormVerwAktiv->TreeNodes() || !AktDevInst)
        return;
    // What the user typed into an open cell belongs to the report.
    DeactivateActiveGridCell();
    // 1. and 2.: the hourglass and the grid go back on every way out.
    TCursorHourGlass hourGlass;
    TReportRun run(this, info.CharTable);
    // 3.
    tagRecDeviceEtsInfo ets;
    try {
        AktDevInst->GetDeviceEtsInfo(ets);
        info.DeviceName = AktDevInst->GetDeviceName();
    } catch (const std::exception&) {
        return;  // the host could not be read; its box has been shown
    }
    // 4.
    TRecCharTabInfo charTabInfo = report::CharTabInfo("");
    if (info.CharTable) {
        BuildCharTableBitmaps(&run.Bitmaps);
        RecSxVersionInfo header;
        charTabInfo = report::CharTabInfo(
            report::CharTableText(AktDevInst->GetSxVersionInfo(header) ? &header : nullptr));
    }
    // 5.
    MarvoReport.reset();
    MarvoReport = std::make_unique<TMarvoReport>(
        FormVerwAktiv->TreeNodes(), run.Grid, Handle(), info,
        [](int index) { return ImageListIcon(index).pixmap(16, 16); }, &run.Bitmaps, charTabInfo, 1);
    // 6.
    MarvoReport->SetHeader(report::HeaderText(ets.ProjectName, ets.DeviceName, ets.PhysAdr, ets.DeviceComment));
    MarvoReport->Start();
    // 7. by the run's end.
}

bool TFormMain::BuildCharTableBitmaps(TCharBitmaps* bitmaps)
{
    if (!bitmaps || !AktDevInst || !AktDevInst->CharSetStream)
        return false;
    return report::BuildCharBitmaps(AktDevInst->CharSetStream.get(), *bitmaps);
}

void TFormMain::FreeCharTableBitmaps(TCharBitmaps* bitmaps)
{
    if (bitmaps)
        bitmaps->clear();
}
