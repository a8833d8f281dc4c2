/*
 * Decides whether a raster is read in bands, then draws its picture or finds its value range from
 * a few grid rows at a time. OpenStreamedRaster starts a session and builds a shape without cells.
 * WriteStreamedRaster and FindStreamedRange both pull rows through a RowReader, which turns
 * windows of the session's values into small models. After a band is read the next one is
 * prefetched, so the session can work while this side draws or scans.
 */
#include "batch/streamed_raster.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <variant>

#include "batch/batch_options.h"
#include "batch/streamed_picture.h"
#include "map/data_file.h"
#include "map/raster_process.h"
#include "map/raster_reader.h"

namespace tv {
namespace {

constexpr std::int64_t kDefaultBudget = std::int64_t{256} << 20;
constexpr std::int64_t kDefaultBandBytes = std::int64_t{16} << 20;

// A file that stat cannot examine counts as 0 bytes, which puts it below the size test in
// OpenStreamedRaster and so sends it to the whole read.
std::int64_t FileBytes(const std::string& path)
{
    struct stat info {};
    const std::string file = RasterFileOf(path);
    return ::stat(file.c_str(), &info) == 0 ? std::int64_t(info.st_size) : 0;
}

MapModel ShapeOf(const RasterSession::Info& info)
{
    MapModel m;
    m.VarCount = info.bands;
    // The grid has one margin cell on each side of the data: 100 columns occupy grid columns 1 to
    // 100, MaxColumn is 101 and a grid row has 102 cells.
    m.MaxColumn = info.columns + 1;
    m.MaxRow = info.rows + 1;
    m.MapNames = info.names;
    // Items count from 1, so slot 0 is only filler here and in the two range vectors; item n takes
    // its values from position n.
    m.MapValueIndex.assign(std::size_t(info.bands) + 1, 0);
    for (int n = 1; n <= info.bands; ++n)
        m.MapValueIndex[std::size_t(n)] = n;
    m.VarMinimum.assign(std::size_t(info.bands) + 1, 0.0f);
    m.VarMaximum.assign(std::size_t(info.bands) + 1, 1.0f);
    m.CellRows.assign(1, 0);
    m.CellColumns.assign(1, 0);
    m.Source = info.source;
    return m;
}

// Model rows read at once: whole rows, some `bandBytes` of values, by
// default whole rows of the file's blocks where they fit.
int RowsAtOnce(const RasterSession::Info& info, const StreamOptions& options)
{
    const std::int64_t bytes = options.bandBytes > 0 ? options.bandBytes : kDefaultBandBytes;
    // A value takes 4 bytes. At 10,000 columns the default 16 MiB gives 16777216 / 40000 = 419
    // rows. A row wider than the band still yields one row, so the loops that step by this count
    // always advance.
    std::int64_t rows = std::max<std::int64_t>(1, bytes / (std::int64_t{info.columns} * 4));
    // Rounding down to whole blocks keeps a block from being needed by two bands: 419 rows with
    // blocks of 256 become 256. A size given by the caller is not rounded.
    if (options.bandBytes <= 0 && info.blockRows > 1 && info.blockRows <= rows)
        rows = rows / info.blockRows * info.blockRows;
    // No more rows than the raster has, which also brings the count into the range of int.
    return int(std::min<std::int64_t>(rows, info.rows));
}

// Grid rows [first, last] of one position as a model of those rows: every
// cell holds its value (NaN where there is none, which draws as a cell
// without data does), the margin none.
class RowReader {
public:
    RowReader(StreamedRaster& raster, int position)
        : raster_(raster), position_(position), columns_(raster.session->info().columns),
          lastData_(raster.session->info().rows)
    {
    }

