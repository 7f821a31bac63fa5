// Pictures of the program for people: the main window with a project window
// of the demo device (type 116), drawn offscreen into PNG files of the build
// folder (screenshots/): the display's grid, a key's grid, the scene
// function's grid, the room-temperature controller's grid, the group
// addresses, a communication object's grid; the dialogs, each named by its
// class.
#include "app/DaMo.h"
#include "app/TextCatalogue.h"
#include "devicedata/DevInst.h"
#include "groupaddress/DlgGaEts4Strategie.h"
#include "groupaddress/DlgLinkToGrpAddr.h"
#include "mainwindow/DlgJumpToObj.h"
#include "tests/mainwindow/DemoMainWindow.h"
#include "groupaddress/DlgGrpAddrChange.h"
#include "groupaddress/DlgNewGrpAddrName.h"
#include "groupaddress/FDlgGaCheck.h"
#include "groupaddress/DlgMyInputQuery.h"
#include "groupaddress/DlgSelGrpAddr.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/marvoetsh/ObjektBasis.h"
#include "host/HostProject.h"
#include "mainwindow/CtrlListView.h"
#include "mainwindow/CtrlTree.h"
#include "mainwindow/FDlgImport.h"
#include "mainwindow/FProjektierung.h"
#include "mainwindow/Main.h"
#include "options/DlgGlobalParameter.h"
#include "options/DlgGlobalParameterStatus.h"
#include "options/DlgOption.h"
#include "platform/rs232/DlgDownloadRs232.h"
#include "platform/reportlib/ReportPreview.h"
#include <QProcess>
#include <QPrintPreviewWidget>
#include "options/DlgSelectDevice.h"
#include "platform/ets2cdi/EtsDatabase.h"

#include <QSplitter>
#include "platform/basicf/DataBasis.h"
#include "platform/gridlib/DrawGridSE.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"
#include "platform/win/WinApi.h"
#include "tests/groupaddress/GaMirror.h"
#include "tests/platform/TempDir.h"

#include <QApplication>
#include <cstring>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QRadioButton>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

// Walks the nodes in the order AllNodes gives and returns the first whose data object has the
// type; nodes without data are skipped, and null comes back when none matches, which each caller
// asserts against.
TTreeNode* NodeOfType(TFormVerw* w, short typ)
{
    for (TTreeNode* n : w->Tree->AllNodes())
        if (n->Data() && n->Data()->GetDatentyp() == typ)
            return n;
    return nullptr;
}

// A picture that shows something: not one colour only.
bool HasContent(const QImage& image)
{
    // A null image, as from a failed grab, counts as empty.
    if (image.isNull())
        return false;
    // Every sampled pixel is compared with the top-left one; a single differing sample is enough.
    const QRgb first = image.pixel(0, 0);
    // Only every seventh pixel in each direction is read: a 100 by 100 image gives 15 by 15 = 225
    // samples. A detail that falls wholly between two samples is missed, and a 1 by 1 image is
    // always judged empty.
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            if (image.pixel(x, y) != first)
                return true;
    return false;
}

// The main window on the demo device (type 116), its project window
// filling the MDI area. Null after a failure.
struct DemoMain : DemoMainWindow {
    // The ASSERT inside returns only from Open, not from the test, so every caller checks w
    // against null afterwards before using the window.
    void Open()
    {
        host::DemoOptions options;
        options.typeNumber = 116;
        // The lambda adjusts the data module before the window is built, so the quick-help file
        // and automatic cell activation already hold while the first grid is drawn.
        const std::string failure = DemoMainWindow::Open(options, 1100, 720, [](TDM& d) {
            d.QuickHelpFile = DOVRA_QUICKHELP_FILE;
            d.TableAutoCellActivate = true;
        });
        // On failure the logged modal messages are printed first, so the test output shows which
        // dialog stopped the opening.
        if (!failure.empty())
            for (const auto& l : ui::Modal().LogLines())
                std::printf("modal: %s\n", l.c_str());
        ASSERT_EQ(failure, "");
        // The project window fills the MDI area with its frame and caption shown.
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w->parentWidget())) {
            // showNormal comes first so no maximized or minimized state overrides the geometry set
            // next.
            sub->showNormal();
            sub->setGeometry(main->MdiArea()->contentsRect());
        }
    }
};

