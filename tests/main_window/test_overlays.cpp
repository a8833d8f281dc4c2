// Overlays in the window: File, "Overlay..." and "Remove Overlays"; View,
// "Graticule" and "Overlay colour..."; their stored keys and a restart that
// restores them; what cannot be drawn said and not taken; and the view's
// overlay pixels on the cells the geometry names, at several zooms.

#include <algorithm>
#include <array>
#include <atomic>
#include <future>
#include <set>

#include <QAction>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>
#include <QTest>

#include "form_fixture.h"
#include "main_window/overlay_screen.h"
#include "main_window/picture_view.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"

namespace tv::testing {
namespace {

QByteArray CountingGrid(int columns, int rows)
{
    QByteArray text = QByteArray::number(columns * rows) + " 1 " + QByteArray::number(columns) + " "
                    + QByteArray::number(rows) + "\n1 Level\n0\n1000000\n";
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= columns; ++c)
            text += QByteArray::number(c) + " " + QByteArray::number(r) + " "
                  + QByteArray::number(c * 1000 + r) + "\n";
    return text;
}

// An outline from the centre of cell (3, 2) to that of (12, 9), a track
// along row 5 from column 2 to 15, and a point at (7, 7).
OverlayGeometry Survey()
{
    OverlayGeometry g;
    g.paths.push_back({{{3, 2}, {12, 2}, {12, 9}, {3, 9}}, true});
    g.paths.push_back({{{2, 5}, {15, 5}}, false});
    g.points.push_back({7, 7});
    return g;
}

// The cells each piece passes through, by the geometry alone.
std::set<std::pair<int, int>> SurveyCells()
{
    std::set<std::pair<int, int>> cells;
    for (int c = 3; c <= 12; ++c)
        cells.insert({c, 2}), cells.insert({c, 9});
    for (int r = 2; r <= 9; ++r)
        cells.insert({3, r}), cells.insert({12, r});
    for (int c = 2; c <= 15; ++c)
        cells.insert({c, 5});
    cells.insert({7, 7});
    return cells;
}

constexpr QRgb kOverlay = 0xFF0102FEu; // as "#0102fe", a colour no scale has

class Overlays : public FormFixture {
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        SetFileDialogHook([this](const FileDialogRequest& request) -> std::optional<QString> {
            requests << request.Title;
            if (answer.isEmpty())
                return std::nullopt;
            return answer;
        });
    }

    // A window on a 20 x 12 grid, its overlays read by `loader`.
    TForm1& StartWithGrid(const QByteArray& more = {})
    {
        WriteFile("grid.txt", CountingGrid(20, 12));
        WriteSettings("[main]\nMap=" + Path("grid.txt").toUtf8() + "\n" + more);
        return Restart();
    }
    // Started again on the settings file as the last run left it.
    TForm1& Restart()
    {
        TForm1& f = Make();
        f.UseOverlayLoader([this](const std::vector<std::string>& paths, double step,
                                  const MapModel& model, OverlayGeometry* out, std::string* error) {
            ++loads;
            loadedPaths = paths;
            loadedStep = step;
            loadedColumns = model.MaxColumn;
            for (const std::string& path : paths)
                if (path.find("bad") != std::string::npos) {
                    *error = "Overlay " + path + " cannot be read.";
                    return false;
                }
            if (step > 0 && refuseGraticule) {
                *error = "GRATICULE= needs a CRS; this map has none.";
                return false;
            }
            *out = paths.empty() && step == 0 ? OverlayGeometry{} : Survey();
            return true;
        });
        started = f.FormCreate();
        Settle(f);
        return f;
    }
    static void Settle(TForm1& f)
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.OverlaysLoading(); }, 5000));
    }
    // Adds `name` through File, Overlay..., the dialog answered with it.
    void Add(TForm1& f, const QString& name)
    {
        answer = name;
        Part(f, "Overlay1")->trigger();
        Settle(f);
    }
    QString Stored(const char* section, const char* key) const
    {
        return ReadIniString(SettingsPath(), section, QString::fromLatin1(key), "none");
    }
    static QStringList Captions(QMenu* menu)
    {
        QStringList captions;
        for (QAction* item : menu->actions())
            captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
        return captions;
    }
    static QString Checked(QMenu* menu)
    {
        QString checked;
        for (QAction* item : menu->actions())
            if (item->isChecked())
                checked += item->objectName();
        return checked;
    }

    QString answer;
    QStringList requests;
    int loads = 0;
    std::vector<std::string> loadedPaths;
    double loadedStep = -1;
    int loadedColumns = 0;
    bool refuseGraticule = false;
};