    bool Read(int first, int last, MapModel& rows, QString* error)
    {
        // The shape is copied only into a model that has no names yet. Later calls with the same
        // model keep its names and reuse its buffers, so a model must stay with the reader that
        // first filled it.
        if (rows.MapNames.empty()) {
            rows = raster_.shape;
            rows.KeptPosition = position_;
        }
        const int gridColumns = columns_ + 2;
        // The margin rows 0 and lastData_ + 1 hold no data and are clipped off. With 10 data rows,
        // a request for 8 to 11 reads 8 to 10; a request for row 0 alone gives d0 > d1 and reads
        // nothing.
        const int d0 = std::max(first, 1), d1 = std::min(last, lastData_);
        const std::size_t count = std::size_t(last - first + 1);
        // Resizing does not clear what an earlier band left, so the loop below has to write every
        // cell of every row, margins included.
        rows.Cells.resize(count * std::size_t(gridColumns));
        rows.Values.resize(d0 <= d1 ? std::size_t(d1 - d0 + 1) * std::size_t(columns_) : 0);
        if (d0 <= d1) {
            std::string why;
            // The session counts rows from 0 and the grid counts data rows from 1, hence d0 - 1.
            // The output size equals the window size, so values come one for one.
            if (!raster_.session->ReadWindow(position_, 0, d0 - 1, columns_, d1 - d0 + 1, columns_,
                                             d1 - d0 + 1, rows.Values.data(), &why)) {
                raster_.readError = QString::fromStdString(why);
                if (error)
                    *error = raster_.readError;
                return false;
            }
        }
        for (int g = first; g <= last; ++g) {
            std::uint32_t* row =
                rows.Cells.data() + std::size_t(g - first) * std::size_t(gridColumns);
            if (g < d0 || g > d1) {
                std::fill(row, row + gridColumns, kEmptyCell);
                continue;
            }
            // Indices count from the first value of this read, not from the top of the raster:
            // with 5 columns and d0 = 8, grid row 9 starts at index 5.
            const std::uint32_t start = std::uint32_t(std::size_t(g - d0) * std::size_t(columns_));
            row[0] = kEmptyCell;
            for (int c = 1; c <= columns_; ++c)
                row[c] = start + std::uint32_t(c - 1);
            row[columns_ + 1] = kEmptyCell;
        }
        return true;
    }