// Each picture follows the same order: select a node, let both event loops run, check that the
// expected view is visible, grab the whole main window, then save it under the screenshot folder.
TEST(Screenshots, MainWindowWithTheProjectWindowOfTheDemoDevice)
{
    DemoMain demo;
    demo.Open();
    ASSERT_NE(demo.w, nullptr);
    TFormVerw* w = demo.w;
    TFormMain* main = demo.main.get();
    TDM* dm = demo.dm.get();
    // Sets the tree and the right-hand view to a 300 to 700 share of the splitter.
    w->Splitter1->setSizes({300, 700});
    w->TreeExpandAll();
    w->CreateMeldeFenster();
    TTreeNode* display = NodeOfType(w, dtQeltoDisplay);
    ASSERT_NE(display, nullptr);
    w->Tree->SetSelected(display);
    // The program's message handling and then Qt's event queue run, so the selection has rebuilt
    // the grid before it is checked and grabbed.
    ProcessMessages();
    QApplication::processEvents();
    ASSERT_FALSE(w->DrawGrid->isHidden());

    // The output folder is fixed at build time; mkpath creates missing parents and also succeeds
    // when the folder already exists.
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const QImage grid = main->grab().toImage();
    EXPECT_TRUE(HasContent(grid));
    // EXPECT rather than ASSERT, so a failed save still lets the later pictures be taken.
    EXPECT_TRUE(grid.save(out + "/projektfenster_parameter.png"));

    // The push-button sensor branch with the grid of a key.
    w->TreeCollapseAll();
    // Searched after the collapse, so the key's branch is opened by TreeExpand from this selection
    // alone.
    TTreeNode* taste = NodeOfType(w, dtTsTaste);
    ASSERT_NE(taste, nullptr);
    w->Tree->SetSelected(taste);
    w->TreeExpand();
    ProcessMessages();
    QApplication::processEvents();
    // The cell editor of the grid shown before goes with the next turn of
    // the event loop; the picture is taken after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w->DrawGrid->isHidden());
    const QImage key = main->grab().toImage();
    EXPECT_TRUE(HasContent(key));
    EXPECT_TRUE(key.save(out + "/projektfenster_taste.png"));

    // The scene function switched on in the system object's grid, with the
    // grid of its outputs.
    TTreeNode* systemNode = NodeOfType(w, dtQeltoSystem);
    ASSERT_NE(systemNode, nullptr);
    // Parameter index 3 of the system object gets "Ja"; the call returns false when the input is
    // refused, and the event loops afterwards let the change reach the tree before the scene node
    // is searched.
    ASSERT_TRUE(systemNode->Data()->ParameterEingabe(3, "Ja"));
    ProcessMessages();
    QApplication::processEvents();
    w->TreeCollapseAll();
    TTreeNode* szenen = NodeOfType(w, dtSzenenFunktion);
    ASSERT_NE(szenen, nullptr);
    w->Tree->SetSelected(szenen);
    w->TreeExpand();
    ProcessMessages();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w->DrawGrid->isHidden());
    const QImage scenes = main->grab().toImage();
    EXPECT_TRUE(HasContent(scenes));
    EXPECT_TRUE(scenes.save(out + "/projektfenster_szenen.png"));

    // The room-temperature controller switched on, with its grid.
    ASSERT_TRUE(systemNode->Data()->ParameterEingabe(1, "Ja"));
    ProcessMessages();
    QApplication::processEvents();
    w->TreeCollapseAll();
    TTreeNode* regler = NodeOfType(w, dtReglerFunktion);
    ASSERT_NE(regler, nullptr);
    w->Tree->SetSelected(regler);
    w->TreeExpand();
    ProcessMessages();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_FALSE(w->DrawGrid->isHidden());
    const QImage controller = main->grab().toImage();
    EXPECT_TRUE(HasContent(controller));
    EXPECT_TRUE(controller.save(out + "/projektfenster_regler.png"));

    // The node given by Top(1) is one the list view shows instead of the grid, which the next
    // check asserts.
    w->Tree->SetSelected(w->Tree->Top(1));
    ProcessMessages();
    QApplication::processEvents();
    ASSERT_FALSE(w->ListView->isHidden());
    const QImage list = main->grab().toImage();
    EXPECT_TRUE(HasContent(list));
    EXPECT_TRUE(list.save(out + "/projektfenster_gruppenadressen.png"));

    // The options dialog of the demo device, one picture per page; the
    // program's folders (firmware, device languages) are the built ones.
    dm->ExeName = DOVRA_PROGRAM_DIR "/dovra";
    dm->MainWindowHandle = main->Handle();
    // The host profile names the current firmware, as after a first OK.
    ASSERT_TRUE(main->EtsCdi()->CoProfileWrite("Compiler", "UserFirmwareVersion", "289"));
    ASSERT_TRUE(main->EtsCdi()->CoProfileWrite("UserFirmware", "289", "Dovra_0121.dat"));
    // Cleared so that only messages raised while the options dialog is constructed are reported as
    // failures just below.
    ui::Modal().ClearLog();
    {
        // The inner scope destroys the dialog before the demo window it refers to.
        TDlgOptionen dlg(dm, main->EtsCdi(), main->GetDeviceInstanz(), main);
        for (const auto& l : ui::Modal().LogLines())
            ADD_FAILURE() << "modal while the options dialog opens: " << l;
        dlg.show();
        // The names follow tab order 0 to 2, giving files such as TDlgOptionen_0_Tabelle.png.
        const char* const pages[] = {"Tabelle", "Optionen", "Hardware"};
        for (int i = 0; i < 3; ++i) {
            dlg.PageControl->setCurrentIndex(i);
            // Lets the newly selected page be laid out and painted before it is grabbed.
            QApplication::processEvents();
            const QImage page = dlg.grab().toImage();
            EXPECT_TRUE(HasContent(page));
            EXPECT_TRUE(page.save(out + "/TDlgOptionen_" + QString::number(i) + "_" + pages[i] + ".png"));
        }
        dlg.hide();
    }
}

