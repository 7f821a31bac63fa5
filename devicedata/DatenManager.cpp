/*
 * Holds the record container's out-of-line parts: the message box that FilterStandard shows, the
 * file writer behind SaveToFile, and the single instantiation for TDatenStruktur that the header's
 * extern template declaration relies on.
 */
#include "devicedata/DatenManager.h"

#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"

namespace datenmanager_detail {

const char* const kFilterStandardText =
    "Bitte Funktion TDatenManager<T>::FilterFeldName benutzen, bnis diese hier repariert ist.\nDanke!";
const char* const kFilterStandardCaption = "TDatenManager<T>::FilterStandard";

void ZeigeFilterStandard()
{
    ui::MessageBox(kFilterStandardText, kFilterStandardCaption, ui::MB_OK);
}

void SchreibeDatei(const std::string& FileName, const std::string& text)
{
    // A false result becomes rtl::EStreamError naming the file, the exception SaveToFile's callers
    // are told to expect.
    if (!win::WriteWholeFileAtomic(FileName, text))
        throw rtl::EStreamError("Die Datei kann nicht geschrieben werden: " + FileName);
}

}  // namespace datenmanager_detail

template class TDatenManager<TDatenStruktur>;
