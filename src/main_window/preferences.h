#pragma once
// The main window's stored preferences: one table of section, key, default
// and allowed range, read at start-up and written back by the refreshes and
// the commands. Every key is spelled here and nowhere else.

#include <array>
#include <cstdint>
#include <limits>

#include <QString>

#include "map/color_scales.h"
#include "map/perceptual_scales.h"
#include "map/map_model.h"

namespace tv {

class TProfile;

// FileName: a path kept as the bytes it names (see platform/file_names.h).
enum class PreferenceKind { Text, FileName, Integer, State, Real, DialogPlace };

struct Preference {
    const char* Section;
    const char* Key;           // an item's key is Key followed by the item number
    PreferenceKind Kind;
    const char* DefaultText;   // as the settings file would hold it
    // Integers: a stored value outside Low..High is not taken; Fallback
    // stands instead.
    std::int32_t Low = std::numeric_limits<std::int32_t>::min();
    std::int32_t High = std::numeric_limits<std::int32_t>::max();
    std::int32_t Fallback = 0;
    // Reals: the File menu item showing the value, up to its opening bracket.
    const char* CaptionPrefix = nullptr;
};

namespace prefs {
using K = PreferenceKind;
inline constexpr Preference ApplicationDirectory{"main", "ApplicationDirectory", K::FileName, ""};
inline constexpr Preference ColorScale{"main", "ColorScale", K::Integer, "9", 1, kAllColorScaleCount, 9};
inline constexpr Preference PixelScale{"main", "Scale", K::Integer, "4", 1, 9, 4};
// 1/k pixel a cell: k (2, 4, .. 64) beside a Scale of 1, so that a program
// that knows only whole pixel scales reads 1 pixel a cell; 1 for none.
inline constexpr Preference PixelReduction{"main", "ScaleReduction", K::Integer, "1", 1, 64, 1};
inline constexpr Preference Invert{"main", "Invert", K::State, "TRUE"};
inline constexpr Preference Map{"main", "Map", K::FileName, ""};
inline constexpr Preference RangeBottom{"main", "ScaleMin", K::Real, "0", 0, 0, 0,
                                        "     Range &Bottom ("};
inline constexpr Preference RangeTop{"main", "ScaleMax", K::Real, "1", 0, 0, 0, "     Range &Top ("};
inline constexpr Preference Multiplier{"main", "ScaleFac", K::Real, "1", 0, 0, 0,
                                       "     &Multiplier ("};
inline constexpr Preference UseScaleSettings{"main", "ScaleUse", K::State, "FALSE"};
// Any stored item number is taken; the read of the map checks it against the file.
inline constexpr Preference MapItem{"main", "MapProperty", K::Integer, "1"};
// Out of range means no percentages are remembered at all.
inline constexpr Preference MapItemCount{"main", "MapPropertyVars", K::Integer, "1", 0, kMaxMapItems, 0};
inline constexpr Preference CentralPercent{"main", "MapScaleRangeFraction", K::Integer, "90", 0, 100, 90};
inline constexpr Preference MainWindowX{"locations", "MainWindowLocX", K::Integer, "200"};
inline constexpr Preference MainWindowY{"locations", "MainWindowLocY", K::Integer, "100"};
// The client size the user gave the window; 0 (none) lets it take the picture's.
inline constexpr Preference MainWindowWidth{"locations", "MainWindowWidth", K::Integer, "0", 0, 32767, 0};
inline constexpr Preference MainWindowHeight{"locations", "MainWindowHeight", K::Integer, "0", 0, 32767, 0};
// Cells without data: whether the value is in force, the value, the colour as "#rrggbb".
inline constexpr Preference NoDataUse{"main", "NoDataUse", K::State, "FALSE"};
inline constexpr Preference NoDataValue{"main", "NoDataValue", K::Real, "-9999"};
inline constexpr Preference NoDataColor{"main", "NoDataColor", K::Text, "#ffffff"};
// Whether the window was last maximised.
inline constexpr Preference MainWindowMaximized{"locations", "MainWindowMaximized", K::State,
                                                "FALSE"};
// Items (or files) a second while playing: one of the Speed menu's 1, 2, 5, 10, 25.
inline constexpr Preference PlaySpeed{"main", "PlaySpeed", K::Integer, "10", 1, 25, 10};
// The files of a series as opened, in name order: their count and each
// one's path under SeriesFile<n>.
inline constexpr Preference SeriesFileCount{"series", "SeriesFiles", K::Integer, "0", 0, 100000, 0};
inline constexpr Preference SeriesFile{"series", "SeriesFile", K::FileName, ""};
// Overlays over the grid: the vector files as added, their count and each
// one's path under OverlayFile<n>; the graticule's step in degrees (0: none);
// the colour both are drawn in, as "#rrggbb".
inline constexpr Preference OverlayFileCount{"overlays", "OverlayFiles", K::Integer, "0",
                                             0,          1000,           0};
inline constexpr Preference OverlayFile{"overlays", "OverlayFile", K::FileName, ""};
inline constexpr Preference Graticule{"main", "Graticule", K::Real, "0"};
inline constexpr Preference OverlayColor{"main", "OverlayColor", K::Text, "#000000"};
// Dialog places: the position component keeps Key + "X" and Key + "Y".
inline constexpr Preference NumberDialogPlace{"locations", "CstmMssgDlgLoc", K::DialogPlace, ""};
inline constexpr Preference AboutPlace{"locations", "AboutMsgDlgLoc", K::DialogPlace, ""};

inline constexpr std::array<const Preference*, 30> All = {
    &ApplicationDirectory,
    &ColorScale,
    &PixelScale,
    &PixelReduction,
    &Invert,
    &Map,
    &RangeBottom,
    &RangeTop,
    &Multiplier,
    &UseScaleSettings,
    &MapItem,
    &MapItemCount,
    &CentralPercent,
    &MainWindowX,
    &MainWindowY,
    &NumberDialogPlace,
    &AboutPlace,
    &NoDataUse,
    &NoDataValue,
    &NoDataColor,
    &MainWindowWidth,
    &MainWindowHeight,
    &MainWindowMaximized,
    &PlaySpeed,
    &SeriesFileCount,
    &SeriesFile,
    &OverlayFileCount,
    &OverlayFile,
    &Graticule,
    &OverlayColor,
};
} // namespace prefs

// The key as stored: Key, or Key and the item number when item > 0.
QString KeyOf(const Preference& preference, int item = 0);
QString SectionOf(const Preference& preference);

// Reads with the preference's default.
QString ReadText(TProfile& profile, const Preference& preference);
QString ReadFileName(TProfile& profile, const Preference& preference, int item = 0);
std::int32_t ReadInteger(TProfile& profile, const Preference& preference, int item = 0);
bool ReadState(TProfile& profile, const Preference& preference);
// A stored number that is no number, or beyond the float range, gives the default.
float ReadReal(TProfile& profile, const Preference& preference);
float DefaultReal(const Preference& preference);

// Compare before write: the stored value is read with the default start-up
// uses and written only when it reads differently, so refreshing never
// rewrites the file and a fresh file holds only what differs from defaults.
// True when the value was written.
bool StoreText(TProfile& profile, const Preference& preference, const QString& text, int item = 0);
bool StoreFileName(TProfile& profile, const Preference& preference, const QString& name,
                   int item = 0);
bool StoreInteger(TProfile& profile, const Preference& preference, std::int32_t value, int item = 0);
bool StoreState(TProfile& profile, const Preference& preference, bool state);
// Reals are stored in the general 15-digit format; `text` is that format.
inline bool StoreReal(TProfile& profile, const Preference& preference, const QString& text)
{
    return StoreText(profile, preference, text);
}

// Written without comparing, for values the caller already tracks.
void WriteInteger(TProfile& profile, const Preference& preference, std::int32_t value);

// The File menu caption of a real: prefix, the value in the general
// 15-digit format, ")".
QString RangeCaption(const Preference& preference, float value);

} // namespace tv