// Switches the demo project to the free group-address view fed from a range file, expands all
// ranges and checks that the demo addresses appear under them.
TEST(Screenshots, ProjectWindowInTheFreeGroupAddressView)
{
    DemoMain demo;
    demo.Open();
    ASSERT_NE(demo.w, nullptr);
    TFormVerw* w = demo.w;
    // The view changes to the free one as the view command changes it.
    const std::string ranges = demo.dir.File("ranges.xml");
    // Each top range spans 2048 values: Licht runs from 2048 to 4095, that is 1*2048 plus anything
    // up to 2047. Its two children each span 256: 2048 to 2303 and 2304 to 2559.
    ASSERT_TRUE(win::WriteWholeFileAtomic(ranges,
                                          "<GroupAddress-Export xmlns=\"http://knx.org/xml/ga-export/01\">"
                                          "<GroupRange Name=\"Licht\" RangeStart=\"2048\" RangeEnd=\"4095\">"
                                          "<GroupRange Name=\"Erdgeschoss\" RangeStart=\"2048\" RangeEnd=\"2303\"/>"
                                          "<GroupRange Name=\"Obergeschoss\" RangeStart=\"2304\" RangeEnd=\"2559\"/>"
                                          "</GroupRange>"
                                          "<GroupRange Name=\"Heizung\" RangeStart=\"4096\" RangeEnd=\"6143\"/>"
                                          "<GroupRange Name=\"Zentral\" RangeStart=\"6144\" RangeEnd=\"8191\"/>"
                                          "</GroupAddress-Export>"));
    // View, level count and range file must all be set before the rebuild, which reads them.
    demo.dm->GroupAddressView = 2;
    demo.dm->GroupAddressLevels = 3;
    demo.dm->GroupRangeXmlFile = ranges;
    demo.main->RebuildGroupAddressFolders();
    TTreeNode* folder = NodeOfType(w, dtGrpAdrOrdner);
    ASSERT_NE(folder, nullptr);
    w->Splitter1->setSizes({360, 640});
    w->TreeCollapseAll();
    // Only the folder and the range nodes are opened, so the sub-group nodes beneath them become
    // visible.
    folder->setExpanded(true);
    for (TTreeNode* n : w->Tree->AllNodes())
        if (n->Data() && n->Data()->GetDatentyp() == dtGroupAddressRange)
            n->setExpanded(true);
    TTreeNode* licht = nullptr;
    // The node text joins start, end and name as "[2048...4095] Licht". If several nodes match,
    // the last one wins.
    for (TTreeNode* n : w->Tree->AllNodes())
        if (n->Text() == "[2048...4095] Licht")
            licht = n;
    ASSERT_NE(licht, nullptr);
    w->Tree->SetSelected(licht);
    ProcessMessages();
    QApplication::processEvents();
    int subs = 0;
    for (TTreeNode* n : w->Tree->AllNodes())
        subs += n->Data() && n->Data()->GetDatentyp() == dtMarvoGrpAdrSub;
    EXPECT_EQ(subs, 8) << "every demo address lies in a range";
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const QImage image = demo.main->grab().toImage();
    EXPECT_TRUE(HasContent(image));
    EXPECT_TRUE(image.save(out + "/projektfenster_freie_gruppenadressen.png"));
}

