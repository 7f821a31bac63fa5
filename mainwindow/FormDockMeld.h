// TFDockMeld: the host of a project window's quick-help box. Docked it sits
// in the window's quick-help panel below the parameter grid; torn off it is
// a small floating tool window "Parameter Hilfe". Closing it, docked or
// floating, closes the pane.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;
class TFormVerw;

class TFDockMeld : public QWidget {
public:
    explicit TFDockMeld(TFormVerw* owner);

    // Puts the box into this host (it fills the host).
    void SetContent(QWidget* box);
    bool Floating() const { return floating_; }
    // The user tore the host off (true) or docked it back (false).
    void FormEndDock(bool floating);
    // The user closed the tool window.
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TFormVerw* owner_;
    QLabel* caption_ = nullptr;
    QToolButton* dockButton_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    bool floating_ = false;
    bool closing_ = false;
};