TEST_F(Overlays, TheEntriesStandWhereAUserLooksAndEveryDesignedEntryStays)
{
    TForm1& f = StartWithGrid();
    const QStringList file = Captions(Menu(f, "File1"));
    // Overlay... and Remove Overlays after the commands that open files;
    // the designed items keep their captions and their order.
    const qsizetype load = file.indexOf(QStringLiteral("&Load"));
    const qsizetype overlay = file.indexOf(QStringLiteral("Overla&y..."));
    const qsizetype remove = file.indexOf(QStringLiteral("&Remove Overlays"));
    const qsizetype save = file.indexOf(QStringLiteral("&Save"));
    ASSERT_GE(load, 0);
    EXPECT_GT(overlay, load);
    EXPECT_EQ(remove, overlay + 1);
    EXPECT_EQ(save, remove + 1);
    QStringList designed;
    for (const QString& caption : file)
        if (caption != QStringLiteral("Overla&y...")
            && caption != QStringLiteral("&Remove Overlays"))
            designed << caption;
    for (const char* caption : {"&Load", "&Save", "&Use Scale Settings:", "     &Multiplier (1)",
                                "     Range &Bottom (0)", "     Range &Top (1)", "&Exit"})
        EXPECT_TRUE(designed.contains(QString::fromLatin1(caption))) << caption;
    // No key is taken twice, in the window or in a menu's letters.
    std::set<QString> keys;
    for (QAction* item : f.findChildren<QAction*>())
        for (const QKeySequence& key : item->shortcuts())
            EXPECT_TRUE(keys.insert(key.toString()).second) << key.toString().toStdString();
    for (const char* name : {"File1", "View1", "Graticule1"}) {
        std::set<QChar> letters;
        for (const QString& caption : Captions(Menu(f, name))) {
            const qsizetype at = caption.indexOf(QLatin1Char('&'));
            if (at >= 0 && at + 1 < caption.size()) {
                EXPECT_TRUE(letters.insert(caption[at + 1].toLower()).second)
                    << name << ": " << caption.toStdString();
            }
        }
    }

    // View: Graticule's steps and the colour, below Reload.
    const QStringList view = Captions(Menu(f, "View1"));
    const qsizetype reload = view.indexOf(QStringLiteral("&Reload"));
    ASSERT_GE(reload, 0);
    EXPECT_EQ(view.mid(reload),
              (QStringList{QStringLiteral("&Reload"), QStringLiteral("-"),
                           QStringLiteral("&Graticule"), QStringLiteral("Overlay &colour...")}));
    EXPECT_EQ(Captions(Menu(f, "Graticule1")),
              (QStringList{QStringLiteral("&Off"), QString::fromUtf8("&30\u00B0"),
                           QString::fromUtf8("1&0\u00B0"), QString::fromUtf8("&5\u00B0"),
                           QString::fromUtf8("&1\u00B0"), QString::fromUtf8("0&.5\u00B0"),
                           QString::fromUtf8("0.1\u00B0")}));
    EXPECT_EQ(Checked(Menu(f, "Graticule1")), QStringLiteral("GRT0"));
    // Nothing to take away yet; nothing read while there is nothing to draw.
    EXPECT_FALSE(Part(f, "RemoveOverlays1")->isEnabled());
    EXPECT_TRUE(Part(f, "Overlay1")->isEnabled());
    EXPECT_EQ(loads, 0);
}

