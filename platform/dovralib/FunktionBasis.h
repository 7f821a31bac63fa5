// The shared base of the function libraries: TFunktionBasis for the
// function objects (key and rocker functions, ...), TFunktionsContainer for
// the objects that hold one function (keys, rockers).
#pragma once

#include "platform/basicf/DataBasis.h"

class TFunktionBasis : public TDataBasis {
public:
    TFunktionBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);

    int GetImageIndex() const override { return ImgFunktion; }

    // Called once after a new object has its position, record, registration
    // and node: the object makes its sub-objects (communication objects).
    virtual bool CreateObjects();
    // Called before the object's record, node and registration go.
    virtual bool DeleteObjects();
    // Called on a new object before its record is written: the defaults of
    // the parameter table.
    virtual void SetDefaultValues();
};

class TFunktionsContainer : public TDataBasis {
public:
    TFunktionsContainer(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name, int handle);

    // In slot order.
    // Makes the container's function; `funktionEin`: the function is on.
    virtual bool InitFunktion(bool funktionEin) = 0;
    // Removes the function with its objects.
    virtual bool DeleteFunktion() = 0;
    // Checks the function against the device's settings: `aenderung` tells
    // whether a change is needed; with `anwenden` the change is made.
    virtual bool CheckFunktion(bool& aenderung, bool anwenden) = 0;
    // The same for the parameter values of the function.
    virtual bool CheckFunktionValues(bool& aenderung, bool anwenden) = 0;

    virtual bool CreateObjects();
    virtual bool DeleteObjects();
    virtual void SetDefaultValues();
};
