// The display device's preview on a demo device of type 118: the key layout
// by pair modes and key count, what the display lines show for each kind of
// object, the display lines' glyphs and the highlighted key in the drawn
// window, both ways of selection, the close protocol, a missing picture, and
// the character table.
#include "tests/preview/PreviewFixture.h"

#include "app/MyRegistry.h"
#include "app/KeyNames.h"
#include "platform/basicf/MessageCodes.h"
#include "platform/previewlib/PreviewLib.h"
#include "platform/previewlib/Zeichentabelle.h"
#include "platform/sufktdovra/Schaltuhr.h"
#include "tests/businessobjects/QtApp.h"

#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <map>

namespace {

const auto* const kQtApp = ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

// Identifier -> "<hint> <ausgewählt|->" of every key position.
std::map<int, std::string> Keys(TPreviewManagerQelto* m)
{
    std::map<int, std::string> out;
    for (const TPreviewData& e : m->PreviewDataList()) {
        if (e.Identifier < 4)
            continue;
        TPreviewImage* image = m->Window()->FindImage(TFDlgPreviewSensitive::GetImageId(e.ButtonId));
        TImageButton* b = image ? image->FindButton(e.ButtonId) : nullptr;
        out[e.Identifier] = b ? b->GetHint() + (b->IsSelected() ? " ausgewählt" : " -") : "(kein Knopf)";
    }
    return out;
}

std::string Line(TPreviewManagerQelto* m, int identifier)
{
    const TPreviewData* e = m->GetPreviewData(identifier);
    return e && e->Zeile1 ? e->Zeile1->GetText() : "(keine)";
}

void Click(QWidget* area, QPoint pos)
{
    QWidget* target = area->childAt(pos);
    ASSERT_NE(target, nullptr);
    const QPointF local = target->mapFrom(area, pos), global = target->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

int IniInt(const PreviewMain& p, const std::string& key)
{
    int value = -99;
    TMyRegistry().ReadIniInteger(p.dm->IniFile, KeyWindow, key, value, -99);
    return value;
}

}  // namespace

TEST(PreviewQelto, KeyLayoutFollowsPairModesAndKeyCount)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    TDataBasis* betaetigung = p.OfType(dtTsBetaetigung);
    ASSERT_NE(betaetigung, nullptr);
    p.Select(p.Taste(1));
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    // All pairs two keys, key 1 selected.
    std::map<int, std::string> want;
    for (int k = 1; k <= 10; ++k)
        want[k + 3] = p.Taste(k)->GetName(true) + (k == 1 ? " ausgewählt" : " -");
    EXPECT_EQ(Keys(m), want);

    // Modes 1, 2, 1, 0, 2: keys 1 and 2, rocker 2 on both sides, keys 5 and
    // 6, nothing, rocker 5. Positions of pairs that show nothing stay until
    // the next whole refresh, which the structural change posts.
    for (const auto& [pair, mode] : std::vector<std::pair<int, std::string>>{
             {2, "Wippe"}, {4, "Keine"}, {5, "Wippe"}})
        ASSERT_TRUE(p.Enter(betaetigung, "Tastenpaar " + std::to_string(pair), mode));
    p.Select(p.Wippe(2));
    m = p.Manager();
    ASSERT_NE(m, nullptr);
    const std::string w2 = p.Wippe(2)->GetName(true), w5 = p.Wippe(5)->GetName(true);
    want = {{4, p.Taste(1)->GetName(true) + " -"}, {5, p.Taste(2)->GetName(true) + " -"},
            {6, w2 + " ausgewählt"},                {7, w2 + " -"},
            {8, p.Taste(5)->GetName(true) + " -"}, {9, p.Taste(6)->GetName(true) + " -"},
            {12, w5 + " -"},                        {13, w5 + " -"}};
    EXPECT_EQ(Keys(m), want);
    // A whole refresh keeps no selection and the display without lines.
    p.main->Dispatch(WM_USER_UPDATEPREVIEW, 1, 0);
    for (auto& [id, text] : want)
        text = text.substr(0, text.rfind(' ')) + " -";
    EXPECT_EQ(Keys(m), want);
    EXPECT_EQ(m->GetPreviewData(2), nullptr);

