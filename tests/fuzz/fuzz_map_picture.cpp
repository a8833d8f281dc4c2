// Drawing a small map of any values in any view, then saving it. A valid
// view always gives a picture of the designed size whose cells are squares
// of one colour, whose bar, ticks and labels lie where the layout puts them
// and whose labels are black on white; drawing again gives the same pixels;
// the saved BMP or PNG reloads with exactly those pixels, as the only file
// in its folder. A view the model lacks is refused and the picture kept.
//
// Input: bytes read in turn for the grid's size, the cells and their
// values, then the view (see MakeMap and MakeView).

#include <bit>
#include <cmath>
#include <map>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include "batch/picture_saving.h"
#include "fuzz_target.h"
#include "map/color_scales.h"
#include "map/perceptual_scales.h"
#include "platform/bitmap_canvas.h"
#include "map/map_picture.h"

namespace tv {
namespace {

// Small grids keep a run to a few milliseconds; the rules are the same at any size.
constexpr int kMaxSide = 24;
constexpr int kMaxValues = 4;

void StartApplication()
{
    static int argc = 1;
    static char name[] = "fuzz_map_picture";
    static char* argv[] = {name, nullptr};
    static const bool offscreen = (fuzz::UseCLocale(), qputenv("QT_QPA_PLATFORM", "offscreen"));
    (void)offscreen;
    // Made once and never ended: ending it at exit would come after Qt's own
    // font cache, made at the first drawing, has gone.
    static const QGuiApplication* const application = new QGuiApplication(argc, argv);
    (void)application;
}

// A finite float: a small whole number or any finite bit pattern.
float AnyFinite(fuzz::ByteReader& in)
{
    if (in.Flag())
        return static_cast<float>(in.Between(0, 255) - 128);
    const float value = std::bit_cast<float>(in.Word());
    return std::isfinite(value) ? value : 0.0f;
}

// Equal ends become bottom + 1, as the reader and the keyword checks make them.
void MendRange(float bottom, float& top)
{
    if (top - bottom == 0.0f)
        top = bottom + 1.0f;
}

MapModel MakeMap(fuzz::ByteReader& in)
{
    MapModel m;
    const int columns = in.Between(1, kMaxSide);
    const int rows = in.Between(1, kMaxSide);
    m.VarCount = in.Between(1, kMaxValues);
    m.MaxColumn = columns + 1;
    m.MaxRow = rows + 1;
    m.MapValueIndex.assign(m.VarCount + 1, 0);
    m.MapNames.assign(m.VarCount + 1, "V");
    m.VarMinimum.assign(m.VarCount + 1, 0.0f);
    m.VarMaximum.assign(m.VarCount + 1, 0.0f);
    for (int n = 1; n <= m.VarCount; ++n)
        m.MapValueIndex[n] = in.Between(1, m.VarCount);
    for (int p = 1; p <= m.VarCount; ++p) {
        m.VarMinimum[p] = AnyFinite(in);
        m.VarMaximum[p] = AnyFinite(in);
        MendRange(m.VarMinimum[p], m.VarMaximum[p]);
    }
    m.Cells.assign(static_cast<std::size_t>(m.GridRows()) * m.GridColumns(), kEmptyCell);
    m.CellRows.push_back(0);
    m.CellColumns.push_back(0);
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= columns; ++c) {
            if (!in.Flag())
                continue;
            m.Cells[static_cast<std::size_t>(r) * m.GridColumns() + c] =
                static_cast<std::uint32_t>(m.Values.size());
            for (int p = 0; p < m.VarCount; ++p)
                m.Values.push_back(AnyFinite(in));
            m.CellRows.push_back(r);
            m.CellColumns.push_back(c);
        }
    }
    m.CellCount = static_cast<std::int32_t>(m.CellRows.size()) - 1;
    return m;
}

