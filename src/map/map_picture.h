#pragma once
// Drawing the picture of one map item: the grid, the colour bar, the tick
// marks and the range labels. A function of the model and the view settings;
// the window only shows the result and the batch run only saves it.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>

#include <QImage>
#include <QSize>
#include <QString>

#include "map/map_model.h"
#include "map/no_data.h"
#include "map/thread_count.h"

namespace tv {

struct ViewSettings {
    int CurrentMap = 1;        // map item drawn, 1..VarCount
    int CentralPercent = 90;   // that item's percentage, 0..100
    int PixelScale = 4;        // 1..9
    int PixelReduction = 1;    // k for 1/k pixel a cell (2, 4, .. 64, PixelScale 1); 1 for none
    bool Inverted = true;
    int ColorScaleIndex = 9;   // 1..25
    bool FixedRange = false;   // batch mode, or "Use Scale Settings" checked
    float RangeBottom = 0.0f;
    float RangeTop = 1.0f;
    float Multiplier = 1.0f;
    QString UnitText;          // appended to the top label
    NoDataSettings NoData;     // cells without data inside the grid
};

// The grid a picture shows, and its pixels a cell. At 1/k pixel a cell that
// is a grid of ceil(columns / k) x ceil(rows / k) cells at 1 pixel, each cell
// the average by area of the colours of the k x k cells it stands for; the
// bar, ticks and labels are those of that grid.
struct PictureGrid {
    int MaxColumn = 0;
    int MaxRow = 0;
    int Scale = 1;     // pixels a cell edge of this grid
    int Reduction = 1; // model cells a side of one of its cells
};
PictureGrid PictureGridOf(const MapModel& model, const ViewSettings& view);

// "4" for 4 pixels a cell, "1/4" for 1/4 pixel a cell.
QString PixelScaleText(int pixelScale, int pixelReduction);

// Geometry of a picture.
struct PictureLayout {
    int Width = 0;        // W = (MaxColumn + 1) * s
    int Height = 0;       // H = T + (MaxRow + 8) * s
    int GridHeight = 0;   // (MaxRow + 1) * s: the grid's rows, above the bar and labels
    int TextHeight = 0;   // T
    int BarLeft = 0;
    int BarRight = 0;
    int TickOffset = 0;
};

// Width, Height and GridHeight are 0 when the picture would be too large to allocate.
PictureLayout ComputePictureLayout(const MapModel& model, const ViewSettings& view);

// A range label as drawn: its text, left and top edge and width in pixels.
struct PictureLabel {
    QString Text;
    int Left = 0;
    int Top = 0;
    int Width = 0;
};
struct PictureLabels {
    PictureLabel Bottom;   // range bottom under the left tick
    PictureLabel Top;      // range top and UnitText under the right tick
};

PictureLabels ComputePictureLabels(const MapModel& model, const ViewSettings& view,
                                   const PictureLayout& layout);

// How the drawing is shared out; no choice here changes a pixel.
struct DrawOptions {
    // 0 takes DefaultDrawThreads(); 1 draws on the calling thread alone.
    int threads = 0;
    // Pixel rows a band; 0 chooses them from the picture and the threads.
    int bandRows = 0;
    // Grid cells from which the colours are found by their steps, not cell
    // by cell (the same colours); 0 takes the default of a million.
    std::int64_t stepsFromCells = 0;
};

inline constexpr int kMaxDrawThreads = kMaxThreads;

// TESSAVIEW_THREADS when it holds a count 1..kMaxDrawThreads, else every core.
int DefaultDrawThreads();

// Draws into `picture` (resized to W x H, Format_RGB32), in bands of rows on
// several threads. Returns false with `error` set when the picture would be
// too large to allocate, or when the view names an item or value position the
// model lacks; `picture` is then left as it was. A `picture` of the right
// size that shares its pixels with no other image is drawn over in place.
bool DrawMapPicture(const MapModel& model, const ViewSettings& view, QImage& picture,
                    QString* error = nullptr);
bool DrawMapPicture(const MapModel& model, const ViewSettings& view, QImage& picture,
                    QString* error, const DrawOptions& options);

// A picture too large to hold whole, made a band of rows at a time: nullopt
// when one can be drawn (each side within 2^24 pixels), else why not.
std::optional<QString> StreamedPictureProblem(const MapModel& model, const ViewSettings& view);
// Its size, 0 x 0 when it cannot be drawn.
QSize StreamedPictureSize(const MapModel& model, const ViewSettings& view);
// Draws rows [top, top + band.height()) of that picture, the very pixels
// DrawMapPicture gives them, into `band` (Format_RGB32, the picture's
// width); rows past the picture's end are left as they were.
bool DrawMapPictureBand(const MapModel& model, const ViewSettings& view, QImage& band, int top,
                        QString* error, const DrawOptions& options = {});

// The same band drawn from a model that holds only some of the grid's rows:
// its Cells hold grid rows [firstRow, firstRow + Cells.size() / GridColumns()),
// and all else (sizes, items, ranges) is the whole grid's. The rows the band
// shows (GridRowsOfPictureRows) must be among them.
bool DrawMapPictureBandOfRows(const MapModel& model, int firstRow, const ViewSettings& view,
                              QImage& band, int top, QString* error,
                              const DrawOptions& options = {});
// The first and last grid row of the model that picture rows [top, top +
// count) show; first > last when they show none (the bar, the labels, a
// reduced picture's margin).
std::pair<int, int> GridRowsOfPictureRows(const MapModel& model, const ViewSettings& view, int top,
                                          int count);

// Whether the picture of `model` at `pixelScale` can be made: nullopt when it
// can, else the message saying it is too large (the one DrawMapPicture gives).
std::optional<QString> PictureSizeProblem(const MapModel& model, int pixelScale,
                                          int pixelReduction = 1);
// The largest pixel scale from 1 to `pixelScale` whose picture can be made;
// 0 when not even 1 can.
int LargestFittingPixelScale(const MapModel& model, int pixelScale);

// The colour a grid cell inside the margin takes in the picture of `view`,
// for grids drawn a window at a time: a value as read (NaN for a cell
// without data) gives the very colour DrawMapPicture paints its square with.
// `minimum` and `maximum` are the item's range when no fixed range is in force.
class CellColours {
public:
    CellColours(const ViewSettings& view, float minimum, float maximum);
    ~CellColours();
    CellColours(const CellColours&) = delete;
    CellColours& operator=(const CellColours&) = delete;
    // The colours of `count` values into `out`.
    void Paint(const float* values, std::size_t count, QRgb* out) const;

private:
    struct Rule;
    std::unique_ptr<Rule> rule_;
};

// Shortens a fixed-point number text for the labels: trailing zeros, then a
// bare point, then leading blanks go.
QString TrimNumberText(const QString& text);

} // namespace tv