    EXPECT_EQ(TPreviewManagerQelto::GetButtonNumberFromIdentifier(3), -1);
    EXPECT_EQ(TPreviewManagerQelto::GetButtonNumberFromIdentifier(4), 1);
    EXPECT_EQ(TPreviewManagerQelto::GetButtonNumberFromIdentifier(13), 10);
    EXPECT_EQ(TPreviewManagerQelto::GetButtonNumberFromIdentifier(14), -1);
}

TEST(PreviewQelto, FewKeysGiveFewPairs)
{
    for (const auto& [keys, positions] : std::vector<std::pair<int, int>>{{3, 2}, {1, 0}, {6, 6}}) {
        PreviewMain p;
        ASSERT_TRUE(p.Open(keys));
        p.Select(p.OfType(dtQeltoDisplay));
        p.main->OpenPreview(false);
        ASSERT_NE(p.Manager(), nullptr) << keys;
        EXPECT_EQ(static_cast<int>(Keys(p.Manager()).size()), positions) << keys;
    }
}

TEST(PreviewQelto, DisplayLinesShowWhatTheSelectedObjectSays)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    TDataBasis* display = p.OfType(dtQeltoDisplay);
    TDataBasis* system = p.OfType(dtQeltoSystem);
    ASSERT_TRUE(display && system);
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 1", "Willkommen"));
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 2", "Büro 2"));
    ASSERT_TRUE(p.Enter(system, "Schaltuhr 1", "Ja"));
    ASSERT_TRUE(p.Enter(p.OfType(dtTsBetaetigung), "Tastenpaar 2", "Wippe"));
    p.Select(display);
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    auto* taste = dynamic_cast<TTsTaste*>(p.Taste(1));
    auto* wippe = dynamic_cast<TTsWippe*>(p.Wippe(2));
    TDataBasis* uhr = p.OfType(dtSchaltuhr);
    ASSERT_TRUE(taste && wippe && uhr);

    struct Case {
        const char* what;
        TDataBasis* object;
        bool hilfe;
        std::string zeile1, zeile2;
    };
    const Case cases[] = {
        {"display", display, false, "Willkommen", "Büro 2"},
        {"key, help off", taste, false, "Willkommen", "Büro 2"},
        {"key, help on", taste, true, "", taste->GetTastenHilfeText1()},
        {"rocker, help on", wippe, true, "", wippe->GetTastenHilfeText1()},
        {"rocker, help off", wippe, false, "Willkommen", "Büro 2"},
        {"time switch", uhr, false, uhr->GetName(true), "Schaltuhr"},
        {"system object", system, false, "Willkommen", "Büro 2"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(p.Enter(system, "Tastenhilfe", c.hilfe ? "Ein" : "Aus"));
        p.Select(p.OfType(dtTsBetaetigung));  // a new selection, also of the same object
        p.Select(c.object);
        m = p.Manager();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(Line(m, 2), c.zeile1) << c.what;
        EXPECT_EQ(Line(m, 3), c.zeile2) << c.what;
    }
    EXPECT_NE(taste->GetTastenHilfeText1().find(taste->GetName(true)), std::string::npos);
    EXPECT_NE(wippe->GetTastenHilfeText1(), wippe->GetTastenHilfeText2());
    EXPECT_EQ(dynamic_cast<TSchaltuhr*>(uhr)->GetText(), uhr->GetName(true));

    // A communication object shows its parent's lines and leaves no key selected.
    ASSERT_TRUE(p.Enter(system, "Tastenhilfe", "Ein"));
    TDataBasis* objekt = p.Find([&](TDataBasis* o) {
        TDataBasis* parent = nullptr;
        return (o->GetDatentyp() == dtEtsObjekt || o->GetDatentyp() == dtEtsObjekt807) &&
               p.main->AktDevInst->GetDataPointer(o->GetParentHandle(), parent) && parent == display;
    });
    if (objekt) {
        p.Select(objekt);
        EXPECT_EQ(Line(p.Manager(), 2), "Willkommen");
    }
    TDataBasis* tasteObjekt = p.Find([&](TDataBasis* o) {
        TDataBasis* parent = nullptr;
        return (o->GetDatentyp() == dtEtsObjekt || o->GetDatentyp() == dtEtsObjekt807) &&
               p.main->AktDevInst->GetDataPointer(o->GetParentHandle(), parent) && parent &&
               parent->GetDatentyp() != dtQeltoDisplay;
    });
    ASSERT_NE(tasteObjekt, nullptr);
    p.Select(tasteObjekt);
    for (const auto& [id, text] : Keys(p.Manager()))
        EXPECT_EQ(text.substr(text.rfind(' ') + 1), "-") << id;
}