ViewSettings MakeView(fuzz::ByteReader& in, const MapModel& m)
{
    ViewSettings view;
    view.CurrentMap = in.Between(1, m.VarCount);
    view.CentralPercent = in.Between(0, 100);
    view.PixelScale = in.Between(1, 9);
    view.Inverted = in.Flag();
    view.ColorScaleIndex = in.Between(1, kAllColorScaleCount);
    view.FixedRange = in.Flag();
    view.RangeBottom = AnyFinite(in);
    view.RangeTop = AnyFinite(in);
    MendRange(view.RangeBottom, view.RangeTop);
    view.Multiplier = AnyFinite(in);
    // Unit texts as people write them. (Capitals with an accent, such as
    // U+01F8, rise above the font's ascent into the tick band: a font's
    // matter, left out here.)
    static const QString letters = QStringLiteral(
        " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`"
        "abcdefghijklmnopqrstuvwxyz{|}~\u00B0\u00B5\u00B2\u00B3\u2030\u00B7\u00E9\u00FC");
    for (const char byte : in.Text(40))
        view.UnitText += letters[static_cast<unsigned char>(byte) % letters.size()];
    // Last, so the bytes before keep their meaning: a no-data value, often
    // one the cells hold, and a colour for the cells without data.
    view.NoData.InForce = in.Flag();
    view.NoData.Value = m.Values.empty() || in.Flag()
                            ? AnyFinite(in)
                            : m.Values[std::size_t(in.Between(0, int(m.Values.size()) - 1))];
    view.NoData.Color = in.Flag() ? NoDataSettings::kWhite : std::uint32_t(in.Between(0, 0xFFFFFF));
    return view;
}

std::string Shown(const MapModel& m, const ViewSettings& v)
{
    return std::to_string(m.MaxColumn - 1) + " x " + std::to_string(m.MaxRow - 1) +
           " grid, item " + std::to_string(v.CurrentMap) + ", " + std::to_string(v.CentralPercent) +
           "%, pixel " + std::to_string(v.PixelScale) + ", scale " +
           std::to_string(v.ColorScaleIndex) + (v.Inverted ? ", inverted" : "") +
           (v.FixedRange ? ", fixed " + std::to_string(v.RangeBottom) + ".." +
                               std::to_string(v.RangeTop) + " x " + std::to_string(v.Multiplier)
                         : std::string());
}

bool Uniform(const QImage& image, int x0, int x1, int y0, int y1, QRgb rgb)
{
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.pixel(x, y) != rgb)
                return false;
    return true;
}

void CheckPicture(const MapModel& m, const ViewSettings& v, const QImage& picture)
{
    const std::string shown = Shown(m, v);
    const PictureLayout layout = ComputePictureLayout(m, v);
    FUZZ_CHECK(picture.width() == layout.Width && picture.height() == layout.Height &&
                   picture.format() == QImage::Format_RGB32,
               shown + ": picture of " + std::to_string(picture.width()) + " x " +
                   std::to_string(picture.height()));
    const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0);
    const int s = v.PixelScale, M = m.MaxRow;

    // Each cell an s by s square of one colour; the margin white, cells
    // without data inside it the no-data colour; cells of the very same
    // value the same colour.
    const QRgb noData = RgbOfColorValue(v.NoData.Color);
    std::map<std::uint32_t, QRgb> colourOfValue;
    const int p = m.MapValueIndex[v.CurrentMap];
    for (int r = 0; r <= m.MaxRow; ++r) {
        for (int c = 0; c <= m.MaxColumn; ++c) {
            const float* cell = m.Cell(r, c);
            const QRgb rgb = picture.pixel(c * s, r * s);
            const std::string where = shown + ": cell at row " + std::to_string(r) + ", column " +
                                      std::to_string(c);
            FUZZ_CHECK(Uniform(picture, c * s, c * s + s, r * s, r * s + s, rgb), where + " not uniform");
            const bool margin = r == 0 || r == m.MaxRow || c == 0 || c == m.MaxColumn;
            if (margin) {
                FUZZ_CHECK(rgb == white, where + " is margin but not white");
                continue;
            }
            if (!cell || v.NoData.Marks(cell[p - 1])) {
                FUZZ_CHECK(rgb == noData, where + " holds no data but has not the no-data colour");
                continue;
            }
            const auto [known, fresh] = colourOfValue.emplace(std::bit_cast<std::uint32_t>(cell[p - 1]), rgb);
            FUZZ_CHECK(fresh || known->second == rgb, where + ": one value, two colours");
        }
    }

    // The bar: one colour a pixel column, white beside it.
    const int barTop = (M + 1) * s, barBottom = (M + 6) * s;
    FUZZ_CHECK(layout.BarLeft >= 0 && layout.BarLeft <= layout.BarRight && layout.BarRight < layout.Width,
               shown + ": bar " + std::to_string(layout.BarLeft) + ".." + std::to_string(layout.BarRight));
    for (int x = 0; x < layout.Width; ++x) {
        const bool inBar = x >= layout.BarLeft && x <= layout.BarRight;
        const QRgb rgb = inBar ? picture.pixel(x, barTop) : white;
        FUZZ_CHECK(Uniform(picture, x, x + 1, barTop, barBottom, rgb),
                   shown + ": bar column " + std::to_string(x));
    }

    // The ticks: two black columns in their band, white elsewhere.
    const int leftTick = layout.BarLeft + layout.TickOffset;
    const int rightTick = layout.BarRight - layout.TickOffset;
    for (int x = 0; x < layout.Width; ++x) {
        const QRgb rgb = x == leftTick || x == rightTick ? black : white;
        FUZZ_CHECK(Uniform(picture, x, x + 1, barBottom, barBottom + s, rgb),
                   shown + ": tick band at column " + std::to_string(x));
    }

    // The labels: black text on white, nothing in between.
    for (int y = barBottom + s; y < layout.Height; ++y)
        for (int x = 0; x < layout.Width; ++x) {
            const QRgb rgb = picture.pixel(x, y);
            FUZZ_CHECK(rgb == white || rgb == black,
                       shown + ": label pixel " + std::to_string(x) + ", " + std::to_string(y));
        }
}

bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if ((a.pixel(x, y) & 0xFFFFFF) != (b.pixel(x, y) & 0xFFFFFF))
                return false;
    return true;
}

void CheckSaved(const QImage& picture, const fuzz::ScratchFolder& scratch, bool png,
                const std::string& shown)
{
    const QDir folder(QString::fromStdString(scratch.Path().string()));
    const QString name = folder.filePath(png ? QStringLiteral("picture.png") : QStringLiteral("picture.BMP"));
    QString error;
    FUZZ_CHECK(SaveBitmapCopy(picture, name, &error), shown + ": " + error.toStdString());
    const QStringList files = folder.entryList(QDir::Files | QDir::Hidden);
    FUZZ_CHECK(files == QStringList{QFileInfo(name).fileName()},
               shown + ": the folder holds " + files.join(u' ').toStdString());
    const QImage reloaded(name);
    FUZZ_CHECK(!reloaded.isNull(), shown + ": the saved picture does not load");
    FUZZ_CHECK(SamePixels(picture, reloaded.convertToFormat(QImage::Format_RGB32)),
               shown + ": the saved picture has other pixels");
    QFile::remove(name);

    // Into a folder that does not exist: refused, named, nothing left behind.
    const QString nowhere = folder.filePath(QStringLiteral("missing/picture.BMP"));
    FUZZ_CHECK(!SaveBitmapCopy(picture, nowhere, &error), shown);
    FUZZ_CHECK(error.startsWith(QStringLiteral("Cannot create file \"")), error.toStdString());
    FUZZ_CHECK(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty(),
               shown + ": a refused save left a file");
}

} // namespace
} // namespace tv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv;
    StartApplication();
    static const fuzz::ScratchFolder scratch;

    fuzz::ByteReader in(data, size);
    const MapModel model = MakeMap(in);
    ViewSettings view = MakeView(in, model);
    const int defect = in.Between(0, 15);   // mostly none
    const bool png = in.Flag();

    QImage picture(1, 1, QImage::Format_RGB32);
    picture.fill(qRgb(1, 2, 3));
    const QImage untouched = picture;
    QString error;
    if (defect == 1 || defect == 2 || defect == 3) {
        // A view the model lacks: no item 0, no item past the last, no pixel scale 0.
        if (defect == 1)
            view.CurrentMap = 0;
        if (defect == 2)
            view.CurrentMap = model.VarCount + 1;
        if (defect == 3)
            view.PixelScale = 0;
        const std::string shown = Shown(model, view);
        FUZZ_CHECK(!DrawMapPicture(model, view, picture, &error), shown + " was drawn");
        FUZZ_CHECK(!error.isEmpty(), shown + ": refused without a message");
        FUZZ_CHECK(picture == untouched, shown + ": a refused drawing changed the picture");
        return 0;
    }

    const std::string shown = Shown(model, view);
    FUZZ_CHECK(DrawMapPicture(model, view, picture, &error), shown + ": " + error.toStdString());
    CheckPicture(model, view, picture);
    QImage again;
    FUZZ_CHECK(DrawMapPicture(model, view, again), shown);
    FUZZ_CHECK(again == picture, shown + ": drawn twice, two pictures");
    CheckSaved(picture, scratch, png, shown);
    return 0;
}
