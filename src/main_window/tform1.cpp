#include "main_window/tform1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <limits>

#include "batch/map_prefetch.h"
#include "batch/picture_saving.h"
#include "main_window/background_read.h"
#include "main_window/frame_ahead.h"
#include "main_window/grid_tiles.h"
#include "main_window/picture_view.h"
#include "main_window/play_clock.h"
#include "main_window/preferences.h"
#include "map/data_file.h"
#include "map/map_reader.h"
#include "map/picture_size.h"
#include "platform/console.h"
#include "platform/error_report.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

namespace {
// Removes and destroys the items of a menu, the last one first.
void DestroyItems(QMenu* menu)
{
    const QList<QAction*> items = menu->actions();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        menu->removeAction(*it);
        delete *it;
    }
}

// The data file a drag carries: its first local file that is no folder.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        if (QFileInfo(url.toLocalFile()).isDir())
            return {};
        return FileNameOfUrl(url);
    }
    return {};
}
// The platform's key for a standard command, or Ctrl with `letter` where it
// has none (as the offscreen platform has none for Quit).
QKeySequence StandardKey(QKeySequence::StandardKey key, Qt::Key letter)
{
    const QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    return keys.isEmpty() ? QKeySequence(Qt::CTRL | letter) : keys.front();
}
} // namespace

TForm1::TForm1(StartupEnvironment environment, QWidget* parent)
    : QMainWindow(parent), Environment(std::move(environment))
{
    setWindowTitle(QStringLiteral("Form1"));
    View = new PictureView(this);
    View->setObjectName(QStringLiteral("PictureArea"));
    setCentralWidget(View);
    CreateMenus();

    // The value under the mouse, below the central area.
    Status = new StatusLine(this);
    Status->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(Status);
    BuildFrameItems();
    connect(View, &PictureView::Hovered, this, &TForm1::ShowProbe);
    connect(View, &PictureView::Left, statusBar(), &QStatusBar::clearMessage);
    // A new zoom is no size the window follows the picture by any more.
    connect(View, &PictureView::ZoomChanged, this, [this] {
        if (!ProgramZooms)
            state_.WindowFollowsPicture = false;
    });
    setAcceptDrops(true);

    FileWatch = new QFileSystemWatcher(this);
    connect(FileWatch, &QFileSystemWatcher::fileChanged, this, &TForm1::ShownFileChanged);
    connect(FileWatch, &QFileSystemWatcher::directoryChanged, this, &TForm1::ShownFileChanged);

    ExecuteFromCommandLine = new QTimer(this);
    ExecuteFromCommandLine->setObjectName(QStringLiteral("ExecuteFromCommandLine"));
    ExecuteFromCommandLine->setInterval(100);
    ExecuteFromCommandLine->setSingleShot(true);
    connect(ExecuteFromCommandLine, &QTimer::timeout, this, &TForm1::ExecuteFromCommandLineTimer);

    state_.BatchOptions[MULT] = QStringLiteral("1");
}

TForm1::~TForm1() = default;

void TForm1::CreateMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto item = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* action = MakeAction(menu, caption, QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Load1 = item(File1, "Load1", QStringLiteral("&Load"), &TForm1::Load1Click);
    Load1->setShortcut(StandardKey(QKeySequence::Open, Qt::Key_O));
    Save1 = item(File1, "Save1", QStringLiteral("&Save"), &TForm1::Save1Click);
    Save1->setShortcut(StandardKey(QKeySequence::Save, Qt::Key_S));
    N2 = File1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    UseScaleSettings1 = MakeAction(File1, QStringLiteral("&Use Scale Settings:"),
                                   QStringLiteral("UseScaleSettings1"), std::nullopt, true);
    // Qt flips a checkable action's mark before it signals; the command turns
    // the mark over itself, so undo Qt's flip first.
    connect(UseScaleSettings1, &QAction::triggered, this, [this] {
        UseScaleSettings1->setChecked(!UseScaleSettings1->isChecked());
        UseScaleSettings1Click();
    });
    const auto rangeItem = [&](const char* name, const Preference& preference, auto handler) {
        return item(File1, name, RangeCaption(preference, DefaultReal(preference)), handler);
    };
    Multiplier1 = rangeItem("Multiplier1", prefs::Multiplier, &TForm1::Multiplier1Click);
    NumberScale = rangeItem("NumberScale", prefs::RangeBottom, &TForm1::NumberScaleClick);
    ScaleTop1 = rangeItem("ScaleTop1", prefs::RangeTop, &TForm1::ScaleTop1Click);
    BuildNoDataItems();
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = item(File1, "Exit1", QStringLiteral("&Exit"), &TForm1::Exit1Click);
    Exit1->setShortcut(StandardKey(QKeySequence::Quit, Qt::Key_Q));

    Map1 = MainMenu1->addMenu(QStringLiteral("&Map"));
    Map1->setObjectName(QStringLiteral("Map1"));
    ColorScale1 = MainMenu1->addMenu(QStringLiteral("&Color Scale"));
    ColorScale1->setObjectName(QStringLiteral("ColorScale1"));
    PixelScale1 = MainMenu1->addMenu(QStringLiteral("&Pixel Scale"));
    PixelScale1->setObjectName(QStringLiteral("PixelScale1"));

    BuildViewMenu();
    BuildOverlayItems();

    About = MakeAction(MainMenu1, QStringLiteral("&About"), QStringLiteral("About"));
    connect(About, &QAction::triggered, this, &TForm1::AboutClick);
}

