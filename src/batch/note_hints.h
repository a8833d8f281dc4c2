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
// The most of a text the note's dialog shows.
inline constexpr int kNoteTextLength = 255;

// After "Map variable not found in map file.": what MAP= asked for and the
// first `listed` items of `fileName`, then "... and N more; tessaview --items
// FILE lists them" where it has more.
QString MapNotFoundHint(const QString& mapValue, const MapModel& model, const QString& fileName,
                        int listed = kHintedItems);

// After "Color range not available.": what COLOR= asked for and the first
// `listed` scale names (then "... and N more; tessaview --help lists them").
QString ColorNotFoundHint(const QString& colorValue, int listed = 1000);

struct NoteHint {
    QString Line; // the whole line after the note, for standard error; empty where it has none
    QString Note; // the note for its dialog: its words, then the line with as many
                  // names as fit in kNoteTextLength
};

// The line after a note of ResolveBatchOptions for the data file `fileName`.
NoteHint HintFor(const QString& note, const BatchOptionTexts& options, const MapModel& model,
                 const QString& fileName);

// `text` as one word of a shell command: as it is when it holds only
// characters no shell treats specially, else in single quotes.
QString ShellWord(const QString& text);

} // namespace tv
