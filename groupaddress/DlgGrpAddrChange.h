// The change dialog of the group-address check ("Gruppenadresse wechseln"):
// for one entry of the check the user picks the group address its links are
// to use from the tree of the project's group addresses, types and searches
// one, adds a new one (only recorded in the list of addresses to create), or
// chooses none. The chosen 16-bit address goes back through `result` on OK;
// 0 means none.
#pragma once

#include "groupaddress/GaCheck.h"
#include "platform/ui/Modal.h"

#include <QDialog>
#include <QTreeWidgetItem>

#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class TDataBasis;
class TGroupAddressRange;

// One group of the lists the dialog builds before the tree.
struct TRecGA {
    int Id = 0;                  // ETS id, or an id of the dialog for a group only it knows
    int ParentId = 0;            // 0 for main groups
    unsigned short GrpAddr = 0;  // number at its level
    // The tree text of a group only the dialog knows; a group object's text
    // is its GetName(true), asked for when the tree shows it.
    std::string Name;
    int SubAdrTyp = 0;           // sub groups: their type, -1 none yet
    unsigned short KomplettGrpAdr = 0;
    TMarvoGrpAdrBasis* Object = nullptr;  // NULL for a group only the dialog knows
};

// The data of a tree node (every node but the root).
struct TRecTreeViewData {
    int GrpAddr = 0;                    // number at the node's level; a range: its start
    int SubAdrTyp = 0;                  // sub node: its type (-1 none); a range: 5008
    unsigned short KomplettGrpAdr = 0;  // sub node: its address; a range: its start
    TMarvoGrpAdrBasis* Object = nullptr;
};

// A node of the dialog's tree; it owns its data. Text and picture are made
// when the view asks for them (the text of a group object from the object):
// a project may hold 65,536 sub groups, and the view shows a few dozen.
class TGaTreeNode : public QTreeWidgetItem {
public:
    // text: the node's own text; empty for a group object's node.
    TGaTreeNode(const std::string& text, int image, bool overlay, std::optional<TRecTreeViewData> data);

    std::optional<TRecTreeViewData> Data;
    int Image = 0;
    bool Overlay = false;  // a sub group of the wrong type

    std::string Text() const;
    QVariant data(int column, int role) const override;
    // Siblings in the order of their numbers (nodes without data first).
    bool operator<(const QTreeWidgetItem& other) const override;

private:
    std::unique_ptr<std::string> OwnText;
};

class TFDlgGrpAddrChange : public QDialog, public ui::IModalDialog {
public:
    // Throws std::runtime_error for a NULL entry. The maps, the list and the
    // result belong to the caller and outlive the dialog.
    TFDlgGrpAddrChange(QWidget* owner, const TRecGroupAddrInfo* entry, const TGrpAdrObjektMap& mainGroups,
                       const TGrpAdrObjektMap& subGroups, bool threeLevels, bool freeView,
                       TNewGroupAddrList* newAddresses, int* result);
    ~TFDlgGrpAddrChange() override;

    // ui::IModalDialog. Steps: Adresse=<text> (typed, then searched: the
    // question and the name dialog take the next answers), Keine ("Keine
    // Adresse"), Zustand, OK, Cancel; short forms "OK Adresse=<text>" and
    // "OK Keine".
    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TFDlgGrpAddrChange"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    // The handlers, as the controls call them.
    void FormActivate();
    void TreeViewChange(QTreeWidgetItem* node);
    void EditSollGaChange();
    // Answers whether the key reaches the edit.
    bool EditSollGaKeyPress(char key);
    void btnSearchAddClick();
    void btnNoGroupAddrClick();
    void ButtonOkClick();

    // Building the tree, once.
    void InitTreeView();
    bool TreeBuilt() const { return Built; }
    // Text of an address in the dialog's view; nothing for 0 outside the free view.
    std::string GrpAddrString(unsigned short address) const;
    int WantedType() const { return Wanted; }

    // The lists of the build (kept for the tests).
    const std::vector<TRecGA>& MainList() const { return Mains; }
    const std::vector<TRecGA>& MiddleList() const { return Middles; }
    const std::vector<TRecGA>& SubList() const { return Subs; }

    static bool FindGa(const std::vector<TRecGA>& list, unsigned short number, int parent, int& id);
    static int GetFreeId(const std::vector<TRecGA>& list);

    // The node of an object (first in index order); NULL for none.
    TGaTreeNode* GetNodeFromData(const TMarvoGrpAdrBasis* object) const;
    // The sub node of a typed free-view address; NULL for none.
    TGaTreeNode* GetNodeFromData(unsigned short address) const;
    static TGaTreeNode* Node(QTreeWidgetItem* item) { return static_cast<TGaTreeNode*>(item); }
    // The selected node, NULL for none.
    TGaTreeNode* Selected() const;
    // Whether a node's sub group is drawn with the overlay (wrong type).
    bool HasOverlay(const TGaTreeNode* node) const;

    QLabel* lblIstGa;
    QLabel* lblSatusIstGa;
    QLabel* lblGrpAddrEditText;
    QLineEdit* EditSollGa;
    QPushButton* btnSearchAdd;
    QPushButton* btnNoGroupAddr;
    QTreeWidget* TreeView;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateTreeView();
    void CreateTreeViewFree();
    void MakeRangeGroupAddresses(TDataBasis* parentObject, TGaTreeNode* parentNode);
    bool GetPointerFromDatentyp(short datentyp, std::list<TDataBasis*>* out, TDataBasis* parent) const;
    void btnSearchAddFreeGroup();
    TGaTreeNode* GetChildTreeNode(QTreeWidgetItem* parent, int number) const;
    // text: empty for a group object's node, which shows the object's text.
    TGaTreeNode* AddNode(QTreeWidgetItem* parent, const std::string& text, int image,
                         std::optional<TRecTreeViewData> data, bool overlay = false);
    // A sub node: the overlay rule and the target rule.
    TGaTreeNode* AddSubNode(QTreeWidgetItem* parent, const TRecGA& sub);
    bool Fits(int subAdrTyp) const { return subAdrTyp == Wanted || subAdrTyp == -1; }
    void SelectNode(TGaTreeNode* node);
    void SortTree();
    // The name dialog for a new address; false when it was not confirmed.
    bool AskNewAddress(const std::string& addressText, std::string& name);

    const TRecGroupAddrInfo* Entry;
    const TGrpAdrObjektMap& MainGroups;
    const TGrpAdrObjektMap& SubGroups;
    bool ThreeLevels;
    bool FreeView;
    TNewGroupAddrList* NewAddresses;
    int* Result;
    int Wanted;
    unsigned short Target;
    bool Built = false;
    bool HasTree = false;
    bool OkRefused = false;
    std::vector<TRecGA> Mains;
    std::vector<TRecGA> Middles;
    std::vector<TRecGA> Subs;
    // Range nodes of the free view by their range.
    std::vector<std::pair<const TDataBasis*, TGaTreeNode*>> RangeNodes;
    // The node of the target address found by the build, selected once the
    // tree is shown.
    TGaTreeNode* TargetNode = nullptr;
};