TEST_F(Overlays, FilesStepAndColourAreStoredAndAStartRestoresThem)
{
    {
        TForm1& f = StartWithGrid();
        Add(f, Path("coast.shp"));
        EXPECT_EQ(requests, QStringList{QStringLiteral("Add Overlay")});
        Add(f, Path("track.gpx"));
        Add(f, Path("coast.shp")); // already there: not added twice
        EXPECT_EQ(f.State().OverlayFiles, (QStringList{Path("coast.shp"), Path("track.gpx")}));
        EXPECT_EQ(loadedColumns, 21);
        EXPECT_EQ(Stored("overlays", "OverlayFiles"), "2");
        EXPECT_EQ(Stored("overlays", "OverlayFile1"), Path("coast.shp"));
        EXPECT_EQ(Stored("overlays", "OverlayFile2"), Path("track.gpx"));
        EXPECT_TRUE(Part(f, "RemoveOverlays1")->isEnabled());

        for (const char* name : {"GRT05", "GRT10"}) {
            Part(f, name)->trigger();
            Settle(f);
        }
        EXPECT_EQ(f.State().GraticuleStep, 10.0);
        EXPECT_EQ(loadedStep, 10.0);
        EXPECT_EQ(Checked(Menu(f, "Graticule1")), QStringLiteral("GRT10"));
        EXPECT_EQ(Stored("main", "Graticule"), "10");

        SetModalHook([](QDialog& dialog) {
            auto* picker = qobject_cast<QColorDialog*>(&dialog);
            if (!picker)
                return 0;
            EXPECT_EQ(picker->currentColor(), QColor(Qt::black)); // the default, as OVERLAYCOLOR's
            picker->setCurrentColor(QColor(0x12, 0x34, 0x56));
            dialog.accept();
            return dialog.result();
        });
        Part(f, "OverlayColour1")->trigger();
        SetModalHook({});
        EXPECT_EQ(Stored("main", "OverlayColor"), "#123456");
        EXPECT_EQ(f.State().OverlayColor, 0x563412u);
    }
    form.reset();
    loads = 0;
    {
        TForm1& g = Restart();
        EXPECT_EQ(g.State().OverlayFiles, (QStringList{Path("coast.shp"), Path("track.gpx")}));
        EXPECT_EQ(g.State().GraticuleStep, 10.0);
        EXPECT_EQ(g.State().OverlayColor, 0x563412u);
        EXPECT_EQ(Checked(Menu(g, "Graticule1")), QStringLiteral("GRT10"));
        // Read once for the remembered map, with what was stored.
        EXPECT_EQ(loads, 1);
        EXPECT_EQ(loadedPaths, (std::vector<std::string>{FileNameString(Path("coast.shp")),
                                                         FileNameString(Path("track.gpx"))}));
        ASSERT_NE(ViewPart(g).Overlay(), nullptr);

        // Choosing another item or pixel scale reads nothing again; Reload
        // reads the overlays' files again with the map's.
        TForm1::ItemAt(Menu(g, "PixelScale1"), 2)->trigger();
        Settle(g);
        EXPECT_EQ(loads, 1);
        Part(g, "Reload1")->trigger();
        Settle(g);
        EXPECT_EQ(loads, 2);
        ASSERT_NE(ViewPart(g).Overlay(), nullptr);

        Part(g, "RemoveOverlays1")->trigger();
        Settle(g);
        EXPECT_TRUE(g.State().OverlayFiles.isEmpty());
        EXPECT_EQ(Stored("overlays", "OverlayFiles"), "0");
        EXPECT_FALSE(Part(g, "RemoveOverlays1")->isEnabled());
        // The graticule is the View menu's and stays.
        EXPECT_EQ(loadedPaths, std::vector<std::string>{});
        EXPECT_EQ(loadedStep, 10.0);
        Part(g, "GRT0")->trigger();
        Settle(g);
        EXPECT_EQ(Stored("main", "Graticule"), "0");
        EXPECT_EQ(ViewPart(g).Overlay(), nullptr);
    }
}

