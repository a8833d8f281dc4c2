#pragma once
// The names of a raster's items: a band's description, else its variable
// and dimension values ("tas time=2004-03-01"), else "Band N"; cut to the
// length an item name may have and made unique. Part of the raster reader
// (see raster_open.h).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gdal_priv.h>

namespace tv::raster {

// Control characters as blanks, blanks trimmed at both ends.
std::string Trimmed(std::string text);

// The first `n` bytes of `text`, never ending inside a UTF-8 character.
std::string CutName(const std::string& text, std::size_t n);

// "days since 2004-01-01 00:00:00" and a value -> "2004-03-01" in the
// proleptic Gregorian calendar; nullopt for a calendar or unit not taken.
std::optional<std::string> DateOf(std::string_view units, std::string_view calendar, double value);

// The name of band `band` of `dataset`, before it is cut.
std::string BandName(GDALDataset& dataset, GDALRasterBand& band, const std::string& variable,
                     int bandCount);

// Where names are alike (as MAP= compares them, without regard to ASCII
// case), the later ones get " #2", " #3", ..., cut further so that each
// stays within `maxLength` bytes, so every item can be chosen by its name.
void MakeNamesUnique(std::vector<std::string>& names, std::size_t maxLength);

} // namespace tv::raster
