// The report's preview window: the pages as they will be printed, with the
// preview's own zoom, page and print controls. Shown through the modal seam
// (ShowModal, text "TMarvoReportPreview"); scripted, it takes the steps
// Zustand (Seiten, the page count; Seite, the page shown), Seite=<n>, the
// print button Drucken (the printer set-up takes the next answer; printed, the
// preview closes), and a last OK or Cancel, which both close it.
#pragma once

#include "platform/ui/Modal.h"

#include <QPrintPreviewDialog>
#include <QPrinter>

#include <memory>

class QAction;
class QPrintPreviewWidget;
class TMarvoReport;

class TMarvoReportPreview : public QPrintPreviewDialog, public ui::IModalDialog {
public:
    TMarvoReportPreview(TMarvoReport& report, QWidget* parent);
    ~TMarvoReportPreview() override;

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TMarvoReportPreview"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    // The pages laid out now (the preview lays them out when first shown).
    int PageCount();
    QPrintPreviewWidget* Preview() const { return preview_; }
    // The print button of the tool bar (prints through the report).
    QAction* PrintAction() const { return printAction_; }

private:
    bool PrintFromPreview();

    TMarvoReport& report_;
    QAction* printAction_ = nullptr;
    QPrintPreviewWidget* preview_ = nullptr;
    bool laidOut_ = false;
};
