/*
 * Tests device objects against a FakeMainWindow. They cover function switches of a Qelto system
 * edited through a FakeGrid, system flags and their round trip through a data record, and the two
 * display lines. They also cover the time dialog through the ui::Modal seam, group address naming
 * and packing, and a function base and container built from small probe subclasses. Each test gets
 * a fresh fixture with the seam reset and scripted. TearDown also clears the time-dialog factory.
 */
#include "platform/dovralib/FunktionBasis.h"
#include "platform/dovralib/QeltoSystem.h"
#include "platform/ets2ext/Ets2Ext.h"
#include "platform/marvoetsh/GrpAdr.h"
#include "platform/ui/Modal.h"
#include "tests/businessobjects/FakeGrid.h"
#include "tests/businessobjects/FakeMainWindow.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class Geraeteobjekte : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::Modal().Reset();
        ui::Modal().SetScripted(true);
    }
    void TearDown() override
    {
        ui::Modal().Reset();
        // Clearing the factory stops a factory set during one test from reaching later ones.
        TQeltoDatumUhrzeitSenden::SetDlgEditTimeFabrik(nullptr);
    }

    // Objects are created with Main.Handle() as their owner, and the checks read what they sent
    // to, or stored in, Main.
    FakeMainWindow Main;
};

}  // namespace

TEST_F(Geraeteobjekte, SwitchingADeviceFunctionAsksTheDeviceInstance)
{
    // A new system starts with the button-sensor function on (1) and the controller off (0);
    // saving writes device id 4711 into Param4 of its record.
    TQeltoSystem sys(Main.Handle(), 0, 0, "Qelto 8fach", 4711, -1, 0, false);
    EXPECT_EQ(sys.GetValueOfTastsensorFunktion(), 1);
    EXPECT_EQ(sys.GetValueOfReglerFunktion(), 0);
    ASSERT_TRUE(sys.Speichern());
    EXPECT_EQ(Main.Find(0, 0, sys.GetHandle())->Param4, 4711);  // ETS device id

    struct Fall {
        int Zeile;
        std::int8_t Art;
        std::intptr_t Wert;
    } faelle[] = {{0, 5, 0}, {1, 4, 0}, {2, 30, 0}, {3, 3, 0}, {4, 17, 1}, {5, 17, 2}};
    FakeGrid grid;
    sys.FillGrid(&grid, nullptr);
    for (const Fall& f : faelle) {
        SCOPED_TRACE(grid.Rows[static_cast<std::size_t>(f.Zeile)].Name);
        Main.UserDeviceMessages.clear();
        // The test flips whatever the row shows, so it does not depend on the row's start value.
        const std::string neu = grid.Rows[static_cast<std::size_t>(f.Zeile)].Wert == "Ja" ? "Nein" : "Ja";
        EXPECT_TRUE(grid.Edit(f.Zeile, neu));
        ASSERT_EQ(Main.UserDeviceMessages.size(), 1u);
        EXPECT_EQ(Main.UserDeviceMessages[0].Art, f.Art);
        EXPECT_EQ(Main.UserDeviceMessages[0].Wert, f.Wert);
        EXPECT_EQ(Main.UserDeviceMessages[0].Sender, &sys);
    }
    EXPECT_EQ(sys.GetValueOfTastsensorFunktion(), 0);
    EXPECT_EQ(sys.GetValueOfReglerFunktion(), 1);
    EXPECT_EQ(sys.GetValueOfReglernebenstellenFunktion(), 1);
    EXPECT_EQ(sys.GetValueOfSzenenFunktion(), 1);
    EXPECT_EQ(sys.GetValueOfSchaltuhr(1), 1);
    EXPECT_EQ(sys.GetValueOfSchaltuhr(2), 1);
    EXPECT_EQ(sys.GetValueOfSchaltuhr(3), 0);

    // The device instance refuses (the user kept the linked objects): the
    // switch goes back and the record keeps the old value.
    Main.UserDeviceAnswer = false;
    // The counter is saved so the test can show that a refused edit marks no data as changed.
    const int changed = Main.DataChanged;
    EXPECT_FALSE(grid.Edit(3, "Nein"));
    EXPECT_EQ(sys.GetValueOfSzenenFunktion(), 1);
    EXPECT_EQ(grid.Rows[3].Wert, "Ja");
    EXPECT_EQ(Main.DataChanged, changed);

    // A choice that is not in the list.
    EXPECT_FALSE(grid.Edit(0, "Vielleicht"));
    EXPECT_NE(ui::Modal().LogLines().back().find("keine gültige Auswahl"), std::string::npos);
}

