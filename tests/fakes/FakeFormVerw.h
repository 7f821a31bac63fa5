// A project window with a plain list of tree nodes, recording what the
// device code does to it.
#pragma once

#include "app/FormServices.h"
#include "platform/rtl/Classes.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// Expanded and selected are fixed at construction. The device code can read them but nothing here
// changes them.
class FakeTreeNode : public ITreeNode {
public:
    FakeTreeNode(TDataBasis* data, bool expanded, bool selected) : data_(data), expanded_(expanded), selected_(selected) {}
    bool Expanded() const override { return expanded_; }
    bool Selected() const override { return selected_; }
    TDataBasis* Data() const override { return data_; }

private:
    TDataBasis* data_;
    bool expanded_;
    bool selected_;
};

// Owns its nodes, so Clear and erase free them. Item uses at(), so an index outside 0..Count()-1
// throws std::out_of_range. `updates` goes up on BeginUpdate and down on EndUpdate, and is back at
// zero after balanced pairs.
class FakeTreeNodes : public ITreeNodes {
public:
    std::vector<std::unique_ptr<FakeTreeNode>> nodes;
    int updates = 0;
    int Count() const override { return static_cast<int>(nodes.size()); }
    ITreeNode* Item(int index) const override { return nodes.at(static_cast<std::size_t>(index)).get(); }
    void Clear() override { nodes.clear(); }
    void BeginUpdate() override { ++updates; }
    void EndUpdate() override { --updates; }
};

class FakeFormVerw : public IFormVerw {
public:
    explicit FakeFormVerw(int number) : number_(number) {}

    std::vector<std::string> calls;
    FakeTreeNodes tree;
    std::vector<int> expanded;
    int selectHandle = 0;
    TDeviceInstanz* device = nullptr;

    void SetDeviceInstanz(TDeviceInstanz* d) override
    {
        device = d;
        calls.push_back("SetDeviceInstanz");
    }
    void InitData(HWND) override { calls.push_back("InitData"); }
    void InitGrpAdr(HWND, TDataBasis*) override { calls.push_back("InitGrpAdr"); }
    void DeleteGrpAdr() override { calls.push_back("DeleteGrpAdr"); }
    // A null parent adds nothing and answers null. Any other parent appends a collapsed,
    // unselected node to the one flat list, so parentage is not kept. The returned pointer stays
    // valid until that node is deleted or the tree cleared.
    ITreeNode* AddChildNode2Data(TDataBasis* parent, TDataBasis* object, bool) override
    {
        if (!parent)
            return nullptr;
        tree.nodes.push_back(std::make_unique<FakeTreeNode>(object, false, false));
        return tree.nodes.back().get();
    }
    // Removes only the first node whose data is `object`, and ignores the node argument. With no
    // match nothing changes.
    void DeleteNode(ITreeNode*, TDataBasis* object) override
    {
        for (auto it = tree.nodes.begin(); it != tree.nodes.end(); ++it)
            if ((*it)->Data() == object) {
                tree.nodes.erase(it);
                return;
            }
    }
    int GetInstanceNumber() const override { return number_; }
    // Clears the list first, then writes each entry of `expanded` as a decimal line.
    void GetListExpandedTreeNodes(rtl::TStrings* list) override
    {
        list->Clear();
        for (int h : expanded)
            list->Add(std::to_string(h));
    }
    // selectHandle becomes 1 even for an empty list. Every line is parsed before `expanded` is
    // replaced, so one bad line throws and leaves `expanded` as it was. For example, {"12","7"}
    // gives expanded {12,7} and selectHandle 12, while "12a" parses 2 of 3 characters and throws
    // std::invalid_argument.
    void SetListExpandedTreeNodes(const std::vector<std::string>& lines) override
    {
        selectHandle = 1;
        if (lines.empty())
            return;
        std::vector<int> parsed;
        for (const auto& l : lines) {
            std::size_t used = 0;
            const int v = std::stoi(l, &used);  // a line that is no number throws
            if (used != l.size())
                throw std::invalid_argument(l);
            parsed.push_back(v);
        }
        expanded = parsed;
        selectHandle = parsed.front();
    }
    // Unlike the text overload, this leaves selectHandle untouched.
    void SetListExpandedTreeNodes(std::vector<int> handles) override { expanded = std::move(handles); }
    ITreeNodes* TreeNodes() override { return &tree; }

private:
    int number_;
};