TEST_F(Overlays, StoredValuesOutsideTheMenuAreNone)
{
    const struct {
        const char* stored;
        double step;
        std::uint32_t colour;
    } cases[] = {
        {"Graticule=0.5\nOverlayColor=#ff0000\n", 0.5, 0x0000FFu},
        {"Graticule=2\nOverlayColor=red\n", 0.0, 0u},
        {"Graticule=ten\nOverlayColor=#12345\n", 0.0, 0u},
        {"Graticule=-10\n", 0.0, 0u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TForm1& f = StartWithGrid(c.stored);
        EXPECT_EQ(f.State().GraticuleStep, c.step);
        EXPECT_EQ(f.State().OverlayColor, c.colour);
        form.reset();
    }
}

TEST_F(Overlays, WhatCannotBeDrawnIsSaidAndNotTaken)
{
    TForm1& f = StartWithGrid();
    Add(f, Path("coast.shp"));
    ASSERT_NE(ViewPart(f).Overlay(), nullptr);

    // A file that does not read: said as the window says errors, not added,
    // and what was shown stays.
    ::testing::internal::CaptureStderr();
    Add(f, Path("bad.shp"));
    std::string report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "Error: Overlay " + FileNameString(Path("bad.shp")) + " cannot be read.\n");
    EXPECT_EQ(f.State().OverlayFiles, QStringList{Path("coast.shp")});
    EXPECT_EQ(Stored("overlays", "OverlayFiles"), "1");
    EXPECT_NE(ViewPart(f).Overlay(), nullptr);

    // A graticule where there is no CRS: the step is not taken.
    refuseGraticule = true;
    ::testing::internal::CaptureStderr();
    Part(f, "GRT5")->trigger();
    Settle(f);
    report = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(report, "Error: GRATICULE= needs a CRS; this map has none.\n");
    EXPECT_EQ(f.State().GraticuleStep, 0.0);
    EXPECT_EQ(Checked(Menu(f, "Graticule1")), QStringLiteral("GRT0"));
    EXPECT_EQ(Stored("main", "Graticule"), "none");
    EXPECT_NE(ViewPart(f).Overlay(), nullptr);
}

TEST_F(Overlays, AStoredOverlayThatNoLongerFitsIsSaidOverThePictureAndKept)
{
    TForm1& f = StartWithGrid("[overlays]\nOverlayFiles=1\nOverlayFile1=/gone/bad.shp\n");
    ASSERT_TRUE(f.State().MapLoaded);
    // The map is shown; the notice says why nothing lies over it.
    auto* notice = f.findChild<QLabel*>(QStringLiteral("FileNoticeText"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), QStringLiteral("Overlay /gone/bad.shp cannot be read."));
    EXPECT_EQ(ViewPart(f).Overlay(), nullptr);
    EXPECT_EQ(f.State().OverlayFiles, QStringList{QStringLiteral("/gone/bad.shp")});
    EXPECT_EQ(Stored("overlays", "OverlayFiles"), "1");
    // Taking it away ends the notice.
    Part(f, "RemoveOverlays1")->trigger();
    Settle(f);
    EXPECT_TRUE(f.findChild<QWidget*>(QStringLiteral("FileNotice"))->isHidden());
}