TEST_F(Geraeteobjekte, SystemFlagsKeepTheirOrderAndTheKeysTheirCount)
{
    TQeltoSystem sys(Main.Handle(), 0, 0, "Gerät", 1, -1, 0, true);
    sys.SetAnzahlTasten(10);
    sys.SetTastenAnordnung(0);
    // The six flags come back in the same order and are written to Bool1 to Bool6; the key count
    // goes to Param2.
    sys.SetSystemFlags(true, false, false, true, false, true);
    bool f[6];
    sys.GetSystemFlags(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_TRUE(f[0] && !f[1] && !f[2] && f[3] && !f[4] && f[5]);
    TDatenStruktur r;
    sys.WriteDatenSatz(&r);
    EXPECT_TRUE(r.Bool1 && !r.Bool2 && !r.Bool3 && r.Bool4 && !r.Bool5 && r.Bool6);
    EXPECT_EQ(r.Param2, 10);
    // This copy is built from only the record's name and handle, with id 0, so ReadDatenSatz alone
    // must restore the key count, the device id 1 and the flag.
    TQeltoSystem wieder(Main.Handle(), 0, 0, r.Name, 0, 0, r.Handle, false);
    wieder.ReadDatenSatz(r);
    EXPECT_EQ(wieder.GetAnzahlTasten(), 10);
    EXPECT_EQ(wieder.GetDeviceId(), 1);
    EXPECT_TRUE(wieder.GetFlag());
    wieder.SetPhysAdr("01.01.001");
    // Parameter 9 gives the physical address text.
    EXPECT_EQ(wieder.ParameterText(9), "01.01.001");
}

TEST_F(Geraeteobjekte, TheDisplayGivesItsTwoLines)
{
    TQeltoDisplay d(Main.Handle(), 1, 1, "Anzeige", 0);
    // Parameters 0 and 1 are the first and second display lines.
    ASSERT_TRUE(d.ParameterEingabe(0, "Willkommen"));
    ASSERT_TRUE(d.ParameterEingabe(1, "Büro 2.07"));
    std::string z1, z2;
    d.GetDisplayTexte(z1, z2);
    EXPECT_EQ(z1, "Willkommen");
    EXPECT_EQ(z2, "Büro 2.07");
    // The preview is told to redraw.
    EXPECT_GE(win::PendingMessageCount(), 1u);
    // Handles the redraw messages posted by the edits above.
    ProcessMessages();
}

TEST_F(Geraeteobjekte, TheTimeDialogGoesThroughTheModalSeam)
{
    TQeltoDatumUhrzeitSenden uhr(Main.Handle(), 1, 1, "Datum/Uhrzeit", 0);
    // Sets the time, logs the state and confirms; OK stores the time in String1 of the object's
    // record.
    ui::Modal().PushAnswer("Zeit=24.12.2026 18:30:00|Zustand|OK");
    EXPECT_EQ(uhr.ShowDlgEditTime(nullptr), ui::mrOk);
    EXPECT_EQ(uhr.GetZeit(), "24.12.2026 18:30:00");
    EXPECT_EQ(Main.Find(1, 1, uhr.GetHandle())->String1, "24.12.2026 18:30:00");

    // A time the editor cannot take is skipped; OK keeps the time shown.
    ui::Modal().PushAnswer("Zeit=31.02.2026 10:00:00|OK");
    EXPECT_EQ(uhr.ShowDlgEditTime(nullptr), ui::mrOk);
    EXPECT_EQ(uhr.GetZeit(), "24.12.2026 18:30:00");
    ui::Modal().PushAnswer("Zeit=01.01.2027 00:00:00|Cancel");
    // Cancel returns mrCancel and drops the new time.
    EXPECT_EQ(uhr.ShowDlgEditTime(nullptr), ui::mrCancel);
    EXPECT_EQ(uhr.GetZeit(), "24.12.2026 18:30:00");
    const auto& log = ui::Modal().LogLines();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "Dialog|Datum/Uhrzeit|Zeit=24.12.2026 18:30:00|||");
    EXPECT_EQ(log[1], "ShowModal|Datum/Uhrzeit|TDlgEditTime|||Zeit=24.12.2026 18:30:00\\|Zustand\\|OK");
    EXPECT_EQ(log[2], "Script|answer Zeit=31.02.2026 10:00:00\\|OK|Schritt \"Zeit=31.02.2026 10:00:00\" "
                      "übersprungen: das Feld Zeit nimmt diesen Wert nicht|||");
}