TEST(Screenshots, GroupAddressViewDialog)
{
    // Without a data module the dialog shows the default view, three levels.
    TDlgGaEts4Strategie dlg(nullptr);
    // The dialog is never shown, so adjustSize gives it its layout size before the grab.
    dlg.adjustSize();
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TDlgGaEts4Strategie.png"));
}

TEST(Screenshots, GroupAddressesOfACommunicationObject)
{
    DemoMain demo;
    demo.Open();
    ASSERT_NE(demo.w, nullptr);
    TDeviceInstanz* dev = demo.main->GetDeviceInstanz();
    ASSERT_NE(dev, nullptr);
    // Loads the device's group addresses, which fill GrpAdrSubMap used below.
    ASSERT_NE(dev->LoadGrpAdr(), nullptr);
    TEtsObjekt* objekt = dev->GetObjectFromObjectNr(57);
    ASSERT_NE(objekt, nullptr);
    // Two of the demo addresses assigned, the others offered.
    TDlgSelGrpAddr::TLinks links;
    // Takes the first two sub groups, in map order, whose address is at least 0x1800, that is 6144
    // = 3*2048; the size check stops the loop from adding a third.
    for (const auto& [id, sub] : dev->GrpAdrSubMap)
        if (sub->GetDatentyp() == dtMarvoGrpAdrSub && links.size() < 2 && sub->GetKomplettGrpAdr(0) >= 0x1800)
            links.push_back({sub->GetEtsId(), sub->GetKomplettGrpAdr(0)});
    ASSERT_EQ(links.size(), 2u);
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);

    // The object's grid with its row of group addresses and the button.
    for (TTreeNode* n : demo.w->Tree->AllNodes())
        if (n->Data() == objekt)
            demo.w->Tree->SetSelected(n);
    // Only the first chosen link is attached to the object; AktualisiereAnsicht then redraws the
    // grid so its row of group addresses shows that link.
    objekt->AddSubGroupLink(links[0].SubGroupId, links[0].GrpAdr, false);
    demo.w->AktualisiereAnsicht(nullptr, 0, 0);
    ProcessMessages();
    QApplication::processEvents();
    ASSERT_FALSE(demo.w->DrawGrid->isHidden());
    const QImage grid = demo.main->grab().toImage();
    EXPECT_TRUE(HasContent(grid));
    EXPECT_TRUE(grid.save(out + "/projektfenster_kommunikationsobjekt.png"));

    TDlgSelGrpAddr dlg(demo.main.get(), demo.main.get(), 3, objekt, &links, &dev->GrpAdrSubMap,
                       dev->EtsGruppenAdressen);
    // The two chosen links fill the destination list; at least four other addresses are expected
    // on the source side.
    ASSERT_EQ(dlg.DestTexts().size(), 2u);
    ASSERT_GE(dlg.SourceTexts().size(), 4u);
    dlg.SelectSource({1});
    dlg.show();
    // Typed after show, so the edit field is drawn with the address in it.
    dlg.edtGrpAddr->setText(QStringLiteral("1/0/2"));
    QApplication::processEvents();
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    EXPECT_TRUE(image.save(out + "/TDlgSelGrpAddr.png"));
    dlg.hide();
}

