// Moving through the items of a file: the Map menu's steps, Play and its
// speed, the frame bar, pictures drawn ahead while playing; Range of All
// Items and the Copy commands of the File menu.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QStatusBar>
#include <QToolBar>

#include "batch/map_prefetch.h"
#include "main_window/cell_plot.h"
#include "main_window/frame_ahead.h"
#include "main_window/frame_bar.h"
#include "main_window/picture_view.h"
#include "main_window/play_clock.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/data_file.h"
#include "map/picture_probe.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_decoding.h"

namespace tv {

namespace {
constexpr std::array<int, 5> kSpeeds = {1, 2, 5, 10, 25};

// The action after `item` in `menu`, or nullptr at its end.
QAction* ActionAfter(QMenu* menu, QAction* item)
{
    const QList<QAction*> items = menu->actions();
    const qsizetype at = items.indexOf(item);
    return at >= 0 && at + 1 < items.size() ? items[at + 1] : nullptr;
}
} // namespace

void TForm1::BuildFrameItems()
{
    // Made once, owned by the window; the Map menu shows them after its items.
    const auto action = [this](const QString& caption, const char* name, QKeySequence key,
                               auto handler) {
        QAction* item = MakeAction(this, caption, QString::fromLatin1(name));
        removeAction(item); // shown in the Map menu only
        item->setShortcut(key);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    FramesN = new QAction(this);
    FramesN->setSeparator(true);
    FramesN->setObjectName(QStringLiteral("FramesN"));
    NextItem1 = action(QStringLiteral("&Next Item"), "NextItem1",
                       QKeySequence(Qt::CTRL | Qt::Key_Right), &TForm1::NextItem1Click);
    PreviousItem1 = action(QStringLiteral("P&revious Item"), "PreviousItem1",
                           QKeySequence(Qt::CTRL | Qt::Key_Left), &TForm1::PreviousItem1Click);
    Play1 =
        action(QStringLiteral("&Play"), "Play1", QKeySequence(Qt::Key_Space), &TForm1::Play1Click);
    PlotCellValues1 = action(QStringLiteral("Plot &Cell Values"), "PlotCellValues1", QKeySequence(),
                             &TForm1::PlotCellValues1Click);
    connect(View, &PictureView::ShiftClicked, this, &TForm1::PlotCell);
    connect(View, &PictureView::Hovered, this, [this](QPoint pixel) {
        if (pixel.x() >= 0)
            LastHover = pixel;
    });
    Speed1 = new QMenu(QStringLiteral("&Speed"), this);
    Speed1->setObjectName(QStringLiteral("Speed1"));
    Speed1->menuAction()->setObjectName(QStringLiteral("Speed1Item"));
    for (const int speed : kSpeeds) {
        const QString caption = speed == 10 ? QStringLiteral("1&0 items a second")
                              : speed == 25 ? QStringLiteral("2&5 items a second")
                              : speed == 1  ? QStringLiteral("&1 item a second")
                                            : QStringLiteral("&%1 items a second").arg(speed);
        QAction* item =
            MakeAction(Speed1, caption, QStringLiteral("Speed%1").arg(speed), speed, true);
        connect(item, &QAction::triggered, this, [this, speed] {
            state_.PlaySpeed = speed;
            StoreInteger(Profile, prefs::PlaySpeed, speed);
            SyncFrameItems();
            if (state_.Playing)
                Clock->Start(1000 / speed, [this] { PlayTick(); });
        });
    }

    // Any other command pauses playing, before it runs.
    connect(MainMenu1, &QMenuBar::triggered, this, [this](QAction* item) {
        if (item != Play1 && !Speed1->actions().contains(item))
            Pause();
    });

    // File: Range of All Items under the range's own items, the Copy
    // commands after Save.
    RangeOfAllItems1 = MakeAction(File1, QStringLiteral("     Range of &All Items"),
                                  QStringLiteral("RangeOfAllItems1"));
    File1->removeAction(RangeOfAllItems1);
    File1->insertAction(ActionAfter(File1, ScaleTop1), RangeOfAllItems1);
    connect(RangeOfAllItems1, &QAction::triggered, this, &TForm1::RangeOfAllItems1Click);
    OpenSeries1 =
        MakeAction(File1, QStringLiteral("&Open Series..."), QStringLiteral("OpenSeries1"));
    File1->removeAction(OpenSeries1);
    File1->insertAction(ActionAfter(File1, Load1), OpenSeries1);
    connect(OpenSeries1, &QAction::triggered, this, &TForm1::OpenSeries1Click);
    CopyPicture1 =
        MakeAction(File1, QStringLiteral("Copy &Picture"), QStringLiteral("CopyPicture1"));
    CopyPicture1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    CopyValue1 = MakeAction(File1, QStringLiteral("Copy &Value"), QStringLiteral("CopyValue1"));
    CopyValue1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    for (QAction* item : {CopyPicture1, CopyValue1})
        File1->removeAction(item);
    File1->insertActions(ActionAfter(File1, Save1), {CopyPicture1, CopyValue1});
    connect(CopyPicture1, &QAction::triggered, this, &TForm1::CopyPicture1Click);
    connect(CopyValue1, &QAction::triggered, this, &TForm1::CopyValue1Click);

    // The frame bar, between the picture and the status line.
    FrameStrip = new QToolBar(QStringLiteral("Frames"), this);
    FrameStrip->setObjectName(QStringLiteral("FrameStrip"));
    FrameStrip->setMovable(false);
    FrameStrip->setFloatable(false);
    FrameStrip->toggleViewAction()->setVisible(false);
    Frames = new FrameBar(FrameStrip);
    Frames->setObjectName(QStringLiteral("FrameBar"));
    FrameStrip->addWidget(Frames);
    addToolBar(Qt::BottomToolBarArea, FrameStrip);
    FrameStrip->hide();
    connect(Frames, &FrameBar::Chosen, this, [this](int number) {
        Pause();
        ShowFrame(number);
    });

    // What the view shows of a raster too large to hold, before the zoom.
    ReadingText = new QLabel(Status);
    ReadingText->setObjectName(QStringLiteral("ReadingText"));
    Status->addPermanentWidget(ReadingText);
    ReadingText->hide();
    connect(View, &PictureView::TilesPainted, this, &TForm1::ShowReading);
    // The zoom at the status line's right end.
    ZoomText = new QLabel(Status);
    ZoomText->setObjectName(QStringLiteral("ZoomText"));
    Status->addPermanentWidget(ZoomText);
    connect(View, &PictureView::ZoomShown, this, [this] { ZoomText->setText(View->ZoomText()); });
    ZoomText->setText(View->ZoomText());
    connect(statusBar(), &QStatusBar::messageChanged, this, [this](const QString& text) {
        if (!text.isEmpty())
            LastValueText = text;
    });

    Ahead = std::make_unique<FrameAhead>([this] {
        QMetaObject::invokeMethod(
            this, [this] { FrameDrawn(); }, Qt::QueuedConnection);
    });
    Clock = MakeTimerClock();
    SeriesAhead = std::make_unique<MapPrefetch>();
}

void TForm1::ReadFramePreferences()
{
    const int stored = ReadInteger(Profile, prefs::PlaySpeed);
    state_.PlaySpeed =
        std::find(kSpeeds.begin(), kSpeeds.end(), stored) != kSpeeds.end() ? stored : 10;
}

// A window last maximised comes back so, over its stored place and size.
void TForm1::RestoreMaximized()
{
    state_.Maximized = !state_.BatchMode && ReadState(Profile, prefs::MainWindowMaximized);
    if (state_.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || state_.Tag != 1 || state_.BatchMode)
        return;
    // Minimised says nothing of how the window comes back.
    if (isMinimized())
        return;
    state_.Maximized = isMaximized();
    StoreState(Profile, prefs::MainWindowMaximized, state_.Maximized);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && Notice
        && Notice->isVisible()) {
        HideNotice();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TForm1::UsePlayClock(std::unique_ptr<PlayClock> clock)
{
    Pause();
    Clock = std::move(clock);
}

void TForm1::DetachFrameItems()
{
    for (QAction* item :
         {FramesN, NextItem1, PreviousItem1, Play1, Speed1->menuAction(), PlotCellValues1})
        Map1->removeAction(item);
}

void TForm1::AttachFrameItems()
{
    DetachFrameItems();
    Map1->addActions(
        {FramesN, NextItem1, PreviousItem1, Play1, Speed1->menuAction(), PlotCellValues1});
}

int TForm1::FrameCount() const
{
    if (!state_.SeriesFiles.isEmpty())
        return int(state_.SeriesFiles.size());
    return state_.MapLoaded ? state_.VarCount : 0;
}

int TForm1::FrameNumber() const
{
    return state_.SeriesFiles.isEmpty() ? state_.CurrentMap : state_.SeriesIndex + 1;
}

void TForm1::SyncFrameItems()
{
    const int count = FrameCount();
    const bool several = count > 1 && !state_.BatchMode;
    for (QAction* item : {NextItem1, PreviousItem1, Play1})
        item->setEnabled(several);
    RangeOfAllItems1->setEnabled(
        state_.MapLoaded && !Tiles); // a raster read in tiles holds no cells to look through
    CopyPicture1->setEnabled(state_.MapLoaded && !Tiles); // nor a whole picture
    Play1->setText(state_.Playing ? QStringLiteral("&Pause") : QStringLiteral("&Play"));
    for (QAction* item : Speed1->actions())
        item->setChecked(item->data().toInt() == state_.PlaySpeed);
    if (several) {
        const int number = FrameNumber();
        Frames->Show(number, count, FrameName(number));
    }
    if (FrameStrip->isVisibleTo(this) != several)
        FrameStrip->setVisible(several);
    if (Plot && Plot->isVisible())
        Plot->MarkShown(FrameNumber() - 1);
}

ViewSettings TForm1::ViewOfItem(int item) const
{
    MainWindowState state = state_;
    state.CurrentMap = item;
    return ViewOf(state);
}

void TForm1::NextItem1Click()
{
    StepFrame(+1);
}

void TForm1::PreviousItem1Click()
{
    StepFrame(-1);
}

void TForm1::StepFrame(int step)
{
    Pause();
    const int count = FrameCount();
    if (count < 2)
        return;
    LastStep = step;
    ShowFrame((FrameNumber() - 1 + step + count) % count + 1);
    DrawAhead(step);
}

void TForm1::ShowFrame(int number)
{
    if (number < 1 || number > FrameCount() || number == FrameNumber())
        return;
    if (!state_.SeriesFiles.isEmpty())
        ShowSeriesFile(number - 1);
    else
        ShowItem(number);
}

void TForm1::ShowItem(int item)
{
    // The item keeps its own percentage; nothing is asked.
    state_.CurrentMap = item;
    ComposeFrame(Ahead->Take(CurrentView()));
}

// The next pictures in the direction of travel, at most two beyond the shown.
void TForm1::DrawAhead(int direction)
{
    const int count = FrameCount();
    if (!state_.SeriesFiles.isEmpty() || Tiles)
        return; // a series reads its next file ahead instead; tiles are read as shown
    std::vector<ViewSettings> wanted;
    for (int k = 1; k <= FrameAhead::kMaxAhead && k < count; ++k)
        wanted.push_back(ViewOfItem((FrameNumber() - 1 + direction * k + count * k) % count + 1));
    // A single step looks one ahead only: stepping is slower than playing.
    if (!state_.Playing && wanted.size() > 1)
        wanted.resize(1);
    Ahead->Keep(wanted);
    for (const ViewSettings& view : wanted)
        Ahead->Request(model_, view);
}

void TForm1::Play1Click()
{
    if (state_.Playing) {
        Pause();
        return;
    }
    if (FrameCount() < 2)
        return;
    state_.Playing = true;
    WaitingFor = 0;
    DrawAhead(+1);
    Clock->Start(1000 / state_.PlaySpeed, [this] { PlayTick(); });
    SyncFrameItems();
}

void TForm1::Pause()
{
    if (!state_.Playing)
        return;
    state_.Playing = false;
    WaitingFor = 0;
    Clock->Stop();
    SyncFrameItems();
}

void TForm1::PlayTick()
{
    if (!state_.Playing)
        return;
    const int count = FrameCount();
    if (count < 2) {
        Pause();
        return;
    }
    if (!state_.SeriesFiles.isEmpty()) {
        ShowSeriesFile(state_.SeriesIndex + 1 < count ? state_.SeriesIndex + 1 : 0);
        return;
    }
    // A frame not yet drawn is waited for, never skipped.
    if (WaitingFor != 0)
        return;
    const int next = FrameNumber() % count + 1;
    // Tiles are read as they are shown, never drawn ahead.
    if (Tiles) {
        state_.CurrentMap = next;
        ComposePicture();
        return;
    }
    const ViewSettings view = ViewOfItem(next);
    if (std::optional<QImage> picture = Ahead->Take(view)) {
        state_.CurrentMap = next;
        ComposeFrame(std::move(picture));
        DrawAhead(+1);
        return;
    }
    WaitingFor = next;
    DrawAhead(+1);
}

void TForm1::FrameDrawn()
{
    if (!state_.Playing || WaitingFor == 0)
        return;
    std::optional<QImage> picture = Ahead->Take(ViewOfItem(WaitingFor));
    if (!picture)
        return;
    state_.CurrentMap = std::exchange(WaitingFor, 0);
    ComposeFrame(std::move(picture));
    DrawAhead(+1);
}

void TForm1::DropFrames()
{
    // A series going on to its next file goes on playing.
    if (!SwitchingFile)
        Pause();
    if (Ahead)
        Ahead->Clear();
}

// ---- The cell plot --------------------------------------------------------------

void TForm1::PlotCellValues1Click()
{
    if (LastHover.x() >= 0)
        PlotCell(LastHover);
}

void TForm1::PlotCell(QPoint pixel)
{
    if (!state_.MapLoaded || state_.BatchMode)
        return;
    const ViewSettings view = CurrentView();
    const PictureProbe probe = ProbePicture(model_, view, pixel.x(), pixel.y());
    if (probe.Where != PictureProbe::Place::Cell)
        return;
    CellValues values;
    if (state_.SeriesFiles.isEmpty()) {
        values = CellOverItems(model_, probe.Column, probe.Row, view);
    } else {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        values = CellOverFiles(state_.SeriesFiles, state_.SeriesIndex, model_,
                               model_.MapNames[std::size_t(state_.CurrentMap)], state_.CurrentMap,
                               probe.Column, probe.Row, view);
        QApplication::restoreOverrideCursor();
    }
    if (!Plot)
        Plot = new CellPlot(this);
    Plot->Show(std::move(values));
    Plot->show();
    Plot->raise();
}

// ---- Range of All Items --------------------------------------------------------

RangeOfValues LeastAndGreatest(const MapModel& model, float multiplier,
                               const NoDataSettings& noData)
{
    RangeOfValues range;
    if (model.VarCount < 1)
        return range;
    // Each value position shown by an item, once.
    std::vector<int> positions;
    for (int n = 1; n <= model.VarCount; ++n) {
        const int slot = model.ValueSlot(model.MapValueIndex[std::size_t(n)]);
        if (slot >= 0 && std::find(positions.begin(), positions.end(), slot) == positions.end())
            positions.push_back(slot);
    }
    // The cells are compared with the range as value times multiplier in
    // extended precision, so the least and greatest are taken so too.
    const long double m = multiplier;
    long double least = std::numeric_limits<long double>::infinity();
    long double greatest = -least;
    for (const std::uint32_t at : model.Cells) {
        if (at == kEmptyCell)
            continue;
        for (const int slot : positions) {
            const float value = model.Values[at + std::size_t(slot)];
            if (noData.Marks(value) || !std::isfinite(value))
                continue;
            const long double scaled = static_cast<long double>(value) * m;
            least = std::min(least, scaled);
            greatest = std::max(greatest, scaled);
        }
    }
    if (!(least <= greatest) || !std::isfinite(least) || !std::isfinite(greatest))
        return range;
    // Rounded outwards to floats, so that no cell falls outside.
    float bottom = static_cast<float>(least);
    if (static_cast<long double>(bottom) > least)
        bottom = std::nextafter(bottom, -std::numeric_limits<float>::infinity());
    float top = static_cast<float>(greatest);
    if (static_cast<long double>(top) < greatest)
        top = std::nextafter(top, std::numeric_limits<float>::infinity());
    range.Found = std::isfinite(bottom) && std::isfinite(top);
    range.Bottom = bottom;
    range.Top = top;
    return range;
}

void TForm1::RangeOfAllItems1Click()
{
    if (!state_.MapLoaded)
        return;
    RangeOfValues range = LeastAndGreatest(model_, state_.Multiplier, state_.NoData);
    // In a series every file's items count, so a colour means one value on
    // every frame; a file that does not read adds nothing.
    if (!state_.SeriesFiles.isEmpty()) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        for (qsizetype i = 0; i < state_.SeriesFiles.size(); ++i) {
            if (i == state_.SeriesIndex || state_.SeriesFiles[i] == state_.MapFileName)
                continue;
            const DataFileRead data = ReadDataFile(FileNameString(state_.SeriesFiles[i]), ReadOptions());
            if (data.read.status != MapReadStatus::Ok)
                continue;
            const RangeOfValues more = LeastAndGreatest(data.read.model, state_.Multiplier, state_.NoData);
            if (!more.Found)
                continue;
            range.Bottom = range.Found ? std::min(range.Bottom, more.Bottom) : more.Bottom;
            range.Top = range.Found ? std::max(range.Top, more.Top) : more.Top;
            range.Found = true;
        }
        QApplication::restoreOverrideCursor();
    }
    if (!range.Found)
        return;
    state_.RangeBottom = range.Bottom;
    state_.RangeTop = range.Top;
    // As the range commands leave them: a caption follows its stored text.
    if (StoreReal(Profile, prefs::RangeBottom, FormatGeneral15(range.Bottom)))
        NumberScale->setText(RangeCaption(prefs::RangeBottom, range.Bottom));
    if (StoreReal(Profile, prefs::RangeTop, FormatGeneral15(range.Top)))
        ScaleTop1->setText(RangeCaption(prefs::RangeTop, range.Top));
    state_.UseScaleSettings = true;
    UseScaleSettings1->setChecked(true);
    StoreState(Profile, prefs::UseScaleSettings, true);
    ComposePicture();
}

// ---- Copy ------------------------------------------------------------------------

void TForm1::CopyPicture1Click()
{
    // The pixels Save writes.
    if (state_.MapLoaded && !View->Picture().isNull())
        QApplication::clipboard()->setImage(PictureToSave());
}

void TForm1::CopyValue1Click()
{
    // Through the menu the mouse has left the picture, and the line with it:
    // the last value it showed is copied then.
    const QString shown = statusBar()->currentMessage();
    const QString text = shown.isEmpty() ? LastValueText : shown;
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
}

} // namespace tv