// Every overlay pixel of the view lies in a cell the geometry passes
// through, and each such cell shows some, at zooms below, at and above 100%
// and at whole and reduced pixel scales.
TEST_F(Overlays, TheViewDrawsThemOnTheirCellsAtEveryZoomAndPixelScale)
{
    TForm1& f = StartWithGrid("OverlayColor=#0102fe\n");
    Add(f, Path("survey.geojson"));
    f.show();
    QCoreApplication::processEvents();
    f.resize(700, 500);
    QCoreApplication::processEvents();
    PictureView& view = ViewPart(f);
    const std::set<std::pair<int, int>> expected = SurveyCells();
    const struct {
        const char* item; // of the Pixel Scale menu
        int cell;
        int reduction;
    } scales[] = {{"PCN4", 4, 1}, {"PCN7", 7, 1}, {"PCR2", 1, 2}};
    for (const auto& scale : scales) {
        Part(f, scale.item)->trigger();
        Settle(f);
        ASSERT_EQ(view.Parts().Cell, scale.cell);
        const int k = scale.reduction;
        // The model cells a picture pixel of the grid shows.
        const auto cellsOf = [&](QPoint pixel) {
            std::set<std::pair<int, int>> cells;
            const int bx = pixel.x() / scale.cell, by = pixel.y() / scale.cell;
            for (int c = k == 1 ? bx : (bx - 1) * k + 1; c <= (k == 1 ? bx : bx * k); ++c)
                for (int r = k == 1 ? by : (by - 1) * k + 1; r <= (k == 1 ? by : by * k); ++r)
                    cells.insert({c, r});
            return cells;
        };
        for (const double zoom : {1.0, 3.0, 0.5}) {
            SCOPED_TRACE(std::string(scale.item) + " at " + std::to_string(zoom));
            view.ZoomTo(zoom);
            view.ScrollTo(QPoint(0, 0));
            const QImage screen =
                view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            // The cells a device pixel shows: every picture pixel under it.
            const auto shownCells = [&](int x, int y) {
                std::set<std::pair<int, int>> cells;
                const std::optional<QPoint> from = view.PixelAt(QPointF(x + 0.01, y + 0.01));
                const std::optional<QPoint> to = view.PixelAt(QPointF(x + 0.99, y + 0.99));
                if (!from || !to || to->y() >= view.Parts().GridHeight)
                    return cells;
                for (int py = from->y(); py <= to->y(); ++py)
                    for (int px = from->x(); px <= to->x(); ++px)
                        for (const auto& cell : cellsOf(QPoint(px, py)))
                            cells.insert(cell);
                return cells;
            };
            // The device pixels of the point's cell; its cross reaches out
            // two pixels from one of them.
            std::set<std::pair<int, int>> pointPixels;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x)
                    if (shownCells(x, y).count({7, 7}))
                        pointPixels.insert({x, y});
            const auto onCross = [&](int x, int y) {
                for (int d = -2; d <= 2; ++d)
                    if (pointPixels.count({x + d, y}) || pointPixels.count({x, y + d}))
                        return true;
                return false;
            };
            std::set<std::pair<int, int>> seen;
            for (int y = 0; y < screen.height(); ++y)
                for (int x = 0; x < screen.width(); ++x) {
                    if (screen.pixel(x, y) != kOverlay)
                        continue;
                    const std::set<std::pair<int, int>> cells = shownCells(x, y);
                    ASSERT_FALSE(cells.empty()) << "off the grid at " << x << "," << y;
                    bool named = onCross(x, y);
                    for (const auto& cell : cells) {
                        seen.insert(cell);
                        named = named || expected.count(cell);
                    }
                    if (!named)
                        ADD_FAILURE() << "pixel " << x << "," << y << " in cell "
                                      << cells.begin()->first << "," << cells.begin()->second;
                }
            for (const auto& cell : expected)
                EXPECT_TRUE(seen.count(cell)) << "cell " << cell.first << "," << cell.second;
        }
    }
    // The picture itself never holds them.
    for (int y = 0; y < f.Picture().height(); ++y)
        for (int x = 0; x < f.Picture().width(); ++x)
            ASSERT_NE(f.Picture().pixel(x, y), kOverlay);
}