QAction* TForm1::MakeAction(QWidget* owner, const QString& caption, const QString& name,
                            std::optional<int> data, bool checkable)
{
    auto* action = new QAction(caption, owner);
    action->setObjectName(name);
    if (data)
        action->setData(*data);
    action->setCheckable(checkable);
    owner->addAction(action);
    return action;
}

QAction* TForm1::ItemAt(QMenu* menu, int n)
{
    const QList<QAction*> items = menu->actions();
    if (n < 1 || n > items.size())
        return nullptr;
    return items[n - 1];
}

// ---- Map data file ---------------------------------------------------------

void TForm1::ReadMapFile(std::optional<DataFileRead> ready)
{
    const MapLoadOutcome outcome = LoadMapFile(std::move(ready));
    ShowLoadedMap();
    if (outcome.Status == MapReadStatus::Malformed)
        ReportError(this, outcome.Message);
}

void TForm1::ShowLoadedMap()
{
    if (state_.MapLoaded) {
        state_.SkipPercentPrompt = true;
        MapParamClick(ItemAt(Map1, state_.CurrentMap));
    } else {
        ComposePicture();
    }
}

MapReadOptions TForm1::ReadOptions() const
{
    MapReadOptions options;
    // A batch run draws one item: only its values are kept (all are read
    // and checked). The window keeps every item, to switch between them.
    if (state_.BatchMode)
        options.keepOnly = BatchKeptPosition(state_.BatchOptions);
    // An animation may run through every band of a raster, past the Map menu's 100.
    if (state_.BatchMode && !state_.BatchOptions[FRAMES].isEmpty())
        options.rasterBands = std::numeric_limits<int>::max();
    // The window reads a raster too large for its memory a window at a time.
    if (!state_.BatchMode) {
        options.tiledAboveBytes = MemoryBudgetBytes();
        options.tiledPixelScale = state_.PixelReduction > 1 ? 1 : state_.PixelScale;
    }
    return options;
}

TForm1::MapLoadOutcome TForm1::LoadMapFile(std::optional<DataFileRead> ready)
{
    if (state_.MapLoaded) {
        FreeMapData();
        state_.CentralPercent.fill(90);
        state_.CurrentMap = 1;
    }
    DataFileRead data =
        ready ? std::move(*ready) : ReadDataFile(FileNameString(state_.MapFileName), ReadOptions());
    MapReadResult& result = data.read;
    MapLoadOutcome outcome{result.status, QString::fromStdString(result.error)};
    state_.MapLoaded = result.status == MapReadStatus::Ok;
    if (!state_.MapLoaded) {
        // Nothing of a bad file is kept: it is forgotten like a missing one.
        state_.MapFileName.clear();
        state_.CurrentMap = 1;
        WatchShownFile();
        return outcome;
    }

    const std::int32_t pixelScale = state_.PixelScale;
    TakeModel(std::move(result.model));
    if (data.tiled) {
        // Its picture is never made whole: the scale chosen stays.
        state_.PixelScale = pixelScale;
        TakeTiles(std::move(data.tiled));
    }
    if (!data.note.empty())
        TellLeftOut(TextOfBytes(data.note));
    WatchShownFile();
    return outcome;
}

void TForm1::TakeModel(MapModel model)
{
    DropFrames();
    model_ = std::move(model);
    // Nothing the window does asks which cell line named a cell; a grid of
    // a hundred million cells keeps 800 MB less without the lines' places.
    model_.CellRows = NumberVector<std::int32_t>(1, 0);
    model_.CellColumns = NumberVector<std::int32_t>(1, 0);
    // The Map menu holds 100 items; an animation's raster may hold more
    // bands, which it draws as frames only.
    state_.VarCount = std::min<std::int32_t>(model_.VarCount, kMaxMapItems);
    for (int n = 1; n <= state_.VarCount; ++n) {
        QAction* action = MakeAction(Map1, TextOfBytes(model_.MapNames[n]),
                                     QStringLiteral("MPN%1").arg(n), n, true);
        connect(action, &QAction::triggered, this, [this, action] { MapParamClick(action); });
    }
    // A remembered item number may not fit a file that has changed since.
    if (state_.CurrentMap < 1 || state_.CurrentMap > state_.VarCount)
        state_.CurrentMap = 1;
    AttachFrameItems();
    // Nor a pixel scale: a file too large for it is shown at the largest
    // scale that fits, never dropped (the reader refuses what 1 cannot fit).
    if (const int fitting = LargestFittingPixelScale(model_, state_.PixelScale); fitting >= 1)
        state_.PixelScale = fitting;
}

