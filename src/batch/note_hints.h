#pragma once
// The line a batch note is followed by, so that a user can mend the command
// line without guessing: the map items a file has, the colour scales there
// are. The notes themselves keep their words.

#include <QString>

#include "batch/command_line.h"
#include "map/map_model.h"

namespace tv {

// Items listed before the rest is only counted.
inline constexpr int kHintedItems = 20;

// After "Map variable not found in map file.": what MAP= asked for and the
// first items of `fileName`, then "... and N more; tessaview --items FILE
// lists them" where it has more.
QString MapNotFoundHint(const QString& mapValue, const MapModel& model, const QString& fileName);

// After "Color range not available.": what COLOR= asked for and the names.
QString ColorNotFoundHint(const QString& colorValue);

// A note of ResolveBatchOptions for the data file `fileName`, with its line
// after it where it has one; any other note as it is.
QString NoteWithHint(const QString& note, const BatchOptionTexts& options, const MapModel& model,
                     const QString& fileName);

// `text` as one word of a shell command: as it is when it holds only
// characters no shell treats specially, else in single quotes.
QString ShellWord(const QString& text);

} // namespace tv