TEST(Screenshots, TextQuery)
{
    std::string name;
    // Both catalogue texts are loaded from the program's text catalogue; name is the variable
    // meant to receive the entered text.
    TDlgMyInputQuery dlg(nullptr, LoadCatalogueText(9145), LoadCatalogueText(9144), &name, true);
    dlg.EditText->setText(QStringLiteral("Flur Licht"));
    dlg.show();
    QApplication::processEvents();
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TDlgMyInputQuery.png"));
    dlg.hide();
}

// The link dialog with a proposed address and a name, and the jump dialog
// with an object number.
TEST(Screenshots, LinkAndJumpDialogs)
{
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    // Output variables of the link dialog; they keep 0 here because the dialog is never confirmed.
    short main = 0, middle = 0;
    unsigned short sub = 0;
    std::string name;
    TDlgLinkToGrpAddr link(nullptr, 3, &main, &middle, &sub, &name, "3/0/3");
    link.EditGrpAddrName->setText("Flur Licht");
    // Grabbed without showing, since both dialogs need no cell editor in place.
    const QImage linkImage = link.grab().toImage();
    EXPECT_TRUE(HasContent(linkImage));
    EXPECT_TRUE(linkImage.save(out + "/TDlgLinkToGrpAddr.png"));

    TDlgJumpToObj jump(nullptr);
    jump.EditObjNr->setText("151");
    const QImage jumpImage = jump.grab().toImage();
    EXPECT_TRUE(HasContent(jumpImage));
    EXPECT_TRUE(jumpImage.save(out + "/TDlgJumpToObj.png"));
}

// The group-address check of an import with an entry of each state: in
// order, of the wrong type, missing.
TEST(Screenshots, GroupAddressCheckDialog)
{
    // The mirror holds only sub groups 2049 and 2050, both of type 0, since 1*2048+0*256+1 is
    // 2049.
    GaMirror mirror;
    mirror.Sub(1 * 2048 + 0 * 256 + 1, 0);
    mirror.Sub(1 * 2048 + 0 * 256 + 2, 0);
    TGaCheckMap used;
    auto entry = [&](unsigned long address, int type, const char* objects) {
        TRecGroupAddrInfo& i = used[address];
        i.Adresse = address;
        i.ObjektTyp = type;
        i.TypText = TFDlgGaCheck::GetObjTypText(type);
        i.InfoText = std::string("Im Gerät verknüpfte Objekte:\r\n") + objects;
    };
    // Address 2051 and 2*2048+3*256+17 = 4881 have no sub group in the mirror, while 2049 and 2050
    // do.
    entry(2049, 1, "Objekt57: Schalten");
    entry(2050, 8, "Objekt58: Dimmwert");
    entry(2051, 1, "Objekt59: Status");
    entry(2 * 2048 + 3 * 256 + 17, 10, "Objekt60: Uhrzeit");
    // Compares the used addresses with the mirror's sub groups and must run before the dialog,
    // which lists the resulting states.
    gacheck::AbgleichStatusUsedGroupAddr(used, mirror.subs, true);
    TNewGroupAddrList toCreate;
    TFDlgGaCheck dlg(nullptr, mirror.mains, mirror.subs, true, false, &used, &toCreate);
    // Columns first, then rows, then focus, so the first row is drawn as the current one.
    dlg.InitListView();
    dlg.FillListView();
    dlg.SetFocusListView();
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TFDlgGaCheck.png"));
}

