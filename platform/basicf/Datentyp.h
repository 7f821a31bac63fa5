// The type ids (Datentyp) of the business objects and their records.
#pragma once

using Datentyp = short;

// All ids fit in a 16-bit short, the width of the Datentyp alias and of the std::int16_t Datentyp
// field of tagRecDatenTransport.
constexpr Datentyp dtQeltoSystem = 111;
constexpr Datentyp dtGrpAdrOrdner = 203;
constexpr Datentyp dtGrpAdrKnoten204 = 204;
constexpr Datentyp dtEtsObjekt = 806;
// This id and dtEtsObjekt (806) share a base name; a test against dtEtsObjekt alone does not match
// records of type 807.
constexpr Datentyp dtEtsObjekt807 = 807;
// The three consecutive ids are named main, middle and sub; dtGroupAddressRange at 5008 is not
// part of this run.
constexpr Datentyp dtMarvoGrpAdrMain = 5001;
constexpr Datentyp dtMarvoGrpAdrMiddle = 5002;
constexpr Datentyp dtMarvoGrpAdrSub = 5003;
constexpr Datentyp dtGroupAddressRange = 5008;
// From 6551 to 6594 the ids are consecutive, except that no name here has 6556.
constexpr Datentyp dtQeltoDisplay = 6551;
constexpr Datentyp dtTastsensorFunktion = 6552;
constexpr Datentyp dtTsSperrverhalten = 6553;
constexpr Datentyp dtTsBetaetigung = 6554;
constexpr Datentyp dtTsTaste = 6555;
// The key-function ids (TastenFunktion) run from 6557 to 6567 and continue at 6587 to 6589, so a
// range test over the first run misses the last three.
constexpr Datentyp dtTastenFunktionKeineFkt = 6557;
constexpr Datentyp dtTastenFunktionSchalten = 6558;
constexpr Datentyp dtTastenFunktionDimmen = 6559;
constexpr Datentyp dtTastenFunktionJalousie = 6560;
constexpr Datentyp dtTastenFunktionAudiosteuerung = 6561;
constexpr Datentyp dtTastenFunktionSzenennebenstelle = 6562;
constexpr Datentyp dtTastenFunktionWertgeber = 6563;
constexpr Datentyp dtTastenFunktionAnalogWertgeber = 6564;
constexpr Datentyp dtTastenFunktionReglerBedienung = 6565;
constexpr Datentyp dtTastenFunktionRaumtempSchaltuhr = 6566;
constexpr Datentyp dtTastenFunktionSchaltuhrBedienung = 6567;
constexpr Datentyp dtTsWippe = 6568;
// The rocker-function ids (WippenFunktion) run from 6569 to 6574 and continue at 6591 and 6592.
constexpr Datentyp dtWippenFunktionKeineFkt = 6569;
constexpr Datentyp dtWippenFunktionSchalten = 6570;
constexpr Datentyp dtWippenFunktionDimmen = 6571;
constexpr Datentyp dtWippenFunktionJalousie = 6572;
constexpr Datentyp dtWippenFunktionReglerBedienung = 6573;
constexpr Datentyp dtWippenFunktionUniversalwertgeber = 6574;
constexpr Datentyp dtTsWippeStatus = 6575;
// The ids named Regler take 6576 to 6580; the Reglernebenstelle ones sit apart at 6593 and 6594.
constexpr Datentyp dtReglerFunktion = 6576;
constexpr Datentyp dtReglerSollwerte = 6577;
constexpr Datentyp dtReglerFunktionalitaet = 6578;
constexpr Datentyp dtReglerRaumtemperaturMessung = 6579;
constexpr Datentyp dtReglerStellgroessenStatusAusgabe = 6580;
constexpr Datentyp dtRaumtemperaturSchaltuhr = 6581;
constexpr Datentyp dtSzenenFunktion = 6582;
constexpr Datentyp dtSzene = 6583;
constexpr Datentyp dtSchaltuhr = 6584;
constexpr Datentyp dtQeltoDatumUhrzeitSenden = 6585;
constexpr Datentyp dtIrFernbedienung = 6586;
constexpr Datentyp dtTastenFunktionZweiTelegramme = 6587;
constexpr Datentyp dtTastenFunktionReglernebenstelle = 6588;
constexpr Datentyp dtTastenFunktionSollwertverschiebung = 6589;
constexpr Datentyp dtTsTasteStatus = 6590;
constexpr Datentyp dtWippenFunktionZweiTelegramme = 6591;
constexpr Datentyp dtWippenFunktionReglernebenstelle = 6592;
constexpr Datentyp dtReglernebenstellenFunktion = 6593;
constexpr Datentyp dtReglernebenstellenRaumtemperaturMessung = 6594;

// Records that carry no object of their own (continuation records of a
// chain); the rebuild passes them over.
constexpr Datentyp dtFolgeDatensatz = 1;
