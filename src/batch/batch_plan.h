#pragma once
// What a batch run reads and writes, worked out from the keywords before any
// file is read: one picture, a series of numbered files of one date, or a
// poster of numbered files over consecutive days. No window needed.

#include <cstdint>
#include <variant>

#include <QString>

#include "batch/batch_names.h"
#include "batch/batch_options.h"
#include "batch/command_line.h"

namespace tv {

// One data file of the run.
struct BatchFile {
    QString DataName;
    QString DatePart;   // the date in a series or poster name, "YYYYMMDD"
    int Number = 1;     // 1..Columns: the file's number within its day
    int Day = 1;        // 1..Rows: the poster's row
};

class BatchPlan {
public:
    enum class Kind { Single, Series, Poster };

    Kind RunKind() const { return kind_; }
    // Series and posters name their pictures after RANGE, which is checked
    // once the first file has been read.
    bool NamesNeedRange() const { return kind_ != Kind::Single; }

    std::int64_t FileCount() const;
    // The index-th file to read, from 0, in reading order: a poster's days
    // one after another, each day's files by number.
    BatchFile File(std::int64_t index) const;

    // The picture of a single run or of one file of a series; ".BMP", or
    // ".png" when SAVE ends in .png.
    QString PictureName(const BatchFile& file, const QString& rangePart) const;
    // The poster, named after its first and last day and its last file.
    QString PosterName(const QString& rangePart) const;

    int Rows() const { return rows_; }         // poster days
    int Columns() const { return columns_; }   // files a day
    bool CutsLabels() const { return cut_; }   // poster tiles keep only the grid

private:
    friend std::variant<BatchPlan, QString> PlanBatch(const BatchOptionTexts& options);
    QString DatePartOfDay(int day) const;

    Kind kind_ = Kind::Single;
    QString load_;
    QString save_;
    LoadParts loadParts_;
    QString saveBase_;
    QString extension_;   // ".BMP", or ".png" for a SAVE value ending in .png
    QString seriesDate_;
    std::int32_t firstDay_ = 0;   // the poster's first day number
    int rows_ = 1;
    int columns_ = 1;
    bool cut_ = false;
};

// The plan, or the note that ends the run before it starts: MULT or POSTER
// not well formed, a name formed from LOAD or SAVE that is longer than the
// system allows (names are never cut), or a picture name from SAVE with no
// name part (a folder's "out/", "/", ".", "..") or naming a folder, a device
// or another special file ("File name from SAVE= has no name part: ...").
std::variant<BatchPlan, QString> PlanBatch(const BatchOptionTexts& options);

} // namespace tv
