#include "main_window/tform1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <cstdio>

#include "batch/picture_saving.h"
#include "main_window/picture_view.h"
#include "main_window/preferences.h"
#include "map/data_file.h"
#include "map/map_reader.h"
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
// The name keeps the bytes of the URL's path, UTF-8 or not.
QString DroppedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        if (QFileInfo(url.toLocalFile()).isDir())
            return {};
        return FileNameText(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    }
    return {};
}
} // namespace

TForm1::TForm1(StartupEnvironment environment, QWidget* parent)
    : QMainWindow(parent), Environment(std::move(environment))
{
    setWindowTitle(QStringLiteral("Form1"));
    Area = new PictureArea(this);
    Area->setObjectName(QStringLiteral("PictureArea"));
    View = Area->View();
    View->Paint = [this](QPainter& painter) { FormPaint(painter); };
    setCentralWidget(Area);
    // The window always wraps the central area; the user cannot size it.
    // Where the menu bar makes it wider, the picture stays at the left.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    layout()->setAlignment(Area, Qt::AlignLeft | Qt::AlignTop);
    CreateMenus();

    // The value under the mouse, below the central area.
    Status = new StatusLine(this);
    Status->setObjectName(QStringLiteral("StatusBar"));
    setStatusBar(Status);
    connect(View, &PictureView::Hovered, this, &TForm1::ShowProbe);
    connect(View, &PictureView::Left, statusBar(), &QStatusBar::clearMessage);
    connect(Area, &PictureArea::PixelScaleStep, this, &TForm1::StepPixelScale);
    setAcceptDrops(true);

    ExecuteFromCommandLine = new QTimer(this);
    ExecuteFromCommandLine->setObjectName(QStringLiteral("ExecuteFromCommandLine"));
    ExecuteFromCommandLine->setInterval(100);
    ExecuteFromCommandLine->setSingleShot(true);
    connect(ExecuteFromCommandLine, &QTimer::timeout, this, &TForm1::ExecuteFromCommandLineTimer);

    BatchOptions[MULT] = QStringLiteral("1");
}

TForm1::~TForm1() = default;

void TForm1::CreateMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

    auto item = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, handler);
        return action;
    };

    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    Load1 = item(File1, "Load1", QStringLiteral("&Load"), &TForm1::Load1Click);
    Load1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Save1 = item(File1, "Save1", QStringLiteral("&Save"), &TForm1::Save1Click);
    Save1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    N2 = File1->addSeparator();
    N2->setObjectName(QStringLiteral("N2"));
    UseScaleSettings1 = File1->addAction(QStringLiteral("&Use Scale Settings:"));
    UseScaleSettings1->setObjectName(QStringLiteral("UseScaleSettings1"));
    UseScaleSettings1->setCheckable(true);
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
    Exit1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    Map1 = MainMenu1->addMenu(QStringLiteral("&Map"));
    Map1->setObjectName(QStringLiteral("Map1"));
    ColorScale1 = MainMenu1->addMenu(QStringLiteral("&Color Scale"));
    ColorScale1->setObjectName(QStringLiteral("ColorScale1"));
    PixelScale1 = MainMenu1->addMenu(QStringLiteral("&Pixel Scale"));
    PixelScale1->setObjectName(QStringLiteral("PixelScale1"));

    About = MainMenu1->addAction(QStringLiteral("&About"));
    About->setObjectName(QStringLiteral("About"));
    connect(About, &QAction::triggered, this, &TForm1::AboutClick);

    // Ctrl+= too: on many keyboards the plus sign needs Shift.
    const auto stepItem = [this](const char* name, QList<QKeySequence> keys, int step) {
        auto* action = new QAction(this);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, [this, step] { StepPixelScale(step); });
        addAction(action);
        return action;
    };
    LargerPixels = stepItem("LargerPixels",
                            {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)}, +1);
    SmallerPixels = stepItem("SmallerPixels", {QKeySequence(Qt::CTRL | Qt::Key_Minus)}, -1);
}

QAction* TForm1::ItemAt(QMenu* menu, int n)
{
    const QList<QAction*> items = menu->actions();
    if (n < 1 || n > items.size())
        return nullptr;
    return items[n - 1];
}

// ---- Map data file ---------------------------------------------------------

