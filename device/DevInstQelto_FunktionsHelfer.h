// Small steps that the units of the display device share: the brackets around
// a change of the project window's tree, the registered children of a
// Datentyp, the last steps of a removal and the Datentyp of a request's
// sender.
#pragma once

#include "app/FormServices.h"
#include "device/DevInstQelto.h"
#include "platform/basicf/DataBasis.h"

#include <vector>

namespace devqelto {

// The brackets around a structural change of the project window's tree;
// without a window there is nothing to bracket.
class TTreeGuard {
public:
    explicit TTreeGuard(IFormVerw* form) : nodes_(form ? form->TreeNodes() : nullptr)
    {
        if (nodes_)
            nodes_->BeginUpdate();
    }
    ~TTreeGuard()
    {
        if (nodes_)
            nodes_->EndUpdate();
    }
    TTreeGuard(const TTreeGuard&) = delete;
    TTreeGuard& operator=(const TTreeGuard&) = delete;

private:
    ITreeNodes* nodes_;
};

// The registered children of the parent with the Datentyp, in store order.
inline std::vector<TDataBasis*> KinderVomTyp(TDeviceInstanz& device, TDataBasis* parent, short typ)
{
    std::vector<TDataBasis*> out;
    if (!parent)
        return out;
    for (TDataBasis* child : device.Children(parent))
        if (child->GetDatentyp() == typ)
            out.push_back(child);
    return out;
}

// Position, record, registration and (with nodes) the node of a new object.
inline void Einhaengen(TDeviceInstanz& device, TDataBasis* parent, TDataBasis* object, int position, bool withNodes)
{
    object->SetPosId(position);
    object->WriteDatenSatz(device.GetDatenSatz(object));
    device.SetPointer2List(object);
    if (withNodes && device.FormVerw)
        device.FormVerw->AddChildNode2Data(parent, object, true);
}

// The last steps of a removal: record with its chain, node, registration.
inline void Entferne(TDeviceInstanz& device, TDataBasis* object)
{
    device.DeleteDatenSatzAndNext(object);
    if (device.FormVerw)
        device.FormVerw->DeleteNode(nullptr, object);
    device.DeletePointerFromList(object);
}

// The Datentyp of the request's sender: its object, else its record; 0 for
// neither.
inline short SenderTyp(const tagRecDatenTransport* request)
{
    if (request->Sender)
        return request->Sender->GetDatentyp();
    if (request->SenderDatensatz)
        return request->SenderDatensatz->Typ;
    return 0;
}

}  // namespace devqelto