TEST(PreviewQelto, DrawnLinesShowTheGlyphsAndTheSelectedKeyIsHighlighted)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    TDataBasis* display = p.OfType(dtQeltoDisplay);
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 1", "Grüße"));
    p.Select(display);
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    TFDlgPreviewSensitive* window = m->Window();
    ASSERT_EQ(window->size(), QSize(165, 305));
    const QImage drawn = window->Render();
    const TCharMap& chars = p.main->AktDevInst->CharMap;
    const QImage smallDisplay(QString::fromStdString(m->DisplayBitmapFile()));
    // Line 1 at (21, 25): each cell exactly its glyph in white, the display
    // picture elsewhere; "ü" by its code-page code.
    const std::string codes = TDisplayZeile::ToCodePage("Grüße");
    ASSERT_EQ(codes.size(), 5u);
    for (int cell = 0; cell < 20; ++cell) {
        const auto glyph = cell < 5 ? chars.at(static_cast<unsigned char>(codes[cell])) : std::vector<unsigned long>{};
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 6; ++c) {
                const bool set = r < static_cast<int>(glyph.size()) && ((glyph[r] >> (5 - c)) & 1u);
                const QRgb want = set ? qRgb(255, 255, 255) : smallDisplay.pixel(cell * 6 + c, r) | 0xFF000000u;
                ASSERT_EQ(drawn.pixel(21 + cell * 6 + c, 25 + r), want) << cell << " " << c << "," << r;
            }
    }

    // Selecting key 3 in the tree highlights its position only.
    const QImage before = window->Render();
    p.Select(p.Taste(3));
    const QImage after = window->Render();
    const QRect key3 = m->ElementRect(6);
    EXPECT_EQ(key3, QRect(5, 101, 77, 48));
    int changedInKey = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x) {
            if (after.pixel(x, y) == before.pixel(x, y))
                continue;
            if (key3.contains(x, y))
                ++changedInKey;
            else
                ASSERT_TRUE(QRect(21, 25, 120, 16).contains(x, y)) << x << "," << y;  // the lines may change
        }
    EXPECT_EQ(changedInKey, key3.width() * key3.height());
}

TEST(PreviewQelto, AClickSelectsTheNodeAndTheSelectionIsNotSentBack)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    ASSERT_TRUE(p.Enter(p.OfType(dtQeltoSystem), "Tastenhilfe", "Ein"));
    ASSERT_TRUE(p.Enter(p.OfType(dtTsBetaetigung), "Tastenpaar 3", "Wippe"));
    p.Select(p.Taste(1));
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    // Key 4 (identifier 7) at (83, 101).
    Click(m->Window(), m->ElementRect(7).center());
    PreviewMain::Settle();
    EXPECT_EQ(p.w->GetSelData(), p.Taste(4));
    EXPECT_EQ(Keys(m)[7], p.Taste(4)->GetName(true) + " ausgewählt");
    EXPECT_EQ(Keys(m)[4], p.Taste(1)->GetName(true) + " -");
    EXPECT_EQ(Line(m, 3), dynamic_cast<TTsTaste*>(p.Taste(4))->GetTastenHilfeText1());
    // The right side of rocker 3 shows help text 2, and "" on line 1.
    auto* wippe = dynamic_cast<TTsWippe*>(p.Wippe(3));
    ASSERT_NE(wippe, nullptr);
    Click(m->Window(), m->ElementRect(9).center());
    PreviewMain::Settle();
    EXPECT_EQ(p.w->GetSelData(), wippe);
    EXPECT_EQ(Line(m, 2), "");
    EXPECT_EQ(Line(m, 3), wippe->GetTastenHilfeText2());
    Click(m->Window(), m->ElementRect(8).center());
    PreviewMain::Settle();
    EXPECT_EQ(Line(m, 3), wippe->GetTastenHilfeText1());

    // A pending ignore swallows the next selection update only, never a
    // whole refresh.
    p.main->SelectFromPreview = true;
    p.main->Dispatch(WM_USER_UPDATEPREVIEW, 1, 0);
    EXPECT_EQ(m->GetPreviewData(2), nullptr);  // served: the lines went
    EXPECT_TRUE(p.main->SelectFromPreview);
    p.main->Dispatch(WM_USER_UPDATEPREVIEW, 0, reinterpret_cast<LPARAM>(p.Taste(1)));
    EXPECT_EQ(m->GetPreviewData(2), nullptr);  // swallowed
    EXPECT_FALSE(p.main->SelectFromPreview);
    p.main->Dispatch(WM_USER_UPDATEPREVIEW, 0, reinterpret_cast<LPARAM>(p.Taste(1)));
    EXPECT_NE(m->GetPreviewData(2), nullptr);
}