TEST_F(Geraeteobjekte, GroupAddressObjectsNameTheirAddress)
{
    // The address is packed as main<<11 | middle<<8 | sub, so 3,2,7 gives 6663. Three-level naming
    // shows "3/2/7"; two-level naming shows "3/519", since 2*256+7 is 519.
    TMarvoGrpAdrSub sub(Main.Handle(), 0, 0, "", 1, nullptr, TGrpAdrDaten{77, 7, (3 << 11) | (2 << 8) | 7, "Flur", -1});
    EXPECT_EQ(sub.GetName(false), "Flur");
    EXPECT_EQ(sub.GetName(true), "3/2/7 Flur");
    EXPECT_EQ(sub.GetKomplettGrpAdr(0), (3 << 11) | (2 << 8) | 7);
    EXPECT_EQ(sub.GetKomplettGrpAdrString(0), std::to_string((3 << 11) | (2 << 8) | 7));
    EXPECT_EQ(sub.GetEtsId(), 77);
    EXPECT_EQ(sub.GetSubAdrTyp(), -1);
    sub.SetSubAdrTyp(0);
    EXPECT_EQ(sub.GetSubAdrTyp(), 0);
    sub.SetDreistufig(false);
    EXPECT_EQ(sub.GetName(true), "3/519 Flur");
    // A main group holds only its number in the top bits: 3<<11 is 6144, and the name shows just
    // "3".
    TMarvoGrpAdrMain haupt(Main.Handle(), 0, 0, "", 1, nullptr, TGrpAdrDaten{5, 3, 0, "Licht", -1});
    EXPECT_EQ(haupt.GetKomplettGrpAdr(0), 3 << 11);
    EXPECT_EQ(haupt.GetName(true), "3 Licht");
    EXPECT_EQ(haupt.HasInfoWindow(), 0);
    TGrpAdrOrdner ordner(Main.Handle(), 0, 0, "Gruppenadressen", 1);
    EXPECT_EQ(ordner.GetDatentyp(), dtGrpAdrOrdner);
    EXPECT_EQ(ordner.GetName(true), "Gruppenadressen");
}

