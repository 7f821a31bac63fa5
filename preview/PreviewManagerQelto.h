// The display device's preview: a picture of the device front, the display
// picture on it at (21, 25) with the two display lines drawn in the device's
// glyphs, and up to ten clickable key positions in five rows of two on the
// front, each pair two keys or one rocker as the key operation says. The
// display lines and the highlighted key follow the object selected in the
// project window; a click on a key or rocker selects its node there. The
// display-only view shows the display picture alone.
//
// Element identifiers: 2 and 3 the display lines, 2k + 2 and 2k + 3 the left
// and right position of key pair k (1 to 5).
#pragma once

#include "preview/PreviewManager.h"

#include <QRect>

#include <list>
#include <memory>
#include <string>
#include <vector>

class TDeviceInstanzQelto;
class TTsBetaetigung;

class TPreviewManagerQelto : public TPreviewManager {
public:
    TPreviewManagerQelto(QWidget* owner, HWND targetWindow, TDeviceInstanz* device, const std::string& imageDir,
                         int deviceType);
    ~TPreviewManagerQelto() override;

    int OnImageClick(int, int) override { return -1; }
    int OnImageDblClick(int, int) override { return -1; }
    int OnImageMouseDown(int, int) override { return -1; }
    int OnImageMouseUp(int, int) override { return -1; }
    int OnButtonClick(int imageId, int buttonId, int identifier) override;
    int OnButtonDblClick(int, int, int) override { return -1; }
    int OnButtonMouseDown(int, int, int) override { return -1; }
    int OnButtonMouseUp(int, int, int) override { return -1; }
    bool Init(TDataBasis* selected) override;
    bool InitSmall(TDataBasis* selected) override;
    using TPreviewManager::UpdateData;
    void UpdateData(TDataBasis* object, bool clearFirst) override;

    bool LoadImages();
    bool LoadBmpQelto();
    bool LoadBmpDisplay();
    bool InitGrundelemente();
    bool InitDisplayElemente(bool displayOnly);
    void UpdateDisplayData(TDataBasis* object, int identifier);
    bool LoadDisplayZeilen(TDataBasis* object, int identifier);
    bool InitDisplayZeilen(TDataBasis* object, int buttonNumber);
    void ShowGrundAnzeige();
    bool ShowDisplayLines(const std::string& text1, const std::string& text2);
    void UpdateTastenAnordnungData(TDataBasis* object);
    bool LoadTastenAnordnung(TDataBasis* object);
    bool InitTastenAnordnung(TTsBetaetigung* betaetigung, TDataBasis* selected);
    std::list<TDataBasis*> FillListTastenWippen(TDataBasis* betaetigung);
    void GetDataFromParent(TDataBasis* parent, short datentyp, std::list<TDataBasis*>& out);
    TDataBasis* GetDataTaste(const std::list<TDataBasis*>& list, int nummer);
    TDataBasis* GetDataWippe(const std::list<TDataBasis*>& list, int nummer);
    static int GetWippenSeite(int buttonNumber);
    static int GetButtonNumberFromIdentifier(int identifier);
    void SelectAnzeigelement(int identifier);
    void ClearPreviewData();
    void ClearDisplayZeilen();
    void ClearTastenAnordnung();
    void CheckButtonInUse(int first, int last);

    int FrontImageId() const { return frontImageId_; }
    int DisplayImageId() const { return displayImageId_; }
    const std::string& FrontBitmapFile() const { return frontFile_; }
    const std::string& DisplayBitmapFile() const { return displayFile_; }
    // Where each element lies in the window's client area.
    QRect ElementRect(int identifier);

private:
    struct LineValues;
    TDeviceInstanzQelto* Qelto() const;
    void PlaceDisplayLine(int identifier, const QRect& rect, const std::string& text, TDataBasis* data,
                          const std::string& hint, bool ofObject);
    void PlaceKey(int identifier, const QRect& rect, TDataBasis* element, bool selected, bool rightOfRocker,
                  bool createdSelected);
    bool LoadBitmap(const std::string& file, std::unique_ptr<TBitmap>& bitmap);

    std::vector<QRect> displayRects_;
    std::vector<QRect> keyRects_;
    std::unique_ptr<TBitmap> frontBitmap_;
    std::unique_ptr<TBitmap> displayBitmap_;
    std::string imageDir_;
    std::string frontFile_;
    std::string displayFile_;
    int frontImageId_ = -1;
    int displayImageId_ = -1;
    int deviceType_;
    TColor lineColour_ = 0x00FFFFFF;
    TColor transparentColour_ = clPreviewTransparent;
};
