#include "main_window/tform1.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "batch/picture_saving.h"
#include "main_window/preferences.h"
#include "map/map_reader.h"
#include "platform/error_report.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

// The central area: the window's paint handler draws Picture into it, and it
// takes the picture's size.
class PictureView : public QWidget {
public:
    explicit PictureView(TForm1& form) : QWidget(&form), form_(form)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        form_.FormPaint(painter);
    }

private:
    TForm1& form_;
};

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
} // namespace

TForm1::TForm1(StartupEnvironment environment, QWidget* parent)
    : QMainWindow(parent), Environment(std::move(environment))
{
    setWindowTitle(QStringLiteral("Form1"));
    View = new PictureView(*this);
    setCentralWidget(View);
    // The window always wraps the picture exactly; the user cannot size it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    CreateMenus();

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
    Save1 = item(File1, "Save1", QStringLiteral("&Save"), &TForm1::Save1Click);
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
    N1 = File1->addSeparator();
    N1->setObjectName(QStringLiteral("N1"));
    Exit1 = item(File1, "Exit1", QStringLiteral("&Exit"), &TForm1::Exit1Click);

    Map1 = MainMenu1->addMenu(QStringLiteral("&Map"));
    Map1->setObjectName(QStringLiteral("Map1"));
    ColorScale1 = MainMenu1->addMenu(QStringLiteral("&Color Scale"));
    ColorScale1->setObjectName(QStringLiteral("ColorScale1"));
    PixelScale1 = MainMenu1->addMenu(QStringLiteral("&Pixel Scale"));
    PixelScale1->setObjectName(QStringLiteral("PixelScale1"));

    About = MainMenu1->addAction(QStringLiteral("&About"));
    About->setObjectName(QStringLiteral("About"));
    connect(About, &QAction::triggered, this, &TForm1::AboutClick);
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
    if (outcome.Status == MapReadStatus::Malformed)
        ReportError(this, outcome.Message);
    if (MapLoaded) {
        SkipPercentPrompt = true;
        MapParamClick(ItemAt(Map1, CurrentMap));
    } else {
        ComposePicture();
    }
}

TForm1::MapLoadOutcome TForm1::LoadMapFile()
{
    if (MapLoaded) {
        FreeMapData();
        CentralPercent.fill(90);
        CurrentMap = 1;
    }
    MapReadResult result = ReadMapData(FileNameString(MapFileName));
    MapLoadOutcome outcome{result.status, QString::fromStdString(result.error)};
    MapLoaded = result.status == MapReadStatus::Ok;
    if (!MapLoaded) {
        // Nothing of a bad file is kept: it is forgotten like a missing one.
        MapFileName.clear();
        CurrentMap = 1;
        RefreshState();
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
    RefreshState();
    return outcome;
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
    request.Filter = QStringLiteral("Text files (*.txt *.TXT)");
    request.DefaultSuffix = QStringLiteral("txt");
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    LastDirectory = CurrentFolder();
    MapFileName = *chosen;
    ReadMapFile();
}

// ---- Saving ----------------------------------------------------------------

void TForm1::Save1Click()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Save map as");
    request.InitialFolder = LastDirectory;
    request.Filter = QStringLiteral("Bitmaps (*.bmp)");
    request.DefaultSuffix = QStringLiteral("bmp");
    request.Save = true;
    const QString before = QDir::currentPath();
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    QString error;
    if (!SaveBitmapCopy(Picture, *chosen, &error)) {
        // The folder stays where it was before the failed save.
        QDir::setCurrent(before);
        ReportError(this, error);
        return;
    }
    LastDirectory = CurrentFolder();
}

// ---- Painting and the window -----------------------------------------------

void TForm1::PaintPicture()
{
    View->setFixedSize(Picture.size());
    View->update();
}

void TForm1::FormPaint(QPainter& painter)
{
    painter.drawImage(0, 0, Picture);
    // A picture that changed size without being shown yet gets its fit now;
    // resizing inside a paint event is not allowed, so it comes right after.
    if (View->size() != Picture.size())
        QTimer::singleShot(0, this, &TForm1::PaintPicture);
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    FormResize();
}

void TForm1::FormResize()
{
    if (isMinimized() || isMaximized() || Tag != 1)
        return;
    const int left = x();
    const int top = y();
    if (SavedLeft != left) {
        WriteInteger(Profile, prefs::MainWindowX, left);
        SavedLeft = static_cast<std::int16_t>(left);
    }
    if (SavedTop != top) {
        WriteInteger(Profile, prefs::MainWindowY, top);
        SavedTop = static_cast<std::int16_t>(top);
    }
}

void TForm1::closeEvent(QCloseEvent* event)
{
    ExecuteFromCommandLine->stop();
    QMainWindow::closeEvent(event);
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