    // The reader reads these rows while the program draws the last ones.
    void Ahead(int first, int last)
    {
        // Clipped exactly as in Read, so that the window fetched ahead is the one Read will ask
        // for.
        const int d0 = std::max(first, 1), d1 = std::min(last, lastData_);
        if (d0 <= d1)
            raster_.session->Prefetch(position_, 0, d0 - 1, columns_, d1 - d0 + 1, columns_,
                                      d1 - d0 + 1, nullptr);
    }

private:
    // Held by reference: the StreamedRaster must outlive the reader, and a failed Read leaves its
    // message there.
    StreamedRaster& raster_;
    int position_;
    int columns_;
    int lastData_; // the last grid row holding data
};

} // namespace

std::int64_t BatchModelBudget()
{
    if (const char* given = std::getenv("TESSAVIEW_MEMORY"); given != nullptr && *given != '\0') {
        char* end = nullptr;
        // strtoll reports an out-of-range number through errno and does not clear it on success,
        // so an old value would spoil the test below.
        errno = 0;
        const long long mib = std::strtoll(given, &end, 10);
        // The whole text must be a number, so "512M" falls back to the default. The upper limit of
        // 2^30 MiB becomes 2^50 bytes, which the shift holds without overflow.
        if (errno == 0 && *end == '\0' && mib >= 1 && mib <= (std::int64_t{1} << 30))
            return std::int64_t(mib) << 20;
    }
    return kDefaultBudget;
}

std::int64_t WholeModelBytes(const RasterSession::Info& info)
{
    // One 4-byte index for each grid cell, margin included, plus 4 bytes a value in every band.
    // For 10,000 x 10,000 cells and 3 bands that is 400,160,016 + 1,200,000,000 bytes.
    const std::int64_t grid = (std::int64_t{info.columns} + 2) * (std::int64_t{info.rows} + 2);
    return grid * 4 + std::int64_t{info.columns} * info.rows * info.bands * 4;
}

std::optional<StreamedRaster>
OpenStreamedRaster(const std::string& path, const BatchOptionTexts& options, std::int64_t budget)
{
    if (!GoesToRasterReader(path))
        return std::nullopt;
    // No raster of fewer bytes than this comes near the budget in a model;
    // such files are read whole without a session's start.
    if (FileBytes(path) < budget / 256)
        return std::nullopt;
    const std::string program = RasterReaderProgram();
    if (program.empty())
        return std::nullopt;
    const std::string shown = ShownDataName(path);
    std::string error;
    StreamedRaster raster;
    raster.session = RasterSession::Open(program, path, shown, &error);
    if (!raster.session)
        return std::nullopt;
    const RasterSession::Info& info = raster.session->info();
    raster.shape = ShapeOf(info);
    raster.note = info.note;
    bool streams = WholeModelBytes(info) > budget;
    if (!streams) {
        // A model within the budget may still have a picture too large to hold. Its size depends
        // on the options, which the shape alone suffices to resolve; if they do not resolve,
        // `streams` stays false and the raster is read whole.
        const std::variant<BatchChoice, QString> choice =
            ResolveBatchOptions(options, raster.shape);
        if (const BatchChoice* c = std::get_if<BatchChoice>(&choice)) {
            ViewSettings view;
            view.CurrentMap = c->MapItem;
            view.PixelScale = c->PixelScale;
            view.PixelReduction = c->PixelReduction;
            streams = StreamsPicture(raster.shape, view);
        }
    }
    if (!streams)
        return std::nullopt;
    return raster;
}

bool WriteStreamedRaster(StreamedRaster& raster, const ViewSettings& view, const QString& fileName,
                         QString* drawError, QString* writeError, const StreamOptions& options,
                         const BandOverDrawing& drawOver)
{
    const MapModel& shape = raster.shape;
    // Checked before the item is used as an index into MapValueIndex.
    if (view.CurrentMap < 1 || view.CurrentMap > shape.VarCount) {
        if (drawError)
            *drawError = QStringLiteral("The map has no item %1.").arg(view.CurrentMap);
        return false;
    }
    RowReader reader(raster, shape.MapValueIndex[std::size_t(view.CurrentMap)]);
    const RasterSession::Info& info = raster.session->info();
    const int rowsAtOnce = RowsAtOnce(info, options);
    const PictureGrid grid = PictureGridOf(shape, view);
    // Picture bands are sized to match one read of the raster. With 256 rows at once, a reduction
    // of 4 gives 64 pixel rows and a scale of 3 gives 768; a reduction larger than the read still
    // gives one row.
    const int pictureRows = options.pictureRows > 0 ? options.pictureRows
                          : grid.Reduction > 1      ? std::max(1, rowsAtOnce / grid.Reduction)
                                                    : rowsAtOnce * std::max(grid.Scale, 1);
    const GridRowSource source = [&](int first, int last, int nextFirst, int nextLast,
                                     MapModel& rows, QString* error) {
        if (!reader.Read(first, last, rows, error))
            return false;
        if (nextFirst <= nextLast)
            reader.Ahead(nextFirst, nextLast);
        return true;
    };
    return WritePictureFromRows(shape, view, fileName, source, drawError, writeError, pictureRows,
                                drawOver);
}

bool FindStreamedRange(StreamedRaster& raster, const std::vector<int>& items, float factor,
                       const NoDataSettings& noData, FoundRange* range, QString* error,
                       const StreamOptions& options)
{
    const MapModel& shape = raster.shape;
    const RasterSession::Info& info = raster.session->info();
    const int rowsAtOnce = RowsAtOnce(info, options);
    // Items that share a position are read in a single pass, and item numbers outside the shape
    // are passed over.
    std::vector<int> positions;
    for (const int item : items)
        if (item >= 1 && item <= shape.VarCount)
            if (const int p = shape.MapValueIndex[std::size_t(item)];
                std::find(positions.begin(), positions.end(), p) == positions.end())
                positions.push_back(p);
    ValueSpan span;
    for (const int p : positions) {
        RowReader reader(raster, p);
        // Each position needs a fresh model: Read sets KeptPosition only on a model without names,
        // so one carried over would still name the earlier position.
        MapModel rows;
        // Only data rows 1 to info.rows are visited. With 10 rows and 4 at once the bands are 1 to
        // 4, 5 to 8 and 9 to 10.
        for (int first = 1; first <= info.rows; first += rowsAtOnce) {
            const int last = std::min(first + rowsAtOnce - 1, info.rows);
            if (!reader.Read(first, last, rows, error))
                return false;
            if (last < info.rows)
                reader.Ahead(last + 1, std::min(last + rowsAtOnce, info.rows));
            // The item as this model of one position numbers it.
            std::vector<int> itemsOfP;
            for (const int item : items)
                if (item >= 1 && item <= shape.VarCount
                    && shape.MapValueIndex[std::size_t(item)] == p)
                    itemsOfP.push_back(item);
            span.Take(rows, itemsOfP, factor, noData);
        }
    }
    // Reached only when every band was read; after a failed read the caller's range is untouched.
    if (range)
        *range = span.Range();
    return true;
}

} // namespace tv