// The window goes on while the overlays are read, and a result read for a
// map no longer on show is never drawn over the new one.
TEST_F(Overlays, ReadingHoldsNothingAndAnOldResultIsDropped)
{
    TForm1& f = StartWithGrid();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    f.UseOverlayLoader([&, released](const std::vector<std::string>&, double, const MapModel& model,
                                     OverlayGeometry* out, std::string*) {
        ++reads;
        released.wait();
        // Each map's own geometry: a point on its last column.
        out->points.push_back({double(model.MaxColumn - 1), 1});
        return true;
    });
    answer = Path("coast.shp");
    Part(f, "Overlay1")->trigger();
    EXPECT_TRUE(f.OverlaysLoading());
    // Meanwhile the window answers: another pixel scale is drawn at once.
    Part(f, "PCN2")->trigger();
    EXPECT_EQ(f.Picture().width(), 22 * 2);
    EXPECT_TRUE(f.State().OverlayFiles.isEmpty()); // taken once it has read

    // Another map, of another size, while the first read still runs.
    WriteFile("wide.txt", CountingGrid(30, 12));
    answer = Path("wide.txt");
    Part(f, "Load1")->trigger();
    ASSERT_EQ(f.Model().MaxColumn, 31);
    release.set_value();
    Settle(f);
    // The file was added over the first map; the second map reads it anew.
    EXPECT_EQ(f.State().OverlayFiles, QStringList{Path("coast.shp")});
    ASSERT_NE(ViewPart(f).Overlay(), nullptr);
    ASSERT_EQ(ViewPart(f).Overlay()->points.size(), 1u);
    EXPECT_EQ(ViewPart(f).Overlay()->points[0][0], 30.0);
}

// Commands given while one is still being read build on it, and Remove
// Overlays takes a file still being added away too.
TEST_F(Overlays, CommandsInARowBuildOnTheOneBeingRead)
{
    TForm1& f = StartWithGrid();
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> open = gate->get_future().share();
    f.UseOverlayLoader([open](const std::vector<std::string>&, double, const MapModel&,
                              OverlayGeometry* out, std::string*) {
        open.wait();
        *out = Survey();
        return true;
    });
    answer = Path("coast.shp");
    Part(f, "Overlay1")->trigger();
    answer = Path("track.gpx");
    Part(f, "Overlay1")->trigger();
    Part(f, "GRT5")->trigger();
    gate->set_value();
    Settle(f);
    EXPECT_EQ(f.State().OverlayFiles, (QStringList{Path("coast.shp"), Path("track.gpx")}));
    EXPECT_EQ(f.State().GraticuleStep, 5.0);
    EXPECT_EQ(Checked(Menu(f, "Graticule1")), QStringLiteral("GRT5"));

    auto second = std::make_shared<std::promise<void>>();
    std::shared_future<void> later = second->get_future().share();
    f.UseOverlayLoader([later](const std::vector<std::string>&, double, const MapModel&,
                               OverlayGeometry* out, std::string*) {
        later.wait();
        *out = Survey();
        return true;
    });
    answer = Path("buoys.kml");
    Part(f, "Overlay1")->trigger();
    Part(f, "RemoveOverlays1")->trigger();
    second->set_value();
    Settle(f);
    EXPECT_TRUE(f.State().OverlayFiles.isEmpty());
    EXPECT_EQ(Stored("overlays", "OverlayFiles"), "0");
    EXPECT_EQ(f.State().GraticuleStep, 5.0); // the View menu's, kept
}