void TForm1::ReadMapFile()
{
    const MapLoadOutcome outcome = LoadMapFile();
    ShowLoadedMap();
    if (outcome.Status == MapReadStatus::Malformed)
        ReportError(this, outcome.Message);
}

void TForm1::ShowLoadedMap()
{
    if (MapLoaded) {
        SkipPercentPrompt = true;
        MapParamClick(ItemAt(Map1, CurrentMap));
    } else {
        ComposePicture();
    }
}

MapReadOptions TForm1::ReadOptions() const
{
    MapReadOptions options;
    // A batch run draws one item: only its values are kept (all are read
    // and checked). The window keeps every item, to switch between them.
    if (BatchMode)
        options.keepOnly = BatchKeptPosition(BatchOptions);
    return options;
}

TForm1::MapLoadOutcome TForm1::LoadMapFile(std::optional<DataFileRead> ready)
{
    if (MapLoaded) {
        FreeMapData();
        CentralPercent.fill(90);
        CurrentMap = 1;
    }
    DataFileRead data = ready ? std::move(*ready) : ReadDataFile(FileNameString(MapFileName), ReadOptions());
    MapReadResult& result = data.read;
    MapLoadOutcome outcome{result.status, QString::fromStdString(result.error)};
    MapLoaded = result.status == MapReadStatus::Ok;
    if (!MapLoaded) {
        // Nothing of a bad file is kept: it is forgotten like a missing one.
        MapFileName.clear();
        CurrentMap = 1;
        return outcome;
    }

    Model = std::move(result.model);
    VarCount = Model.VarCount;
    for (int n = 1; n <= VarCount; ++n) {
        QAction* action = Map1->addAction(TextOfBytes(Model.MapNames[n]));
        action->setObjectName(QStringLiteral("MPN%1").arg(n));
        action->setData(n);
        action->setCheckable(true);
        connect(action, &QAction::triggered, this, [this, action] { MapParamClick(action); });
    }
    // A remembered item number may not fit a file that has changed since.
    if (CurrentMap < 1 || CurrentMap > VarCount)
        CurrentMap = 1;
    // Nor a pixel scale: a file too large for it is shown at the largest
    // scale that fits, never dropped (the reader refuses what 1 cannot fit).
    if (const int fitting = LargestFittingPixelScale(Model, PixelScale); fitting >= 1)
        PixelScale = fitting;
    if (!data.note.empty())
        TellLeftOut(TextOfBytes(data.note));
    return outcome;
}

void TForm1::TellLeftOut(const QString& note)
{
    // An unattended run goes on; its log says what the pictures lack.
    if (BatchMode) {
        EndProgressLine();
        std::fprintf(stderr, "tessaview: %s\n", note.toLocal8Bit().constData());
    } else {
        ReportError(this, note);
    }
}

void TForm1::FreeMapData()
{
    Model.Clear();
    DestroyItems(Map1);
}

void TForm1::Load1Click()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Load Map Data");
    request.InitialFolder = LastDirectory;
    // A new session's first Load starts where the remembered map lies.
    if (!LoadDialogShown && !MapFileName.isEmpty()) {
        const QFileInfo map(MapFileName);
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
    LastDirectory = CurrentFolder();
    MapFileName = fileName;
    ReadMapFile();
}

void TForm1::dragEnterEvent(QDragEnterEvent* event)
{
    if (!BatchMode && !DroppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event)
{
    const QString fileName = DroppedFile(event->mimeData());
    if (BatchMode || fileName.isEmpty())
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
    request.InitialFolder = LastDirectory;
    request.Filters = {{QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("bmp")},
                       {QStringLiteral("PNG images (*.png)"), QStringLiteral("png")}};
    request.DefaultSuffix = QStringLiteral("bmp");
    request.Save = true;
    const QString before = CurrentFolder();
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    QString error;
    if (!SaveBitmapCopy(Picture, *chosen, &error)) {
        // The folder stays where it was before the failed save.
        EnterFolder(before);
        ReportError(this, error);
        return;
    }
    LastDirectory = CurrentFolder();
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
    if (QAction* item = ItemAt(PixelScale1, PixelScale + step))
        PixelCellClick(item);
}

void TForm1::Exit1Click()
{
    if (MapLoaded)
        FreeMapData();
    DestroyItems(ColorScale1);
    DestroyItems(PixelScale1);
    Picture = QImage();
    close();
}

} // namespace tv