TEST_F(Geraeteobjekte, GroupAddressObjectsTakeTheirDataFromTheirEtsGroup)
{
    TEtsSubGroup ets;
    ets.Data.EtsId = 9001;
    // 1<<11 | 4<<8 | 200 is 3272. GetGrpAddr returns the last part (200) for a sub group, and the
    // group number (1) for a main group.
    ets.Data.Address = (1 << 11) | (4 << 8) | 200;
    ets.Data.ObjectType = 0;
    std::snprintf(ets.Data.Name, sizeof ets.Data.Name, "%s", "Küche Licht");
    // Id, address, type and name are all read from the ETS group, whose pointer GetGroup returns
    // unchanged.
    TMarvoGrpAdrSub sub(Main.Handle(), 0, 0, "", 1, &ets);
    EXPECT_EQ(sub.GetGroup(), &ets);
    EXPECT_EQ(sub.GetEtsId(), 9001);
    EXPECT_EQ(sub.GetKomplettGrpAdr(0), std::uint16_t{ets.Data.Address});
    EXPECT_EQ(sub.GetGrpAddr(), 200);
    EXPECT_EQ(sub.GetSubAdrTyp(), 0);
    EXPECT_EQ(sub.GetName(false), "Küche Licht");
    EXPECT_EQ(sub.GetName(true), "1/4/200 Küche Licht");

    TEtsMainGroup haupt;
    haupt.Data.EtsId = 17;
    haupt.Data.Number = 1;
    std::snprintf(haupt.Data.Name, sizeof haupt.Data.Name, "%s", "Erdgeschoss");
    TMarvoGrpAdrMain main(Main.Handle(), 0, 0, "", 1, &haupt);
    EXPECT_EQ(main.GetEtsId(), 17);
    EXPECT_EQ(main.GetGrpAddr(), 1);
    EXPECT_EQ(main.GetKomplettGrpAdr(0), 1 << 11);
    EXPECT_EQ(main.GetName(true), "1 Erdgeschoss");
}

namespace {

// The smallest function container: one function object below it.
class ProbeContainer : public TFunktionsContainer {
public:
    using TFunktionsContainer::TFunktionsContainer;
    // CheckFunktion reports a change until InitFunktion(true) has run, and it never reports a
    // change once Ein is set.
    short GetDatentyp() const override { return dtTsTaste; }
    bool InitFunktion(bool ein) override
    {
        Ein = ein;
        return true;
    }
    bool DeleteFunktion() override { return true; }
    bool CheckFunktion(bool& aenderung, bool) override
    {
        aenderung = !Ein;
        return true;
    }
    bool CheckFunktionValues(bool& aenderung, bool) override
    {
        aenderung = false;
        return true;
    }
    bool Ein = false;
};

class ProbeFunktion : public TFunktionBasis {
public:
    using TFunktionBasis::TFunktionBasis;
    short GetDatentyp() const override { return dtTastenFunktionSchalten; }
    const TParamTabelle& GetParamTabelle() const override
    {
        // The single number parameter sits in Param2 with default 7, as SetDefaultValues shows
        // below; the static table is built once and handed out by reference.
        static const TParamTabelle t = {TParamDef::Zahl("Wert", TFeld::Param2, 7, 0, 10)};
        return t;
    }
};

}  // namespace

TEST_F(Geraeteobjekte, FunctionBaseGivesTheTableDefaultsAndTheContainerItsOperations)
{
    ProbeFunktion f(Main.Handle(), 1, 1, "Schalten", 0);
    // Param2 is 0 before SetDefaultValues copies the default from the table.
    EXPECT_EQ(f.GetParamWert(TFeld::Param2), 0);
    f.SetDefaultValues();
    EXPECT_EQ(f.GetParamWert(TFeld::Param2), 7);
    EXPECT_TRUE(f.CreateObjects());
    EXPECT_TRUE(f.DeleteObjects());
    EXPECT_EQ(f.GetImageIndex(), ImgFunktion);

    ProbeContainer taste(Main.Handle(), 1, 1, "Taste 1", 0);
    // The calls go through a base-class reference, so the container operations run by virtual
    // dispatch.
    TFunktionsContainer& c = taste;
    bool aenderung = false;
    EXPECT_TRUE(c.CheckFunktion(aenderung, false));
    EXPECT_TRUE(aenderung);
    EXPECT_TRUE(c.InitFunktion(true));
    EXPECT_TRUE(c.CheckFunktion(aenderung, false));
    EXPECT_FALSE(aenderung);
}
