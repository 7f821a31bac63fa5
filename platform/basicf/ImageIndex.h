// Indexes of the business objects' icons in the data module's image list of
// tree nodes and list items.
#pragma once

constexpr int ImgSystem = 0;
constexpr int ImgGrpAdrOrdner = 1;
constexpr int ImgHauptgruppe = 2;
constexpr int ImgMittelgruppe = 3;
constexpr int ImgUntergruppe = 4;
constexpr int ImgFunktion = 5;
constexpr int ImgEtsObjekt = 6;
constexpr int ImgEtsObjektVerbunden = 7;
constexpr int ImgAnzeige = 8;
constexpr int ImgDatumUhrzeit = 9;
constexpr int ImgGruppenBereich = 26;
