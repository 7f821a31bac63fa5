// The choice of the group addresses of one communication object ("Gruppen-
// adressen"): on the left the sub groups of the project that fit the
// object's type and are not assigned to it, on the right those assigned;
// buttons move them between the lists, the edit finds a typed address on the
// left and offers to create it in the project when it does not exist. OK
// writes the sub groups of the right list, in its order, into the links; the
// device instance then links and unlinks the difference in the project.
//
// The lists are views on a model of their own: a project may hold 65,536
// sub groups, all offered at once, so no list keeps an item per address.
#pragma once

#include "platform/marvoetsh/ObjektBasis.h"
#include "platform/ui/Modal.h"

#include <QDialog>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class IFormMain;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;
class QWidget;
class TDeviceInstanz;
class TEtsGruppenAdressen;
class TEtsObjekt;
class TMarvoGrpAdrBasis;
struct RecGroupAddress;

// One group address the dialog offers.
struct RAdr {
    std::string Name;                 // the sub group's name
    std::string GrpAdrText;           // the address in the view of the project
    unsigned short KomplettGrpAdr = 0;
    int SubAdrTyp = -1;               // the object type the sub group is used with, -1 none
    std::uint8_t Verbunden = 0;       // 1: assigned when the dialog opened (the list it starts in)
    long SubGroupId = 0;              // ETS id of the sub group
};

class TAdrListModel;

class TDlgSelGrpAddr : public QDialog, public ui::IModalDialog {
public:
    using TLinks = std::vector<TObjektBasis::RecGrpAdrId>;
    using TGrpAdrMap = std::map<int, TMarvoGrpAdrBasis*>;

    // owner: the parent window (the main window); main: its services (group
    // ranges of the free view, the device that creates addresses); levels:
    // 3 three levels, otherwise two. Without object, map or tree both lists
    // stay empty and moving and searching do nothing.
    TDlgSelGrpAddr(QWidget* owner, IFormMain* main, int levels, TObjektBasis* object, TLinks* links,
                   TGrpAdrMap* subGroups, TEtsGruppenAdressen* etsGrpAdr);
    ~TDlgSelGrpAddr() override;

    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TDlgSelGrpAddr"; }
    int ExecModal() override;
    // Steps: Suchen=<text> (typed into the edit key by key, then Suchen/
    // Hinzufügen; the modals it opens take the next answers; refused when
    // the edit drops a character), Gruppenadresse=<text> (typed only), Zugewiesen=<a>;<b>;... (the
    // right list becomes these addresses, each moved with ">" in this order,
    // the object's limit included), Zustand, OK, Cancel. "OK Zugewiesen=..."
    // is the short form of "Zugewiesen=...|OK".
    int ApplyScriptAnswer(const std::string& answer) override;

    // The handlers, as the controls call them.
    void edtGrpAddrChange();
    // A typed character: false drops it (Enter runs the search and is dropped).
    bool edtGrpAddrKeyPress(QChar key);
    void btnSearchAddClick();
    void btnIncludeClick();
    void btnIncludeAllClick();
    void btnExcludeClick();
    void btnExcludeAllClick();
    void BtnOkClick();
    void lvGrpAddrSourceDblClick();
    void lvGrpAddrDestDblClick();
    // column 0 address, 1 name.
    void lvGrpAddrSourceColumnClick(int column);
    void lvGrpAddrDestColumnClick(int column);

    // What the lists show, in their order.
    std::vector<std::string> SourceTexts() const;
    std::vector<std::string> DestTexts() const;
    std::vector<std::string> SourceNames() const;
    std::vector<std::string> DestNames() const;
    std::vector<std::string> SelectedSourceTexts() const;
    std::string SourceHeader(int column) const;
    std::string DestHeader(int column) const;
    // Selects these rows of a list (the others not), as clicks would.
    void SelectSource(const std::vector<int>& rows);
    void SelectDest(const std::vector<int>& rows);
    // The focus mark (current item) of a list; -1 none.
    int SourceCurrent() const;
    int DestCurrent() const;

    QLabel* lblGrpAddrEditText;
    QLineEdit* edtGrpAddr;
    QPushButton* btnSearchAdd;
    QTreeView* lvGrpAddrSource;
    QTreeView* lvGrpAddrDest;
    QPushButton* btnInclude;
    QPushButton* btnIncludeAll;
    QPushButton* btnExclude;
    QPushButton* btnExcludeAll;
    QPushButton* BtnOk;
    QPushButton* BtnCancel;
    QPushButton* BtnHelp;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LadeTexte();
    void MakeAdrList();
    RAdr& NeuerEintrag(const TMarvoGrpAdrBasis& sub, bool verbunden);
    void FillListViewSource();
    void FillListViewDest();
    // Moves the selected rows of `from` to `to`, in list order, until `to`
    // holds limit rows (limit > 0; then box 9178). Answers the last moved.
    RAdr* MoveSelected(QTreeView* from, QTreeView* to, int limit);
    void SetButtons();
    void SetItem(QTreeView* list, int index);
    // The first selected row of a list; -1 none.
    int GetFirstSelection(QTreeView* list) const;
    void SortList(QTreeView* list);
    void ColumnClick(QTreeView* list, int column);
    // Selects one row only, gives it the focus mark and shows it.
    void MarkRow(QTreeView* list, int row, bool focusList);
    // Whether the project has a sub group of the address (of any type).
    bool SearchAllGrpAddr(unsigned short address) const;
    // The typed address through the text forms of the project's view, with
    // the free view's range rule; false after the parse's box, or silently.
    bool StringToGrpAddr(const std::string& text, short& main, short& middle, unsigned short& sub) const;
    // A script's address: the value of the text, without any box.
    bool ScriptAddress(const std::string& text, unsigned short& value) const;
    bool SetZugewiesen(const std::string& list);
    int Limit() const;

    IFormMain* Main;
    int Levels;
    bool FreeView;
    TObjektBasis* Objekt;
    TLinks* Links;
    TGrpAdrMap* SubGroups;
    TEtsGruppenAdressen* EtsGrpAdr;
    std::deque<RAdr> AdrList;  // owned; the lists point into it

    TAdrListModel* SourceModel;
    TAdrListModel* DestModel;
    QGroupBox* grpbxSourceGrpAddr;
    QGroupBox* grpbxDestGrpAddr;
};

// The selection step of TDeviceInstanz::OpenDlgGrpAdrToObject: the dialog on
// the device's loaded group addresses, owned by `owner`; true after OK with
// the links replaced by those of the right list.
bool RunDlgSelGrpAddr(QWidget* owner, TDeviceInstanz& device, TEtsObjekt* object,
                      std::vector<RecGroupAddress>& links);
