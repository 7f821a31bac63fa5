// Small business objects for the project window's tests: any Datentyp,
// position id, visibility, own sub-objects, and drop answers that record
// what they were asked.
#pragma once

#include "platform/basicf/DataBasis.h"

#include <stdexcept>
#include <string>
#include <vector>

// This test object answers the tree's questions from plain fields: its Datentyp, visibility, image
// index, info window, own children and drop answers are all set by the test.
class TreeTestObject : public TDataBasis {
public:
    TreeTestObject(int handle, int parent, short typ, const std::string& name, int posId = 0, bool visible = true)
        : TDataBasis(nullptr, 1, parent, name, handle), typ_(typ), visible_(visible)
    {
        PosId = posId;
    }
    short GetDatentyp() const override { return typ_; }
    bool IsVisible() const override { return visible_; }
    int GetImageIndex() const override { return image; }
    int HasInfoWindow() const override { return infoWindow; }
    // The bool argument is ignored, and the children are exactly the entries of own.
    int GetChildCount(bool) override { return static_cast<int>(own.size()); }
    TDataBasis* GetChild(int index, bool) override
    {
        // An index outside own gives nullptr rather than an exception.
        return index >= 0 && index < static_cast<int>(own.size()) ? own[static_cast<std::size_t>(index)] : nullptr;
    }
    bool AllowChildObject(TDataBasis* dragged) override
    {
        // The call is recorded before throwOnDrag is checked, so asked also grows when the call
        // throws.
        asked.push_back(dragged);
        if (throwOnDrag)
            throw std::runtime_error("Ziehen abgelehnt");
        return allow;
    }
    void DropObject(TDataBasis* dragged) override
    {
        // As with asked, the drop is recorded before any exception.
        dropped.push_back(dragged);
        if (throwOnDrag)
            throw std::runtime_error("Ablegen fehlgeschlagen");
    }
    bool HasGlobalParameter() const override { return globalParameter; }
    void SetVisible(bool v) { visible_ = v; }

    // The default image index is 5, which the tree tests expect on nodes of unchanged objects.
    int image = 5;
    int infoWindow = 0;
    // While allow is false, every child object is refused until a test sets it to true.
    bool allow = false;
    bool throwOnDrag = false;
    bool globalParameter = false;
    std::vector<TDataBasis*> own;  // sub-objects answered by GetChild
    std::vector<TDataBasis*> asked;
    std::vector<TDataBasis*> dropped;

private:
    short typ_;
    bool visible_;
};