TEST(PreviewQelto, TheCloseBoxAsksTheMainWindowWhichEndsThePreviewAndKeepsItsPlace)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    TMyRegistry().WriteIniInteger(p.dm->IniFile, KeyWindow, KeyPreviewPosLeft, 300);
    TMyRegistry().WriteIniInteger(p.dm->IniFile, KeyWindow, KeyPreviewPosTop, -40);  // never stored negative
    p.Select(p.Taste(1));
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Window()->Left(), 300);
    EXPECT_EQ(m->Window()->Top(), 0);
    // A second open only brings it to the front.
    p.main->OpenPreview(false);
    EXPECT_EQ(p.Manager(), m);
    QPointer<QWidget> frame(m->Window()->Frame());
    m->Window()->CloseByUser();
    EXPECT_TRUE(frame && frame->isVisible());  // refused, the notice posted
    PreviewMain::Settle();
    EXPECT_EQ(p.main->PreviewManager, nullptr);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(!frame || !frame->isVisible());
    EXPECT_EQ(IniInt(p, KeyPreviewPosLeft), 300);
    EXPECT_EQ(IniInt(p, KeyPreviewPosTop), 0);

    // A stored place beyond the main window's area comes back into it.
    TMyRegistry().WriteIniInteger(p.dm->IniFile, KeyWindow, KeyPreviewPosLeft, 5000);
    p.main->OpenPreview(false);
    m = p.Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_LE(m->Window()->Left() + m->Window()->Frame()->width(), p.main->MdiArea()->viewport()->width());
}

