#include "platform/marvoetsh/GrpAdr.h"

TMarvoGrpAdrBasis::TMarvoGrpAdrBasis(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                     int anzahl, const TGrpAdrDaten& daten)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name.empty() ? daten.Name : name, 0),
      Daten(daten),
      Anzahl(anzahl)
{
    if (Daten.Name.empty())
        Daten.Name = Name;
}

unsigned short TMarvoGrpAdrBasis::GetKomplettGrpAdr(int) const { return Daten.KomplettGrpAdr; }

std::string TMarvoGrpAdrBasis::GetKomplettGrpAdrString(int etsId) const
{
    return std::to_string(GetKomplettGrpAdr(etsId));
}

std::string TMarvoGrpAdrBasis::AdressText(unsigned short a, int stufen) const
{
    const unsigned haupt = (a >> 11) & 0x1F;
    if (stufen == 1)
        return std::to_string(haupt);
    if (Dreistufig) {
        const unsigned mitte = (a >> 8) & 0x7;
        if (stufen == 2)
            return std::to_string(haupt) + "/" + std::to_string(mitte);
        return std::to_string(haupt) + "/" + std::to_string(mitte) + "/" + std::to_string(a & 0xFF);
    }
    return std::to_string(haupt) + "/" + std::to_string(a & 0x7FF);
}

std::string TMarvoGrpAdrBasis::GetName(bool decorated) const
{
    if (!decorated)
        return Name;
    return AdressText(GetKomplettGrpAdr(0), 3) + " " + Name;
}

TMarvoGrpAdrMain::TMarvoGrpAdrMain(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                   int anzahl, TEtsMainGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, anzahl, daten), Group(group)
{
}

unsigned short TMarvoGrpAdrMain::GetKomplettGrpAdr(int) const
{
    return static_cast<unsigned short>((Daten.GrpAddr & 0x1F) << 11);
}

std::string TMarvoGrpAdrMain::GetName(bool decorated) const
{
    return decorated ? std::to_string(Daten.GrpAddr) + " " + Name : Name;
}

TMarvoGrpAdrMiddle::TMarvoGrpAdrMiddle(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                       int anzahl, TEtsMiddleGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, anzahl, daten), Group(group)
{
}

std::string TMarvoGrpAdrMiddle::GetName(bool decorated) const
{
    return decorated ? AdressText(GetKomplettGrpAdr(0), 2) + " " + Name : Name;
}

TMarvoGrpAdrSub::TMarvoGrpAdrSub(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                                 int anzahl, TEtsSubGroup* group, const TGrpAdrDaten& daten)
    : TMarvoGrpAdrBasis(mainWindow, systemHandle, parentHandle, name, anzahl, daten), Group(group)
{
}

TGrpAdrOrdner::TGrpAdrOrdner(HWND mainWindow, int systemHandle, int parentHandle, const std::string& name,
                             int anzahl, int handle)
    : TDataBasis(mainWindow, systemHandle, parentHandle, name, handle), Anzahl(anzahl)
{
}
