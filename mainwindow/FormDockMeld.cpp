/*
 * Builds the quick-help host as a tool window: a bar with caption, dock toggle and close button
 * above a body layout that holds the box. The dock button asks the owning project window to float
 * or dock, and the owner reports back through FormEndDock, which updates floating_ and the arrow.
 * Every close goes through FormClose to the owner.
 */
#include "mainwindow/FormDockMeld.h"

#include "app/TextCatalogue.h"
#include "mainwindow/FProjektierung.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

TFDockMeld::TFDockMeld(TFormVerw* owner) : QWidget(nullptr), owner_(owner)
{
    setObjectName("FDockMeld");
    setWindowTitle(QString::fromStdString(LoadCatalogueText(9223)));
    setWindowFlags(Qt::Tool);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 1, 1, 1);
    caption_ = new QLabel(windowTitle(), bar);
    dockButton_ = new QToolButton(bar);
    dockButton_->setObjectName("Loesen");
    dockButton_->setAutoRaise(true);
    dockButton_->setText(QStringLiteral("\u2197"));
    dockButton_->setToolTip(QStringLiteral("Lösen oder andocken"));
    auto* closeButton = new QToolButton(bar);
    closeButton->setObjectName("Schliessen");
    closeButton->setAutoRaise(true);
    closeButton->setText(QStringLiteral("\u00d7"));
    closeButton->setToolTip(QStringLiteral("Schließen"));
    barLayout->addWidget(caption_, 1);
    barLayout->addWidget(dockButton_);
    barLayout->addWidget(closeButton);
    outer->addWidget(bar);
    body_ = new QVBoxLayout();
    body_->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(body_, 1);
    // The button sends the opposite of floating_, so it toggles correctly only once FormEndDock
    // has recorded the owner's last answer.
    connect(dockButton_, &QToolButton::clicked, this, [this] { owner_->FloatQuickHelp(!floating_); });
    connect(closeButton, &QToolButton::clicked, this, [this] { FormClose(); });
    resize(537, 88);
}

void TFDockMeld::SetContent(QWidget* box)
{
    // Reparenting makes the host own the box, so deleting the host deletes the box.
    box->setParent(this);
    body_->addWidget(box);
}

void TFDockMeld::FormEndDock(bool floating)
{
    floating_ = floating;
    dockButton_->setText(floating ? QStringLiteral("\u2199") : QStringLiteral("\u2197"));
}

void TFDockMeld::FormClose()
{
    // closing_ is never reset, so the button and the frame's close event reach QuickHelpClosed
    // once between them.
    if (closing_)
        return;
    closing_ = true;
    owner_->QuickHelpClosed();  // deletes this host later
}

void TFDockMeld::closeEvent(QCloseEvent* event)
{
    // The frame's close is refused; the owner takes the host down instead.
    event->ignore();
    FormClose();
}
