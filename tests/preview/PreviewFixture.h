// The main window on a demo device of type 118 with its project window, the
// preview pictures of the source tree and the shipped character set: for the
// tests of the preview and the character table, and their pictures.
#pragma once

#include "app/DaMo.h"
#include "devicedata/DevInst.h"
#include "host/HostProject.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "platform/basicf/DataBasis.h"
#include "platform/basicf/Datentyp.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "platform/win/WinApi.h"
#include "preview/PreviewManagerQelto.h"
#include "tests/mainwindow/DemoMainWindow.h"
#include "tests/platform/TempDir.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

struct PreviewMain : DemoMainWindow {
    // Opens the device; false (with a test failure) when it cannot.
    bool Open(int keys = 10, const std::string& imageDir = DOVRA_PREVIEW_IMAGES)
    {
        host::DemoOptions options;
        options.typeNumber = 118;
        options.keys = keys;
        const std::string failure =
            DemoMainWindow::Open(options, 1000, 700, [&](TDM& d) { d.PreviewImagesDir = imageDir + "/"; });
        EXPECT_EQ(failure, "");
        return failure.empty();
    }

    TPreviewManagerQelto* Manager() const { return dynamic_cast<TPreviewManagerQelto*>(main->PreviewManager); }

    TDataBasis* Find(const std::function<bool(TDataBasis*)>& pred) const
    {
        for (TTreeNode* n : w->Tree->AllNodes())
            if (n->Data() && pred(n->Data()))
                return n->Data();
        return nullptr;
    }
    TDataBasis* OfType(short typ) const
    {
        return Find([typ](TDataBasis* o) { return o->GetDatentyp() == typ; });
    }
    TDataBasis* Taste(int nummer) const
    {
        return Find([nummer](TDataBasis* o) {
            auto* t = dynamic_cast<TTsTaste*>(o);
            return t && t->GetTastenNummer() == nummer;
        });
    }
    TDataBasis* Wippe(int nummer) const
    {
        return Find([nummer](TDataBasis* o) {
            auto* t = dynamic_cast<TTsWippe*>(o);
            return t && t->GetWippenNummer() == nummer;
        });
    }

    // Selects the object's node in the project window, as a user would.
    void Select(TDataBasis* object)
    {
        ASSERT_NE(object, nullptr);
        w->SelectNode(object);
        Settle();
    }

    // Enters a value in the grid row `row` of the object, as a user would.
    bool Enter(TDataBasis* object, const std::string& row, const std::string& value)
    {
        const TParamTabelle& table = object->GetParamTabelle();
        for (std::size_t i = 0; i < table.size(); ++i)
            if (table[i].Name == row) {
                const bool ok = object->ParameterEingabe(static_cast<int>(i), value);
                Settle();
                return ok;
            }
        ADD_FAILURE() << "no row " << row;
        return false;
    }

    int ModalCount(const std::string& kind) const
    {
        int n = 0;
        for (const auto& l : ui::Modal().LogLines())
            n += l.find(kind) != std::string::npos;
        return n;
    }
};
