// The steps the controller and the extension unit share: creating one
// business object below its parent and removing it again.
#pragma once

#include "device/DevInstQelto.h"
#include "device/DevInstQelto_FunktionsHelfer.h"
#include "app/FormServices.h"
#include "app/TextCatalogue.h"
#include "platform/rtrfktdovra/RtrFunktion.h"

namespace regler {

// The first registered child of the Datentyp, in store order.
inline TDataBasis* Kind(TDeviceInstanz& device, TDataBasis* parent, short typ)
{
    if (!parent)
        return nullptr;
    for (TDataBasis* child : device.Children(parent))
        if (child->GetDatentyp() == typ)
            return child;
    return nullptr;
}

// Creates the object of the Datentyp below the parent unless one is there:
// position, record, registration, node, then its communication objects.
// NULL when one was there or the maker made none.
inline TDataBasis* Neu(TDeviceInstanzQelto& device, TDataBasis* parent, short typ, int position, int text,
                       bool withNodes)
{
    if (!parent || Kind(device, parent, typ))
        return nullptr;
    TDataBasis* object = device.NeuesReglerObjekt(typ, device.GetMainFormHandle(), parent->GetSystemHandle(),
                                                  parent->GetHandle(), LoadCatalogueText(text), 0);
    if (!object)
        return nullptr;
    object->SetPosId(position);
    object->WriteDatenSatz(device.GetDatenSatz(object));
    device.SetPointer2List(object);
    if (withNodes && device.FormVerw)
        device.FormVerw->AddChildNode2Data(parent, object, true);
    if (auto* teil = dynamic_cast<TReglerBasis*>(object))
        teil->CreateObjects();
    return object;
}

// Removes the object: its communication objects first (when it is of a
// maker class), then record and chain, node and registration.
inline void Entferne(TDeviceInstanz& device, TDataBasis* object)
{
    if (auto* teil = dynamic_cast<TReglerBasis*>(object))
        teil->DeleteObjects();
    device.DeleteDatenSatzAndNext(object);
    if (device.FormVerw)
        device.FormVerw->DeleteNode(nullptr, object);
    device.DeletePointerFromList(object);
}

// Removes the first child of the Datentyp; false when there is none.
inline bool EntferneKind(TDeviceInstanz& device, TDataBasis* parent, short typ)
{
    TDataBasis* object = Kind(device, parent, typ);
    if (!object)
        return false;
    Entferne(device, object);
    return true;
}

// The brackets around a structural change of the project window's tree.
using devqelto::TTreeGuard;

}  // namespace regler