// The change dialog of a 1-bit entry: the 1-byte sub group carries the
// overlay of a wrong type.
TEST(Screenshots, GroupAddressChangeDialog)
{
    GaMirror mirror;
    // 1*2048+0*256+2 = 2050 is Dimmwert Flur with type 7, while the entry below asks for type 1;
    // this mismatch is what the status text describes.
    mirror.Sub(1 * 2048 + 0 * 256 + 1, 0, "Licht Flur");
    mirror.Sub(1 * 2048 + 0 * 256 + 2, 7, "Dimmwert Flur");
    mirror.Sub(1 * 2048 + 0 * 256 + 3, -1, "Reserve");
    mirror.Sub(1 * 2048 + 1 * 256 + 1, 0, "Licht Küche");
    mirror.Sub(3 * 2048 + 2 * 256 + 9, 0, "Jalousie Süd");
    TRecGroupAddrInfo entry;
    entry.Adresse = 1 * 2048 + 0 * 256 + 2;
    entry.ObjektTyp = 1;
    entry.TypText = TFDlgGaCheck::GetObjTypText(1);
    entry.StatusText = "falscher Typ";
    // One sub group waiting to be created, at 4*2048+1 = 8193.
    TNewGroupAddrList toCreate{{4 * 2048 + 1, "Neue Untergruppe", 0}};
    int result = 0;
    TFDlgGrpAddrChange dlg(nullptr, &entry, mirror.mains, mirror.subs, true, false, &toCreate, &result);
    // FormActivate is called directly because the dialog is never shown; expandAll then opens
    // every branch of the tree for the picture.
    dlg.FormActivate();
    dlg.TreeView->expandAll();
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TFDlgGrpAddrChange.png"));
}

TEST(Screenshots, NewGroupAddressNameDialog)
{
    std::string name;
    TDlgNewGrpAddrName dlg(nullptr, "Gruppenadresse anlegen", "Geben Sie den Namen der Gruppenadresse ein.", &name);
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TDlgNewGrpAddrName.png"));
}

TEST(Screenshots, ImportChoiceDialog)
{
    TFDlgImport dlg(nullptr);
    // The dialog opens at a fixed 452 by 258, with the option without group addresses preselected
    // and the help button neither visible nor enabled.
    EXPECT_EQ(dlg.size(), QSize(452, 258));
    EXPECT_TRUE(dlg.RBWithoutGroupAddress->isChecked());
    EXPECT_FALSE(dlg.ButtonHelp->isVisible() || dlg.ButtonHelp->isEnabled());
    const QImage image = dlg.grab().toImage();
    EXPECT_TRUE(HasContent(image));
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + "/TFDlgImport.png"));
}