TEST(PreviewQelto, AMissingOrBrokenPictureGivesOneMessageNoPreviewNoPosition)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make;
    };
    auto copy = [](const std::string& name, const std::string& dir, int cut) {
        QFile in(QStringLiteral(DOVRA_PREVIEW_IMAGES "/") + QString::fromStdString(name));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        if (cut > 0)
            bytes.truncate(cut);
        QFile out(QString::fromStdString(dir + "/" + name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    auto text = [](const std::string& dir, const std::string& name, const QByteArray& bytes) {
        QFile out(QString::fromStdString(dir + "/" + name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    };
    const Case cases[] = {
        {"no front", [&](const std::string& d) { copy("SmallDisplay.bmp", d, 0); }},
        {"no display", [&](const std::string& d) { copy("118.bmp", d, 0); }},
        {"empty front", [&](const std::string& d) { copy("SmallDisplay.bmp", d, 0); text(d, "118.bmp", {}); }},
        {"cut front", [&](const std::string& d) { copy("SmallDisplay.bmp", d, 0); copy("118.bmp", d, 5000); }},
        {"PNG front", [&](const std::string& d) {
             copy("SmallDisplay.bmp", d, 0);
             QImage(165, 305, QImage::Format_RGB32).save(QString::fromStdString(d + "/118.bmp"), "PNG");
         }},
    };
    for (const Case& c : cases) {
        TempDir images;
        c.make(images.Path());
        PreviewMain p;
        ASSERT_TRUE(p.Open(10, images.Path()));
        p.Select(p.Taste(1));
        ui::Modal().ClearLog();
        p.main->OpenPreview(false);
        EXPECT_EQ(p.main->PreviewManager, nullptr) << c.what;
        ASSERT_EQ(ui::Modal().LogLines().size(), 1u) << c.what;
        EXPECT_EQ(ui::Modal().LogLines()[0].rfind("MessageBox|Fehler|Das Bild der Vorschau", 0), 0u)
            << ui::Modal().LogLines()[0];
        EXPECT_NE(ui::Modal().LogLines()[0].find(images.Path()), std::string::npos) << c.what;
        p.main->ApplCloseOrHide(false, false, true, false, false);
        EXPECT_EQ(IniInt(p, KeyPreviewPosLeft), -99) << c.what;
        EXPECT_EQ(IniInt(p, KeyPreviewPosTop), -99) << c.what;
    }
}

TEST(PreviewQelto, TheDisplayOnlyViewNeedsTheDisplayPictureOnly)
{
    TempDir images;
    {
        QFile::copy(QStringLiteral(DOVRA_PREVIEW_IMAGES "/SmallDisplay.bmp"),
                    QString::fromStdString(images.File("SmallDisplay.bmp")));
    }
    PreviewMain p;
    ASSERT_TRUE(p.Open(10, images.Path()));
    p.dm->Action("APreviewShowDisplayOnly")->setChecked(true);
    TDataBasis* display = p.OfType(dtQeltoDisplay);
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 1", "Nur Anzeige"));
    p.Select(display);
    p.main->OpenPreview(true);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Window()->size(), QSize(120, 16));
    EXPECT_EQ(Line(m, 2), "Nur Anzeige");
    // The key positions are recorded without a button.
    p.Select(p.Taste(1));
    for (const auto& [id, text] : Keys(m))
        EXPECT_EQ(text, "(kein Knopf)") << id;
}

TEST(Zeichentabelle, OneWindowClosedByItsBoxOrByTheLibrary)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    p.main->OpenCharTab();
    PreviewMain::Settle();
    QWidget* table = ZeichentabelleFenster();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(p.main->CharTabWindow, static_cast<void*>(table));
    EXPECT_EQ(ZeichentabelleAnzahl(), static_cast<int>(p.main->AktDevInst->CharMap.size()));
    EXPECT_EQ(ZeichentabelleAnzahl(), 256);
    EXPECT_TRUE(ZeichentabelleOffen());
    // A second open brings the one window to the front.
    p.main->OpenCharTab();
    EXPECT_EQ(ZeichentabelleFenster(), table);
    // Its close box posts +115; the next open makes a new window.
    QPointer<QWidget> first(table);
    ZeichentabelleSchliessen();
    PreviewMain::Settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(p.main->CharTabWindow, nullptr);
    EXPECT_FALSE(ZeichentabelleOffen());
    p.main->OpenCharTab();
    PreviewMain::Settle();
    ASSERT_NE(ZeichentabelleFenster(), nullptr);
    // The library closes it (the options dialog, "Beenden").
    QPointer<QWidget> second(ZeichentabelleFenster());
    DeleteZeichentabelle(p.main->Handle());
    PreviewMain::Settle();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(p.main->CharTabWindow, nullptr);
    // Without a stream no window, and an unreadable set gives one message.
    EXPECT_FALSE(Zeichentabelle(p.main.get(), p.main->Handle(), p.main.get(), nullptr, nullptr, nullptr));
    rtl::TMemoryStream broken;
    broken.WriteString("S1FFgarbage\r\n");
    EXPECT_FALSE(Zeichentabelle(p.main.get(), p.main->Handle(), p.main.get(), nullptr, nullptr, &broken));
    EXPECT_EQ(ZeichentabelleFenster(), nullptr);
    p.main->AktDevInst->CharSetStream = std::make_unique<rtl::TMemoryStream>();
    p.main->AktDevInst->CharSetStream->WriteString("kein Zeichensatz");
    ui::Modal().ClearLog();
    p.main->OpenCharTab();
    EXPECT_EQ(ZeichentabelleFenster(), nullptr);
    ASSERT_EQ(ui::Modal().LogLines().size(), 1u);
    EXPECT_EQ(ui::Modal().LogLines()[0].rfind("MessageBox|Fehler|Der Zeichensatz", 0), 0u);
    p.main->AktDevInst->CharSetStream.reset();
    ui::Modal().ClearLog();
    p.main->OpenCharTab();
    EXPECT_TRUE(ui::Modal().LogLines().empty());
}

// Pictures for people (build folder, screenshots/): the full preview of the
// ten-key device with a key selected and texts set, the display-only view,
// and the character table.
TEST(PreviewScreenshots, FullPreviewDisplayOnlyAndCharacterTable)
{
    const QString out = QStringLiteral(DOVRA_SCREENSHOT_DIR);
    QDir().mkpath(out);
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    TDataBasis* display = p.OfType(dtQeltoDisplay);
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 1", "Willkommen"));
    ASSERT_TRUE(p.Enter(display, "Anzeigetext Zeile 2", "Büro 2.14 – Süd"));
    ASSERT_TRUE(p.Enter(p.OfType(dtTsBetaetigung), "Tastenpaar 3", "Wippe"));
    p.Select(p.Taste(4));
    p.main->OpenPreview(false);
    ASSERT_NE(p.Manager(), nullptr);
    // The display lines show the display's texts while a key is selected
    // (key help off).
    EXPECT_EQ(Line(p.Manager(), 2), "Willkommen");
    const QImage full = p.Manager()->Window()->Render();
    EXPECT_TRUE(full.save(out + "/vorschau_geraet.png"));
    EXPECT_TRUE(p.main->grab().toImage().save(out + "/vorschau_hauptfenster.png"));

    p.dm->Action("APreviewShowDisplayOnly")->setChecked(true);
    p.main->OpenPreview(true);
    ASSERT_NE(p.Manager(), nullptr);
    const QImage small = p.Manager()->Window()->Render();
    EXPECT_EQ(small.size(), QSize(120, 16));
    EXPECT_TRUE(small.scaled(small.size() * 4).save(out + "/vorschau_nur_anzeige.png"));

    p.main->OpenCharTab();
    PreviewMain::Settle();
    QWidget* table = ZeichentabelleFenster();
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->grab().toImage().save(out + "/zeichentabelle.png"));
    DeleteZeichentabelle(p.main->Handle());
}

// Keys that a pair-mode change removed stay on their positions until the
// whole refresh the change posted is served; a click that comes first (the
// user clicked while the program was busy) finds objects that are gone and
// does nothing with them.
TEST(PreviewQelto, AClickBeforeTheRefreshOfARemovedKeyDoesNothing)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    ASSERT_TRUE(p.Enter(p.OfType(dtQeltoSystem), "Tastenhilfe", "Ein"));
    p.Select(p.Taste(1));
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    const std::string line2 = Line(m, 3);
    TDataBasis* betaetigung = p.OfType(dtTsBetaetigung);
    const TParamTabelle& table = betaetigung->GetParamTabelle();
    int row = -1;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Name == "Tastenpaar 2")
            row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    // Pair 2 without keys: keys 3 and 4 go, nothing takes their place, and
    // the refresh is not served yet.
    ASSERT_TRUE(betaetigung->ParameterEingabe(row, "Keine"));
    ASSERT_EQ(p.Taste(3), nullptr);
    ASSERT_NE(m->GetPreviewData(6), nullptr);
    for (int identifier : {6, 7}) {
        Click(m->Window(), m->ElementRect(identifier).center());
        EXPECT_EQ(Line(m, 3), line2) << identifier;
        EXPECT_EQ(p.w->GetSelData(), p.Taste(1)) << identifier;
    }
    PreviewMain::Settle();
    EXPECT_EQ(p.w->GetSelData(), p.Taste(1));
    EXPECT_EQ(m->GetPreviewData(6), nullptr);
    EXPECT_EQ(m->GetPreviewData(7), nullptr);
    EXPECT_NE(m->GetPreviewData(8), nullptr);
}