void TForm1::TellLeftOut(const QString& note)
{
    // An unattended run goes on; its log says what the pictures lack.
    if (state_.BatchMode) {
        EndProgressLine();
        SayOnStandardError(note);
    } else {
        ReportError(this, note);
    }
}

void TForm1::FreeMapData()
{
    DropFrames();
    DetachFrameItems();
    model_.Clear();
    Tiles.reset();
    ShowReading();
    DestroyItems(Map1);
}

void TForm1::Load1Click()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Load Map Data");
    request.InitialFolder = state_.LastDirectory;
    // A new session's first Load starts where the remembered map lies.
    if (!LoadDialogShown && !state_.MapFileName.isEmpty()) {
        const QFileInfo map(state_.MapFileName);
        if (map.absoluteDir().exists())
            request.InitialFolder = map.absolutePath();
    }
    LoadDialogShown = true;
    request.Filters = {{QStringLiteral("Text files (*.txt *.TXT)"), QStringLiteral("txt")},
                       {QStringLiteral("All files (*)"), QString()}};
    if (RasterFilesSupported())
        request.Filters.push_back({QStringLiteral("Raster files (%1)")
                                       .arg(QString::fromStdString(RasterFilePatternList())),
                                   QStringLiteral("tif")});
    request.DefaultSuffix = QStringLiteral("txt");
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    LoadChosenFile(*chosen);
}

void TForm1::LoadChosenFile(const QString& fileName)
{
    if (ReadingFile)
        return;
    // Read before anything changes: a cancelled Load leaves all as it was.
    const QString before = state_.MapFileName;
    state_.MapFileName = fileName;
    std::optional<DataFileRead> read = ReadInBackground();
    if (!read) {
        state_.MapFileName = before;
        return;
    }
    // A new file is shown whole, in a window fitted to it as at a first start.
    state_.WindowFollowsPicture = true;
    ViewToReset = true;
    state_.LastDirectory = CurrentFolder();
    EndSeries(); // one file shown on its own
    ReadMapFile(std::move(read));
}

std::optional<DataFileRead> TForm1::ReadInBackground()
{
    ReadingFile = true;
    std::optional<DataFileRead> read = ReadWhileResponsive(
        this, FileNameString(state_.MapFileName), ReadOptions(), ShownFileName(state_.MapFileName));
    ReadingFile = false;
    return read;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!state_.BatchMode && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString fileName = DroppedFile(event->mimeData());
    if (state_.BatchMode || fileName.isEmpty())
        return;
    event->acceptProposedAction();
    // As the Load dialog leaves it: the file's folder is current.
    EnterFolderOf(fileName);
    LoadChosenFile(fileName);
}

// ---- Saving ----------------------------------------------------------------

void TForm1::Save1Click()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Save map as");
    request.InitialFolder = state_.LastDirectory;
    request.Filters = {{QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("bmp")},
                       {QStringLiteral("PNG images (*.png)"), QStringLiteral("png")}};
    request.DefaultSuffix = QStringLiteral("bmp");
    request.Save = true;
    const QString before = CurrentFolder();
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    QString error;
    if (Tiles ? !SaveTiledPicture(*chosen, &error)
              : !SaveBitmapCopy(PictureToSave(), *chosen, &error)) {
        // The folder stays where it was before the failed save.
        EnterFolder(before);
        ReportError(this, error);
        return;
    }
    state_.LastDirectory = CurrentFolder();
}

void TForm1::closeEvent(QCloseEvent* event)
{
    ExecuteFromCommandLine->stop();
    // A move the window system did not report is not lost at the end.
    if (isVisible())
        FormResize();
    QMainWindow::closeEvent(event);
}

void TForm1::StepPixelScale(int step)
{
    // Below 1 pixel a cell, chosen in the menu, each step halves or doubles
    // the pixel, up to 1; from the whole scales the steps stop at 1, so that
    // holding the key never leaves them for a reduced picture unasked.
    if (state_.PixelReduction > 1) {
        const int reduction = step > 0 ? state_.PixelReduction / 2 : state_.PixelReduction * 2;
        if (reduction > kMaxPixelReduction)
            return;
        if (QAction* item = reduction > 1 ? ReductionItem(reduction) : ItemAt(PixelScale1, 1))
            PixelCellClick(item);
        return;
    }
    const int wanted = state_.PixelScale + step;
    if (wanted < 1 || wanted > 9)
        return;
    if (QAction* item = ItemAt(PixelScale1, wanted))
        PixelCellClick(item);
}

QAction* TForm1::ReductionItem(int reduction) const
{
    return PixelScale1 ? PixelScale1->findChild<QAction*>(QStringLiteral("PCR%1").arg(reduction),
                                                          Qt::FindDirectChildrenOnly)
                       : nullptr;
}

void TForm1::Exit1Click()
{
    if (state_.MapLoaded)
        FreeMapData();
    DestroyItems(ColorScale1);
    InvertColorScale1 = nullptr;
    DestroyItems(PixelScale1);
    LargerPixels = nullptr;
    SmallerPixels = nullptr;
    View->SetPicture(QImage());
    close();
}

} // namespace tv
