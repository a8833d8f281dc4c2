#pragma once
// Reading a data file for the window without holding it: the file is read on
// a worker thread while the window goes on drawing itself; after half a
// second a progress dialog over it offers Cancel. A FIFO with no writer, a
// slow disk or a raster reader taking its time never freezes the window.

#include <optional>
#include <string>

#include <QString>

#include "map/data_file.h"

class QWidget;

namespace tv {

// How long a read goes before the progress dialog shows.
inline constexpr int kReadProgressAfterMs = 500;

// ReadDataFile(path, options) on a worker thread, `window` responsive
// meanwhile (user input waits while no dialog shows). Nothing when the user
// cancelled: a raster reader is stopped at once, a map data file's read
// (also one waiting on a FIFO) within a twentieth of a second, and whatever
// either had read is dropped.
// On the offscreen platform nobody sees the window, so it reads as before,
// on the calling thread, unless a test asks for the responsive read.
std::optional<DataFileRead> ReadWhileResponsive(QWidget* window, const std::string& path,
                                                MapReadOptions options, const QString& shownName);
void SetResponsiveReadsOffscreen(bool responsive);
// Workers not yet ended, cancelled ones included.
int BackgroundReadsRunning();

} // namespace tv