namespace {

// Boxes as the desktop shows them: each runs the message loop until it is
// answered with OK.
struct LoopingBoxes : ui::IModalBackend {
    int* boxes;
    explicit LoopingBoxes(int* count) : boxes(count) {}
    int MessageBox(const std::string&, const std::string&, unsigned) override
    {
        ++*boxes;
        ProcessMessages();
        return ui::IDOK;
    }
    bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
    bool FileDialog(bool, const ui::FileDialogRequest&, std::string&) override { return false; }
    int ShowModal(ui::IModalDialog&) override { return ui::mrCancel; }
};

}  // namespace

// The preview writes its place as it goes. When the settings file cannot be
// written, the box that says so runs the message loop; the close notices and
// updates served there find the preview gone, not half gone.
TEST(PreviewQelto, MessagesServedWhileThePreviewGoesFindItGone)
{
    struct Case {
        const char* what;
        std::function<void(PreviewMain&)> end;  // ends the preview that is open
        bool reopened;
    };
    const Case cases[] = {
        {"close box clicked twice",
         [](PreviewMain& p) {
             for (int i = 0; i < 2; ++i)
                 PostMessage(p.main->Handle(), WM_USER_PREVIEWCLOSED, 0, 0);
             PostMessage(p.main->Handle(), WM_USER_UPDATEPREVIEW, 0, reinterpret_cast<LPARAM>(p.Taste(2)));
             PreviewMain::Settle();
         },
         false},
        {"display-only view asked for with a close notice waiting",
         [](PreviewMain& p) {
             PostMessage(p.main->Handle(), WM_USER_PREVIEWCLOSED, 0, 0);
             p.dm->Action("APreviewShowDisplayOnly")->setChecked(true);
             p.main->OpenPreview(true);
             PreviewMain::Settle();
         },
         true},
    };
    for (const Case& c : cases) {
        PreviewMain p;
        ASSERT_TRUE(p.Open(10));
        p.Select(p.Taste(1));
        p.main->OpenPreview(false);
        ASSERT_NE(p.Manager(), nullptr) << c.what;
        int boxes = 0;
        ui::Modal().SetInteractiveBackend(std::make_unique<LoopingBoxes>(&boxes));
        ui::Modal().SetScripted(false);
        p.dm->IniFile = p.dir.Path();  // a folder: nothing can be written there
        c.end(p);
        EXPECT_EQ(boxes, 1) << c.what;
        EXPECT_EQ(p.Manager() != nullptr, c.reopened) << c.what;
        if (c.reopened) {
            EXPECT_EQ(p.Manager()->Window()->size(), QSize(120, 16)) << c.what;
        }
        ui::Modal().SetInteractiveBackend(nullptr);
        ui::Modal().SetScripted(true);
    }
}