// The three steps of the global-parameter wizard on the demo device's
// display, with three more devices of its kind in the project: the marks
// set, the device list, the report.
TEST(Screenshots, GlobalParameterWizard)
{
    DemoMain demo;
    demo.Open();
    ASSERT_NE(demo.w, nullptr);
    {
        // A separate database connection, closed at the end of the scope before the wizard reads
        // the project.
        etsdb::Database db;
        ASSERT_TRUE(db.Open(demo.dir.File("demo.etsdb")));
        const std::pair<const char*, const char*> devices[] = {
            {"Display Küche", "Erdgeschoss"}, {"Display Flur", "Obergeschoss\r\nNord"}, {"Display Bad", ""}};
        int number = 2;
        for (const auto& [name, comment] : devices) {
            host::NewDevice d;
            d.likeId = 1;
            d.hasAddress = true;
            d.area = 1;
            d.line = 1;
            d.device = number++;
            d.hasName = d.hasComment = true;
            d.name = name;
            d.comment = comment;
            std::string error;
            ASSERT_GT(host::AddProjectDevice(db, d, error), 0) << error;
        }
    }
    TTreeNode* node = NodeOfType(demo.w, dtQeltoDisplay);
    ASSERT_NE(node, nullptr);
    TDataBasis* display = node->Data();
    // Parameter 0 of the display gets a value, so the report and the device list have something to
    // carry.
    display->ParameterEingabe(0, "Willkommen");
    const int deviceId = static_cast<int>(demo.main->AktDevInst->EtsDeviceId);
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);

    TDlgGlobalParameter first(demo.main.get(), demo.main.get(), display, deviceId, demo.main->EtsCdiLink.get());
    // "Alle" marks every parameter when none is marked and unmarks them all otherwise.
    first.BtnAllClick();
    EXPECT_TRUE(display->ChangeParameter(0) && display->ChangeParameter(1));
    first.BtnAllClick();
    EXPECT_FALSE(display->ChangeParameter(0) || display->ChangeParameter(1));
    // After both clicks nothing is marked; parameter 0 is then marked for transfer alone, before
    // InitData fills the table.
    display->SetGlobalParameterValue(0, gpvUebertragen);
    first.InitData(2, 0);
    // Shown, so that the open mark's box sits in its cell.
    // Each dialog shown before it is drawn, so that an open cell editor sits in its cell.
    auto picture = [&out](QWidget& dlg, const char* name) {
        dlg.show();
        QApplication::processEvents();
        const QImage image = dlg.grab().toImage();
        EXPECT_TRUE(HasContent(image)) << name;
        EXPECT_TRUE(image.save(out + "/" + name + ".png")) << name;
    };
    EXPECT_TRUE(first.BtnNext->isEnabled());
    std::vector<std::string> table;
    // The marked parameters as text lines, handed to the next two wizard steps.
    ASSERT_TRUE(first.ParamTableToStringList(table));
    picture(first, "TDlgGlobalParameter");

    TDlgSelectDevice second(&first, demo.main.get(), demo.main->EtsCdiLink.get(), display, deviceId, table);
    // Three devices are listed, the three added above; the demo device itself, the fourth in the
    // project, is left out.
    ASSERT_EQ(second.lvProjectDevices->topLevelItemCount(), 3);
    // "Alle" selects all when nothing is selected, and none otherwise; "Weiter" follows.
    EXPECT_FALSE(second.BtnNext->isEnabled());
    second.BtnAllClick();
    EXPECT_EQ(second.lvProjectDevices->selectedItems().size(), 3);
    EXPECT_TRUE(second.BtnNext->isEnabled());
    second.BtnAllClick();
    EXPECT_TRUE(second.lvProjectDevices->selectedItems().isEmpty());
    EXPECT_FALSE(second.BtnNext->isEnabled());
    // Selecting any items, here rows 0 and 2, is enough to enable Weiter.
    second.lvProjectDevices->topLevelItem(0)->setSelected(true);
    second.lvProjectDevices->topLevelItem(2)->setSelected(true);
    EXPECT_TRUE(second.BtnNext->isEnabled());
    picture(second, "TDlgSelectDevice");

    // The three entries are given one state each (ok, not compatible, not written), so the report
    // shows every kind.
    std::vector<globalparam::SDeviceData*> list = second.Listed();
    list[0]->Status = globalparam::StatusOk;
    list[1]->Status = globalparam::StatusNichtKompatibel;
    list[2]->Status = globalparam::StatusNichtGeschrieben;
    list[2]->Message = "Die Daten konnten nicht in das Projekt geschrieben werden.";
    TDlgGlobalParameterStatus third(&second, demo.main.get(), display, list, &table);
    EXPECT_TRUE(third.BtnSaveAs->isEnabled());
    picture(third, "TDlgGlobalParameterStatus");

    // Saving where nothing can be written: a German message, nothing written, the dialog stays.
    ui::Modal().ClearLog();
    // The folder fehlt does not exist, so writing fails. The call returns false and raises exactly
    // one message box, whose text begins with the expected error.
    EXPECT_FALSE(third.SaveReport(demo.dir.File("fehlt/Bericht.txt")));
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0].rfind("MessageBox|Hinweis|Fehler beim Schreiben der Datei.\\n", 0), 0u)
        << ui::Modal().LogLines()[0];
    // Printed through the printer set-up into a PDF file.
    ui::Modal().PushAnswer("Datei=" + demo.dir.File("Bericht.pdf") + "|OK");
    EXPECT_TRUE(third.BtnPrintClick());
    std::string pdf;
    EXPECT_TRUE(win::ReadWholeFile(demo.dir.File("Bericht.pdf"), pdf));
    // Only the PDF file signature is checked, not the contents.
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
}

}  // namespace

// The QApplication is created before the tests run, since every test builds widgets. Tests defined
// after main are registered statically and still run.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

