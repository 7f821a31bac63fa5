/*
 * Fills the preview for the Qelto display device: a front picture with up to five key pairs and a
 * display picture with two text lines. Pictures are read from imageDir as BMP files named after
 * the device type. UpdateData first writes the display lines for the given object, then lays out
 * the keys from the device's key/rocker settings. Every element is a button on one of the two
 * images, with a preview-data entry whose identifier is fixed: 2 and 3 for the lines, 4 to 13 for
 * the keys. Each update reuses an existing entry with the same identifier and only adds buttons
 * for new ones. A click on a key selects it, shows its texts and asks for its tree node.
 */
#include "preview/PreviewManagerQelto.h"

#include "app/Consts.h"
#include "app/Guards.h"
#include "app/TextCatalogue.h"
#include "device/DevInstQelto.h"
#include "platform/basicf/Datentyp.h"
#include "platform/dovralib/FunktionBasis.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "platform/tsfktdovra/TsFunktion.h"
#include "platform/ui/Modal.h"
#include "platform/win/FileIo.h"

#include <QFile>

namespace {

// Identifiers of the elements.
constexpr int kZeile1 = 2;
constexpr int kZeile2 = 3;
// Ten key identifiers, one per key of five pairs: pair k uses 2k+2 and 2k+3.
constexpr int kErsteTaste = 4;
constexpr int kLetzteTaste = 13;
constexpr int kMaxPaare = 5;
// Where the display picture sits on the front.
constexpr int kDisplayLeft = 21;
constexpr int kDisplayTop = 25;
const std::string kFileSmallDisplay = "SmallDisplay";
const std::string kExtBitmap = "bmp";
// Our own text: a preview picture that cannot be read.
constexpr int kTxtBildFehlt = 32760;

// The values of the button records per element kind (flags 0 to 6).
TButtonData Record(const QRect& r, int identifier, const std::string& hint, std::initializer_list<int> flags)
{
    // The flags are written in order into b.Flags from index 0.
    TButtonData b;
    int i = 0;
    for (int f : flags)
        b.Flags[i++] = static_cast<std::uint8_t>(f);
    b.Identifier = identifier;
    b.Left = r.x();
    b.Top = r.y();
    b.Width = r.width();
    b.Height = r.height();
    b.Hint = hint;
    return b;
}

// A bitmap file as the preview takes it: a whole BMP file. A missing, empty
// or cut file, or one of another kind, answers false.
bool ReadBmp(const std::string& file, TBitmap& out)
{
    QFile f(QString::fromStdString(file));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = f.readAll();
    // At least 26 bytes and the "BM" signature; anything shorter is taken as not a BMP file.
    if (bytes.size() < 26 || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // The little-endian file size from bytes 2 to 5 of the header. Example: a declared size of
    // 1000 on a 900-byte file answers false.
    const quint32 declared = p[2] | (p[3] << 8) | (p[4] << 16) | (static_cast<quint32>(p[5]) << 24);
    if (declared > static_cast<quint32>(bytes.size()))
        return false;  // cut short
    QImage image;
    if (!image.loadFromData(bytes, "BMP") || image.isNull())
        return false;
    // Stored as 32-bit RGB whatever the file's own depth.
    out = image.convertToFormat(QImage::Format_RGB32);
    return true;
}

}  // namespace

TPreviewManagerQelto::TPreviewManagerQelto(QWidget* owner, HWND targetWindow, TDeviceInstanz* device,
                                           const std::string& imageDir, int deviceType)
    : TPreviewManager(owner, targetWindow, device), deviceType_(deviceType)
{
    // Two 120x8 line rectangles, one below the other, on the display picture.
    displayRects_ = {QRect(0, 0, 120, 8), QRect(0, 8, 120, 8)};
    // Row r gives the left key at (5, 51+50r) and the right one at (83, 51+50r), each 77x48, at
    // indices 2r and 2r+1. Example: r 2 puts both keys at y 151.
    for (int r = 0; r < kMaxPaare; ++r) {
        keyRects_.emplace_back(5, 51 + 50 * r, 77, 48);
        keyRects_.emplace_back(83, 51 + 50 * r, 77, 48);
    }
    imageDir_ = imageDir;
    // A trailing slash is added unless the directory is empty, so the file names can be appended
    // directly.
    if (!imageDir_.empty() && imageDir_.back() != '/')
        imageDir_ += '/';
    // The type number as a number: the host's text of it may carry blanks.
    frontFile_ = imageDir_ + std::to_string(deviceType) + "." + kExtBitmap;
    displayFile_ = imageDir_ + kFileSmallDisplay + "." + kExtBitmap;
}

TPreviewManagerQelto::~TPreviewManagerQelto()
{
    // The elements' lines draw on the window's canvases: the base deletes
    // the window first, the bitmaps go with this object.
}

// Null when the device is not a Qelto device; every caller checks it.
TDeviceInstanzQelto* TPreviewManagerQelto::Qelto() const { return dynamic_cast<TDeviceInstanzQelto*>(device_); }

// On failure the bitmap passed in is left unchanged, and an error box names the file in place of
// the first "%s" of the catalogue text.
bool TPreviewManagerQelto::LoadBitmap(const std::string& file, std::unique_ptr<TBitmap>& bitmap)
{
    auto image = std::make_unique<TBitmap>();
    if (!ReadBmp(file, *image)) {
        std::string text = LoadCatalogueText(kTxtBildFehlt);
        if (const auto at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, file);
        ui::MessageBox(text, LoadCatalogueText(9099), ui::MB_OK | ui::MB_ICONERROR);
        return false;
    }
    bitmap = std::move(image);
    return true;
}

bool TPreviewManagerQelto::LoadBmpQelto() { return LoadBitmap(frontFile_, frontBitmap_); }
bool TPreviewManagerQelto::LoadBmpDisplay() { return LoadBitmap(displayFile_, displayBitmap_); }

// Short-circuits: the display picture is not read when the front picture fails.
bool TPreviewManagerQelto::LoadImages() { return LoadBmpQelto() && LoadBmpDisplay(); }

bool TPreviewManagerQelto::InitGrundelemente()
{
    if (!window_ || !frontBitmap_)
        return false;
    TImageData data;
    data.Bitmap = frontBitmap_.get();
    data.Left = 0;
    data.Top = 0;
    // Only an id above 0 counts as success; NextImageId answers -1 when ids run out.
    frontImageId_ = window_->AddImage(data);
    return frontImageId_ > 0;
}

bool TPreviewManagerQelto::InitDisplayElemente(bool displayOnly)
{
    if (!window_ || !displayBitmap_)
        return false;
    TImageData data;
    data.Bitmap = displayBitmap_.get();
    // The display-only view puts the display picture at the origin; the full view places it on the
    // front at (21,25).
    data.Left = displayOnly ? 0 : kDisplayLeft;
    data.Top = displayOnly ? 0 : kDisplayTop;
    displayImageId_ = window_->AddImage(data);
    return displayImageId_ > 0;
}

// The base Init must run first: it creates the window that the image steps add to. A false return
// after it leaves the window in place.
bool TPreviewManagerQelto::Init(TDataBasis* selected)
{
    if (!TPreviewManager::Init(selected))
        return false;
    if (!LoadImages() || !InitGrundelemente() || !InitDisplayElemente(false))
        return false;
    transparentColour_ = clPreviewTransparent;
    UpdateData(selected, false);
    return true;
}

// Only the display picture is used; the front image id stays unset, so no key can be placed.
bool TPreviewManagerQelto::InitSmall(TDataBasis* selected)
{
    if (!TPreviewManager::Init(selected))
        return false;
    // The display-only view needs the display picture only.
    if (!LoadBmpDisplay() || !InitDisplayElemente(true))
        return false;
    transparentColour_ = clPreviewTransparent;
    UpdateData(selected, false);
    return true;
}

void TPreviewManagerQelto::UpdateData(TDataBasis* object, bool clearFirst)
{
    if (clearFirst)
        ClearPreviewData();
    // kErsteTaste gives button number 1, which is odd, so a rocker shows its first help text.
    UpdateDisplayData(object, kErsteTaste);
    UpdateTastenAnordnungData(object);
}

void TPreviewManagerQelto::UpdateDisplayData(TDataBasis* object, int identifier)
{
    if (!device_ || !window_)
        return;
    // With no object selected the lines are removed and the plain display picture is restored.
    if (!object) {
        ClearDisplayZeilen();
        return;
    }
    TDeviceInstanzQelto* dev = Qelto();
    TQeltoSystem* system = dev ? dev->GetPointerFromSystem() : nullptr;
    if (!system)
        return;
    // With the key help function set, keys and rockers show their help texts; otherwise the
    // device's basic display is shown.
    const bool hilfe = system->GetValueOfTastenHilfeFunktion() == 1;
    switch (object->GetDatentyp()) {
    case dtQeltoDisplay:
    case dtSchaltuhr:
        LoadDisplayZeilen(object, identifier);
        return;
    case dtTsTaste:
    case dtTsWippe:
        if (hilfe)
            LoadDisplayZeilen(object, identifier);
        else
            ShowGrundAnzeige();
        return;
    case dtEtsObjekt:
    case dtEtsObjekt807: {
        TDataBasis* parent = nullptr;
        // An ETS object shows its parent's preview, and then its own tree node is selected; with
        // no parent found only the lines are removed.
        if (device_->GetDataPointer(object->GetParentHandle(), parent) && parent) {
            UpdateData(parent, false);
            SelectTreeNode(object);
        } else {
            ClearDisplayZeilen();
        }
        return;
    }
    default:
        ShowGrundAnzeige();
        return;
    }
}

bool TPreviewManagerQelto::LoadDisplayZeilen(TDataBasis* object, int identifier)
{
    return InitDisplayZeilen(object, GetButtonNumberFromIdentifier(identifier));
}

// The texts are chosen by data type; for a rocker, even button numbers take the second help text.
// Unknown types leave both lines empty but still place them.
bool TPreviewManagerQelto::InitDisplayZeilen(TDataBasis* object, int buttonNumber)
{
    TDeviceInstanzQelto* dev = Qelto();
    if (!object || !window_ || !dev || !dev->GetPointerFromSystem())
        return false;
    std::string text1, text2;
    switch (object->GetDatentyp()) {
    case dtQeltoDisplay:
        if (auto* display = dynamic_cast<TQeltoDisplay*>(object))
            display->GetDisplayTexte(text1, text2);
        break;
    case dtTsTaste:
        if (auto* taste = dynamic_cast<TTsTaste*>(object))
            text2 = taste->GetTastenHilfeText1();
        break;
    case dtTsWippe:
        if (auto* wippe = dynamic_cast<TTsWippe*>(object))
            text2 = GetWippenSeite(buttonNumber) == 2 ? wippe->GetTastenHilfeText2() : wippe->GetTastenHilfeText1();
        break;
    case dtSchaltuhr:
        if (auto* uhr = dynamic_cast<TSchaltuhr*>(object))
            text1 = uhr->GetText();
        text2 = LoadCatalogueText(16222);  // "Schaltuhr"
        break;
    default:
        break;
    }
    // Both lines get the object's name as hint.
    const std::string hint = object->GetName(true);
    PlaceDisplayLine(kZeile1, displayRects_[0], text1, object, hint, true);
    PlaceDisplayLine(kZeile2, displayRects_[1], text2, object, hint, true);
    window_->RefreshImage(displayImageId_);
    return true;
}

// The entry for each line keeps its TDisplayZeile in Zeile1; Zeile2 stays null for display
// entries.
void TPreviewManagerQelto::PlaceDisplayLine(int identifier, const QRect& rect, const std::string& text,
                                            TDataBasis* data, const std::string& hint, bool ofObject)
{
    TDisplayZeile* line = nullptr;
    int buttonId = -1;
    // An existing line is reused: its hint is replaced (an empty one when ofObject is false), and
    // its text and offsets are reset.
    if (TPreviewData* entry = GetPreviewData(identifier)) {
        buttonId = entry->ButtonId;
        window_->SetButtonHint(buttonId, hint);
        line = entry->Zeile1;
        if (line) {
            line->Clear();
            line->SetText(text);
            line->SetOffset(0);
            line->SetOffsetTop(0);
        }
    } else {
        // New buttons differ by the fifth flag and by the hint, which is set only for lines shown
        // for an object.
        const TButtonData record = ofObject ? Record(rect, identifier, hint, {0, 0, 0, 0, 1, 0, 1})
                                            : Record(rect, identifier, std::string(), {0, 0, 0, 0, 0, 0, 1});
        buttonId = window_->AddButton(displayImageId_, record);
        // The line draws on the button's canvas; without a canvas no line is made and the entry
        // holds none.
        if (TCanvas* canvas = window_->GetButtonCanvas(buttonId)) {
            line = new TDisplayZeile(canvas, -1, 1, chars_, lineColour_, transparentColour_);
            line->SetText(text);
            line->SetOffset(0);
            line->SetOffsetTop(0);
        }
    }
    // The line is passed back, so ChangeOrAddPreviewData does not delete it.
    ChangeOrAddPreviewData(data, identifier, buttonId, -1, line, nullptr);
    if (line) {
        line->Draw();
        window_->RefreshButton(buttonId);
    }
}

// The device's own display texts, shown without a data object behind the lines.
void TPreviewManagerQelto::ShowGrundAnzeige()
{
    TDeviceInstanzQelto* dev = Qelto();
    TQeltoDisplay* display = dev ? dev->GetPointerFromDisplay() : nullptr;
    if (!display)
        return;
    std::string text1, text2;
    display->GetDisplayTexte(text1, text2);
    ShowDisplayLines(text1, text2);
}

bool TPreviewManagerQelto::ShowDisplayLines(const std::string& text1, const std::string& text2)
{
    if (!window_)
        return false;
    PlaceDisplayLine(kZeile1, displayRects_[0], text1, nullptr, std::string(), false);
    PlaceDisplayLine(kZeile2, displayRects_[1], text2, nullptr, std::string(), false);
    window_->RefreshImage(displayImageId_);
    return true;
}

// Any failure to lay out the keys removes every key button and entry.
void TPreviewManagerQelto::UpdateTastenAnordnungData(TDataBasis* object)
{
    if (!LoadTastenAnordnung(object))
        ClearTastenAnordnung();
}

bool TPreviewManagerQelto::LoadTastenAnordnung(TDataBasis* object)
{
    TDeviceInstanzQelto* dev = Qelto();
    if (!dev)
        return false;
    TDataBasis* system = dev->GetDevice();
    // The key settings come from the device's TTsBetaetigung object; without one, no keys are
    // placed.
    auto* betaetigung = dynamic_cast<TTsBetaetigung*>(dev->GetPointerFromDatenTyp(system, dtTsBetaetigung));
    if (!betaetigung)
        return false;
    return InitTastenAnordnung(betaetigung, object);
}

// Appends to out, so several data types can be collected into one list.
void TPreviewManagerQelto::GetDataFromParent(TDataBasis* parent, short datentyp, std::list<TDataBasis*>& out)
{
    std::list<TDataBasis*> found;
    device_->GetAllPointerFromDatentyp(datentyp, &found, parent, false);
    out.insert(out.end(), found.begin(), found.end());
}

// Keys first, then rockers, keeping only objects that are TFunktionsContainer.
std::list<TDataBasis*> TPreviewManagerQelto::FillListTastenWippen(TDataBasis* betaetigung)
{
    std::list<TDataBasis*> all, list;
    GetDataFromParent(betaetigung, dtTsTaste, all);
    GetDataFromParent(betaetigung, dtTsWippe, all);
    for (TDataBasis* object : all)
        if (dynamic_cast<TFunktionsContainer*>(object))
            list.push_back(object);
    return list;
}

// Returns the first key with the number, or null.
TDataBasis* TPreviewManagerQelto::GetDataTaste(const std::list<TDataBasis*>& list, int nummer)
{
    for (TDataBasis* object : list)
        if (auto* taste = dynamic_cast<TTsTaste*>(object); taste && taste->GetTastenNummer() == nummer)
            return taste;
    return nullptr;
}

// Returns the first rocker with the number, or null.
TDataBasis* TPreviewManagerQelto::GetDataWippe(const std::list<TDataBasis*>& list, int nummer)
{
    for (TDataBasis* object : list)
        if (auto* wippe = dynamic_cast<TTsWippe*>(object); wippe && wippe->GetWippenNummer() == nummer)
            return wippe;
    return nullptr;
}

bool TPreviewManagerQelto::InitTastenAnordnung(TTsBetaetigung* betaetigung, TDataBasis* selected)
{
    if (!window_ || !betaetigung)
        return false;
    const int tasten = betaetigung->GetAnzahlTasten();
    if (tasten <= 0)
        return false;
    // Example: 7 keys give 3 pairs, 12 keys are capped at 5 pairs, and 1 key gives 0 pairs, which
    // returns false.
    const int paare = std::min(tasten / 2, kMaxPaare);
    if (paare == 0)
        return false;
    const std::list<TDataBasis*> list = FillListTastenWippen(betaetigung);
    for (int k = 1; k <= paare; ++k) {
        // Pair k uses identifiers 2k+2 and 2k+3 and rectangles 2k-2 and 2k-1. Example: k 1 gives 4
        // and 5 at indices 0 and 1; k 5 gives 12 and 13.
        const int left = 2 * k + 2, right = 2 * k + 3;
        const QRect& rl = keyRects_[static_cast<std::size_t>(2 * k - 2)];
        const QRect& rr = keyRects_[static_cast<std::size_t>(2 * k - 1)];
        // Mode 1 is two keys numbered 2k-1 and 2k; mode 2 is rocker number k on both halves, the
        // right one marked as the rocker's right side.
        switch (betaetigung->GetValueOfTastenpaar(k)) {
        case 1: {
            TDataBasis* a = GetDataTaste(list, 2 * k - 1);
            TDataBasis* b = GetDataTaste(list, 2 * k);
            // A missing object stops the layout with false, and UpdateTastenAnordnungData then
            // removes every key, including pairs already placed.
            if (!a || !b)
                return false;
            PlaceKey(left, rl, a, a == selected, false, a == selected);
            PlaceKey(right, rr, b, b == selected, false, b == selected);
            break;
        }
        case 2: {
            TDataBasis* w = GetDataWippe(list, k);
            if (!w)
                return false;
            PlaceKey(left, rl, w, w == selected, false, w == selected);
            PlaceKey(right, rr, w, w == selected, true, w == selected);
            break;
        }
        default:
            break;  // an unknown mode shows nothing for the pair
        }
    }
    window_->RefreshImage(frontImageId_);
    return true;
}

void TPreviewManagerQelto::PlaceKey(int identifier, const QRect& rect, TDataBasis* element, bool selected,
                                    bool rightOfRocker, bool createdSelected)
{
    const std::string hint = element->GetName(true);
    // An existing key keeps its button: only the hint, the selection and the entry's data object
    // are replaced.
    if (TPreviewData* entry = GetPreviewData(identifier)) {
        const int buttonId = entry->ButtonId;
        window_->SetButtonHint(buttonId, hint);
        // The right half of a rocker keeps the highlight a click on it gave
        // while the rocker stays selected (its left half takes the tree's
        // selection); with another object selected it goes.
        if (!rightOfRocker || !selected)
            window_->SelectButton(buttonId, selected);
        ChangeOrAddPreviewData(element, identifier, buttonId, -1, nullptr, nullptr);
        return;
    }
    // For a new button, createdSelected sets the second flag, so the selection is part of the
    // record itself.
    const TButtonData record = Record(rect, identifier, hint, {1, createdSelected ? 1 : 0, 0, 1, 1, 1, 1});
    const int buttonId = window_->AddButton(frontImageId_, record);
    ChangeOrAddPreviewData(element, identifier, buttonId, -1, nullptr, nullptr);
}

// Example: button number 2, from identifier 5, gives side 2.
int TPreviewManagerQelto::GetWippenSeite(int buttonNumber) { return buttonNumber % 2 != 0 ? 1 : 2; }

// Identifiers 4 to 13 give button numbers 1 to 10; anything else gives -1.
int TPreviewManagerQelto::GetButtonNumberFromIdentifier(int identifier)
{
    return identifier >= kErsteTaste && identifier <= kLetzteTaste ? identifier - 3 : -1;
}

int TPreviewManagerQelto::OnButtonClick(int, int, int identifier)
{
    TCursorHourGlass hourGlass;
    // Only the low byte is checked against the key range, but the whole identifier is used for the
    // lookup. Always returns -1.
    const int low = identifier & 0xFF;
    if (low >= kErsteTaste && low <= kLetzteTaste)
        SelectAnzeigelement(identifier);
    return -1;
}

void TPreviewManagerQelto::SelectAnzeigelement(int identifier)
{
    // Nothing happens without a window, an entry or a data object behind it.
    TPreviewData* entry = window_ ? GetPreviewData(identifier) : nullptr;
    if (!entry || !entry->Data)
        return;
    // A key or rocker a pair-mode change removed keeps its position until
    // the whole refresh the change posted is served; a click that comes
    // before it finds an object that is gone.
    if (!device_ || !device_->IsLiveObject(entry->Data))
        return;
    TDataBasis* data = entry->Data;
    // Selecting the button clears the selection on the other images.
    window_->SelectButton(entry->ButtonId, true);
    // The identifier chooses the rocker side whose help text is shown.
    UpdateDisplayData(data, identifier);
    SelectTreeNode(data);
}

void TPreviewManagerQelto::ClearDisplayZeilen()
{
    // The plain display picture is set again without fitting and repainted, which wipes the drawn
    // lines.
    if (window_ && displayBitmap_)
        window_->SetImageBitmap(displayImageId_, displayBitmap_.get(), false, true);
    CheckButtonInUse(kZeile1, kZeile2);
}

void TPreviewManagerQelto::ClearTastenAnordnung() { CheckButtonInUse(kErsteTaste, kLetzteTaste); }

void TPreviewManagerQelto::ClearPreviewData()
{
    ClearDisplayZeilen();
    ClearTastenAnordnung();
}

// For each identifier in first..last with an entry, the button is deleted first, then the entry
// together with its lines.
void TPreviewManagerQelto::CheckButtonInUse(int first, int last)
{
    if (!window_)
        return;
    for (int id = first; id <= last; ++id)
        if (TPreviewData* entry = GetPreviewData(id)) {
            window_->DeleteButton(entry->ButtonId);
            DeletePreviewDataByIdentifier(id);
        }
}

QRect TPreviewManagerQelto::ElementRect(int identifier)
{
    TPreviewData* entry = GetPreviewData(identifier);
    if (!entry || !window_)
        return {};
    TPreviewImage* image = window_->FindImage(TFDlgPreviewSensitive::GetImageId(entry->ButtonId));
    TImageButton* button = image ? image->FindButton(entry->ButtonId) : nullptr;
    if (!button)
        return {};
    return button->Rect().translated(image->pos());
}
