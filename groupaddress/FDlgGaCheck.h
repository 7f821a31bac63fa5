// The group-address check of an import ("Gruppenadressen prüfen"): every
// group address the imported communication objects use is checked against the
// sub groups of the device's group-address mirror; when one is missing or is
// linked to objects of another type, the user chooses a target for it or marks
// it for creation. The importer then creates the marked addresses and moves
// each imported link to its target.
#pragma once

#include "groupaddress/GaCheck.h"
#include "platform/ui/Modal.h"

#include <QDialog>

#include <list>
#include <map>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// The importer passes no owner, the device's main-group and sub-group maps
// (GrpAdrMainMap, GrpAdrSubMap), TDM::GroupAddressLevels == 3,
// TDM::GroupAddressView == 2, an empty map and an empty list.
//
// CheckGaConsistence(records): 1 when every used address is in order (then
// each entry's target is its address and no dialog is shown) or the user chose
// OK; any other value (the dialog's Abort) ends the import. The map then holds
// per used address the target (0 = drop the link) and the list the addresses
// to create.
//
// KonvertEtsGAId(subGroupId, subGroups, address, objectType, unused, status):
// true with the sub group's ETS id when a sub group of that address fits the
// object type (a sub group without linked objects, type -1, fits any);
// status 0 in order, 1 wrong type, 2 missing.
class TFDlgGaCheck : public QDialog, public ui::IModalDialog {
public:
    TFDlgGaCheck(QWidget* owner, const TGrpAdrObjektMap& mainGroups, const TGrpAdrObjektMap& subGroups,
                 bool threeLevels, bool freeView, TGaCheckMap* usedAddresses, TNewGroupAddrList* toCreate);
    ~TFDlgGaCheck() override;

    int CheckGaConsistence(TDatenManager<TDatenStruktur>* records);

    static bool KonvertEtsGAId(long* subGroupId, const TGrpAdrObjektMap& subGroups, unsigned short address,
                               int objectType, std::string* unused, char* status);
    static std::string GetObjTypText(int objectType);

    // The address columns: the address in the dialog's view; outside the
    // free view nothing for 0.
    std::string GetGroupAddressString(unsigned short address, bool threeLevels) const;
    std::string GrpAddrString(unsigned short address) const;

    // ui::IModalDialog. Steps: Erzeugen ("Fehlende GA erzeugen"),
    // Ändern=<Ist-Adresse> (the change dialog of that entry, which takes the
    // next answer), Zustand, OK, Cancel (Abort, which ends the import).
    std::string ModalCaption() const override;
    std::string ModalName() const override { return "TFDlgGaCheck"; }
    int ExecModal() override;
    int ApplyScriptAnswer(const std::string& answer) override;

    // The list, as ShowDialog sets it up.
    void InitListView();
    void FillListView();
    void SetFocusListView();

    // The handlers, as the controls call them.
    void ListViewColumnClick(int column);
    void ButtonChangeClick();
    void ListViewDblClick();
    void ButtonCreateFailedGaClick();
    void ButtonOkClick();
    void ButtonCancelClick();

    // Sorting of two entries by a column (0 address, 1 target, 2 type,
    // 3 status): 1 when b's value is less than a's, -1 when greater, 0 when
    // equal; turned when not ascending.
    static int ListViewCompare(const TRecGroupAddrInfo& a, const TRecGroupAddrInfo& b, int column, bool ascending);
    int SortColumn() const { return SortCol; }
    bool SortAscending() const { return Ascending; }

    // The entry an item shows (a copy of the map's entry); NULL for none.
    static const TRecGroupAddrInfo* ItemData(const QTreeWidgetItem* item);
    // The item of an Ist-Adresse as the list shows it; NULL for none.
    QTreeWidgetItem* FindItem(const std::string& istAdresse) const;

    QTreeWidget* ListView;
    QPushButton* ButtonCreateFailedGa;
    QPushButton* ButtonChange;
    QPushButton* ButtonOk;
    QPushButton* ButtonCancel;

private:
    int ShowDialog();
    // The change dialog for the selected entry (ButtonChange, double click).
    void EditGroupAddress();
    // Shows the change dialog of an entry; its modal result.
    int ShowChangeDialog(const TRecGroupAddrInfo& entry, int& target);
    void SortListView();
    void SetItem(QTreeWidgetItem* item, const TRecGroupAddrInfo& info);

    const TGrpAdrObjektMap& MainGroups;
    const TGrpAdrObjektMap& SubGroups;
    bool ThreeLevels;
    bool FreeView;
    TGaCheckMap* Used;
    TNewGroupAddrList* ToCreate;
    int SortCol = 0;
    bool Ascending = true;
};
