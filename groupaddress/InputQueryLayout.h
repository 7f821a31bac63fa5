// The layout the group-address dialogs that ask for one line of text share:
// prompt, edit and a stretch above OK and Cancel, right-aligned.
#pragma once

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

inline void LayOutInputQuery(QDialog* dialog, QLabel* prompt, QLineEdit* edit, QPushButton* ok,
                             QPushButton* cancel)
{
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(prompt);
    layout->addWidget(edit);
    layout->addStretch(1);
    layout->addLayout(buttons);
}