// The screen drawing alone: an outline along cell centres is the rectangle
// of their device pixels exactly, at any zoom and scroll, cut at the clip.
TEST(OverlayScreen, AnOutlineIsTheRectangleOfItsCornersDevicePixels)
{
    OverlayGeometry sparse;
    sparse.paths.push_back({{{3, 2}, {12, 2}, {12, 9}, {3, 9}}, true});
    // The same outline with a vertex every 1/50 cell, many to a device pixel.
    OverlayGeometry dense;
    dense.paths.emplace_back();
    dense.paths[0].closed = true;
    const std::array<std::array<double, 2>, 5> corners = {
        {{3, 2}, {12, 2}, {12, 9}, {3, 9}, {3, 2}}};
    for (std::size_t k = 0; k + 1 < corners.size(); ++k)
        for (int i = 0; i < 500; ++i) {
            const double t = i / 500.0;
            dense.paths[0].points.push_back(
                {corners[k][0] + t * (corners[k + 1][0] - corners[k][0]),
                 corners[k][1] + t * (corners[k + 1][1] - corners[k][1])});
        }
    const struct {
        const char* name;
        int cell;
        int reduction;
        double zoom;
        QPointF scroll;
        QRect clip;
    } cases[] = {
        {"4 pixels a cell at 100%", 4, 1, 1.0, {0, 0}, {0, 0, 120, 80}},
        {"at 300%, scrolled", 4, 1, 3.0, {17, 9}, {0, 0, 160, 120}},
        {"at 50%", 4, 1, 0.5, {0, 0}, {0, 0, 40, 40}},
        {"1/2 pixel a cell at 400%", 1, 2, 4.0, {3, 0}, {0, 0, 100, 100}},
        {"cut by the clip", 9, 1, 1.0, {20, 10}, {0, 0, 60, 50}},
    };
    for (const auto& c : cases)
        for (const OverlayGeometry* g : {&sparse, &dense}) {
            SCOPED_TRACE(std::string(c.name) + (g == &dense ? ", dense" : ""));
            QImage target(c.clip.size() + QSize(10, 10), QImage::Format_RGB32);
            target.fill(Qt::white);
            const OverlayPlacement place = PlacementIn(c.cell, c.reduction);
            DrawOverlayOnScreen(target, *g, place, c.zoom, c.scroll, c.clip, kOverlay);
            const QPoint a = DevicePixelOf(3, 2, place, c.zoom, c.scroll);
            const QPoint b = DevicePixelOf(12, 9, place, c.zoom, c.scroll);
            for (int y = 0; y < target.height(); ++y)
                for (int x = 0; x < target.width(); ++x) {
                    const bool onEdge = ((x == a.x() || x == b.x()) && y >= a.y() && y <= b.y())
                                     || ((y == a.y() || y == b.y()) && x >= a.x() && x <= b.x());
                    const bool drawn = onEdge && c.clip.contains(x, y);
                    ASSERT_EQ(target.pixel(x, y) == kOverlay, drawn) << x << "," << y;
                }
        }
}

TEST(OverlayScreen, FarAndBrokenCoordinatesDrawOnlyWhatLiesInSight)
{
    // A line from far beyond the screen on both sides along row 5, a
    // vertex at infinity, and a point outside: only the row's pixels.
    OverlayGeometry g;
    g.paths.push_back({{{-1e12, 5}, {1e12, 5}}, false});
    g.paths.push_back({{{4, 1}, {std::numeric_limits<double>::infinity(), 1}}, false});
    g.paths.push_back({{{4, 1}, {std::numeric_limits<double>::quiet_NaN(), 3}}, false});
    g.points.push_back({-50, -50});
    QImage target(64, 48, QImage::Format_RGB32);
    target.fill(Qt::white);
    const OverlayPlacement place = PlacementIn(2, 1);
    DrawOverlayOnScreen(target, g, place, 2.0, {0, 0}, target.rect(), kOverlay);
    const int row = DevicePixelOf(0, 5, place, 2.0, {0, 0}).y();
    ASSERT_EQ(row, 22);
    for (int y = 0; y < target.height(); ++y)
        for (int x = 0; x < target.width(); ++x)
            ASSERT_EQ(target.pixel(x, y) == kOverlay, y == row) << x << "," << y;
}

} // namespace
} // namespace tv::testing