TEST(Screenshots, Rs232Dialogs)
{
    // Any option field not set here stays zero through the value initialisation.
    RecDownloadRs232Options options{};
    options.ComPort = 1;
    options.Baudrate = 19200;
    options.OptA = 3;
    options.AskForDeviceConnection = true;
    options.OptB = 2;
    RecDownloadRs232DeviceInfo info{};
    std::strcpy(info.PhysAddr, "01.01.005");
    std::strcpy(info.Firma, "Vantor Elektronik GmbH");
    std::strcpy(info.Geraet, "Qelto IR-Tastsensor 6fach mit RTR + Display + Uhr");
    TDlgDownloadRs232Options dlgOptions(nullptr, options);
    // The connect and status dialogs come from factories that return owning pointers; .get() lends
    // them to the loop below.
    auto connect = MakeDlgDownloadRs232Connect(nullptr, info);
    TDlgDownloadRs232Progress progress(nullptr, info);
    // The bar stands at 40 of 100.
    progress.SetProgress(40, 100);
    auto status = MakeDlgDownloadRs232Status(nullptr, false, LoadCatalogueText(9272), true);
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    const std::pair<QWidget*, const char*> shots[] = {{&dlgOptions, "TDlgDownloadRs232Options"},
                                                      {connect.get(), "TDlgDownloadRs232Connect"},
                                                      {&progress, "TDlgDownloadRs232Progress"},
                                                      {status.get(), "TDlgDownloadRs232Status"}};
    for (const auto& [widget, name] : shots) {
        // Adds the dialog's name to any failure reported inside this pass of the loop.
        SCOPED_TRACE(name);
        // None of the four dialogs is shown, so each gets its layout size before the grab.
        widget->adjustSize();
        const QImage image = widget->grab().toImage();
        EXPECT_TRUE(HasContent(image));
        EXPECT_TRUE(image.save(out + "/" + name + ".png"));
    }
}

TEST(Screenshots, ProjectReportPreviewAndFirstPage)
{
    DemoMain demo;
    demo.Open();
    ASSERT_NE(demo.w, nullptr);
    demo.w->TreeExpandAll();
    ProcessMessages();
    // The report as the print-to-file command writes it; its first page as
    // a picture.
    const std::string pdf = demo.dir.File("bericht.pdf");
    // Writes the report the way the print-to-file command does; MarvoReport is only checked
    // afterwards, as it also supplies the page count.
    demo.main->PdfDrucken(pdf);
    ASSERT_NE(demo.main->MarvoReport, nullptr);
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    // An old picture is removed first, so a converter that writes nothing cannot pass on a stale
    // file.
    QFile::remove(out + "/TMarvoReport_Seite1.png");
    QProcess p;
    // pdftoppm renders at 80 dpi from page 1 to page 1. With -singlefile it appends only ".png" to
    // the prefix and no page number.
    p.start("pdftoppm", {"-png", "-r", "80", "-f", "1", "-l", "1", "-singlefile", QString::fromStdString(pdf),
                         out + "/TMarvoReport_Seite1"});
    // Waits at most 60000 ms, that is one minute; false means the converter did not finish in
    // time.
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QImage page(out + "/TMarvoReport_Seite1.png");
    EXPECT_TRUE(HasContent(page));
    // The last page: the character table.
    const QString last = QString::number(demo.main->MarvoReport->PageCount());
    QFile::remove(out + "/TMarvoReport_Zeichentabelle.png");
    p.start("pdftoppm", {"-png", "-r", "80", "-f", last, "-l", last, "-singlefile", QString::fromStdString(pdf),
                         out + "/TMarvoReport_Zeichentabelle"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_TRUE(HasContent(QImage(out + "/TMarvoReport_Zeichentabelle.png")));

    // The preview window of the same report.
    TMarvoReportPreview preview(*demo.main->MarvoReport, demo.main.get());
    preview.show();
    QApplication::processEvents();
    // Pages exist only after the preview has been shown and its events have run, hence the check
    // at this point.
    ASSERT_GT(preview.PageCount(), 0);
    QApplication::processEvents();
    const QImage window = preview.grab().toImage();
    EXPECT_TRUE(HasContent(window));
    EXPECT_TRUE(window.save(out + "/TMarvoReportPreview.png"));
    preview.hide();
}