// The highlight follows the project window's selection: a rocker clicked on
// its right half is no longer highlighted once another object is selected.
TEST(PreviewQelto, ARockerClickedOnItsRightHalfLosesItsHighlightWithTheSelection)
{
    PreviewMain p;
    ASSERT_TRUE(p.Open(10));
    ASSERT_TRUE(p.Enter(p.OfType(dtTsBetaetigung), "Tastenpaar 2", "Wippe"));
    TDataBasis* display = p.OfType(dtQeltoDisplay);
    p.Select(display);
    p.main->OpenPreview(false);
    TPreviewManagerQelto* m = p.Manager();
    ASSERT_NE(m, nullptr);
    struct Case {
        const char* what;
        TDataBasis* next;
        int highlighted;  // identifier, 0: none
    };
    const Case cases[] = {
        {"display", display, 0},
        {"system object", p.OfType(dtQeltoSystem), 0},
        {"key 1", p.Taste(1), 4},
        {"the rocker itself", p.Wippe(2), 6},
    };
    for (const Case& c : cases) {
        Click(m->Window(), m->ElementRect(7).center());
        PreviewMain::Settle();
        ASSERT_EQ(p.w->GetSelData(), p.Wippe(2)) << c.what;
        ASSERT_EQ(Keys(m)[7], p.Wippe(2)->GetName(true) + " ausgewählt") << c.what;
        if (c.next == p.Wippe(2))
            p.Select(display);  // away and back: a selection the preview did not ask for
        p.Select(c.next);
        for (const auto& [id, text] : Keys(m))
            EXPECT_EQ(text.substr(text.rfind(' ') + 1), id == c.highlighted ? "ausgewählt" : "-")
                << c.what << " " << id;
    }
}
