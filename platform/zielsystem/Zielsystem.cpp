#include "platform/zielsystem/Zielsystem.h"

#include "platform/ets2cdi/Ets2Cdi.h"

TQeltoZielsystem::TQeltoZielsystem(TEts2Cdi* link, TEtsDeviceParam* deviceParam)
    : link_(link), deviceParam_(deviceParam)
{
}

TQeltoZielsystem::~TQeltoZielsystem() = default;

void TQeltoZielsystem::SetFlags(bool all, bool params, bool scenes, bool rtrTimes, bool times1, bool times2)
{
    const bool f[6] = {all, params, scenes, rtrTimes, times1, times2};
    for (int i = 0; i < 6; ++i)
        flags_[i] = f[i];
}

void TQeltoZielsystem::GetFlags(bool flags[6]) const
{
    for (int i = 0; i < 6; ++i)
        flags[i] = flags_[i];
}

bool TQeltoZielsystem::Fail(const std::string& text)
{
    lastError_ = text;
    return false;
}

bool TQeltoZielsystem::ProgPhysAddress()
{
    lastError_.clear();
    if (medium_ != mdEts)
        return Fail("Die physikalische Adresse kann nur über den Bus programmiert werden.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät für die Programmierung angegeben.");
    if (!link_->CoProgramPhysAddress(static_cast<std::int32_t>(deviceId_), newPhysAddr_))
        return Fail("Die physikalische Adresse wurde nicht programmiert.");
    return true;
}

bool TQeltoZielsystem::Auslesen()
{
    lastError_.clear();
    readOut_ = false;
    readImage_.clear();
    readPhysAddr_ = 0;
    if (medium_ != mdEts)
        return Fail("Das Gerät kann nur über den Bus ausgelesen werden.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät zum Auslesen angegeben.");
    if (!link_->CoReadDownloadState(static_cast<std::int32_t>(deviceId_), &readPhysAddr_, &readImage_))
        return Fail("Das Gerät antwortet nicht.");
    readOut_ = true;
    return true;
}

bool TQeltoZielsystem::Download()
{
    lastError_.clear();
    if (medium_ != mdEts)
        return Fail("Der Download ist nur über den Bus möglich.");
    if (!link_ || deviceId_ <= 0)
        return Fail("Kein Gerät für den Download angegeben.");
    if (!readOut_)
        return Fail("Das Gerät wurde vor dem Download nicht ausgelesen.");
    if (image_.empty())
        return Fail("Es gibt keine übersetzten Gerätedaten für den Download.");
    if (!link_->CoDownloadApplication(static_cast<std::int32_t>(deviceId_), image_.data(),
                                      static_cast<unsigned long>(image_.size())))
        return Fail("Der Download in das Gerät ist fehlgeschlagen.");
    return true;
}
