// Overlays over the grid: File, "Overlay..." and "Remove Overlays"; View,
// "Graticule" and the overlay colour; their stored preferences; the geometry
// read in the background and shown by the view; and the saved picture, which
// carries the overlays as the batch run draws them.

#include <algorithm>
#include <array>
#include <cmath>

#include <QAction>
#include <QColor>
#include <QColorDialog>
#include <QLabel>
#include <QMenu>

#include "main_window/overlay_loading.h"
#include "main_window/picture_view.h"
#include "main_window/preferences.h"
#include "main_window/tform1.h"
#include "map/no_data.h"
#include "map/overlay_drawing.h"
#include "platform/error_report.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/modal.h"
#include "platform/number_text.h"

namespace tv {

namespace {

// The View menu's graticule steps, in degrees; 0 is none.
struct GraticuleItem {
    double Step;
    const char* Caption;
    const char* Name;
};
constexpr std::array<GraticuleItem, 7> kGraticuleItems = {{
    {0.0, "&Off", "GRT0"},
    {30.0, "&30\u00B0", "GRT30"},
    {10.0, "1&0\u00B0", "GRT10"},
    {5.0, "&5\u00B0", "GRT5"},
    {1.0, "&1\u00B0", "GRT1"},
    {0.5, "0&.5\u00B0", "GRT05"},
    {0.1, "0.1\u00B0", "GRT01"},
}};

// A stored step is one of the menu's; anything else is none.
double GraticuleStepOf(const QString& text)
{
    const std::optional<long double> value = TextToReal(text.trimmed());
    if (!value)
        return 0.0;
    for (const GraticuleItem& item : kGraticuleItems)
        if (std::fabs(double(*value) - item.Step) < 1e-9)
            return item.Step;
    return 0.0;
}

QColor QColorOf(std::uint32_t c)
{
    return QColor(int(c & 0xFFu), int((c >> 8) & 0xFFu), int((c >> 16) & 0xFFu));
}

std::uint32_t ColorValueOf(const QColor& colour)
{
    return std::uint32_t(colour.blue()) * 65536 + std::uint32_t(colour.green()) * 256
         + std::uint32_t(colour.red());
}

std::vector<std::string> PathsOf(const QStringList& files)
{
    std::vector<std::string> paths;
    paths.reserve(std::size_t(files.size()));
    for (const QString& file : files)
        paths.push_back(FileNameString(file));
    return paths;
}

} // namespace

void TForm1::BuildOverlayItems()
{
    Overlays = new OverlayLoading(this);
    connect(Overlays, &OverlayLoading::Loaded, this, &TForm1::OverlaysLoaded);

    // File: after the commands that open data files, before Save.
    Overlay1 = MakeAction(File1, QStringLiteral("Overla&y..."), QStringLiteral("Overlay1"));
    RemoveOverlays1 =
        MakeAction(File1, QStringLiteral("&Remove Overlays"), QStringLiteral("RemoveOverlays1"));
    for (QAction* item : {Overlay1, RemoveOverlays1})
        File1->removeAction(item);
    File1->insertActions(Save1, {Overlay1, RemoveOverlays1});
    connect(Overlay1, &QAction::triggered, this, &TForm1::Overlay1Click);
    connect(RemoveOverlays1, &QAction::triggered, this, &TForm1::RemoveOverlays1Click);

    // View: how the map is drawn over, below Reload.
    View1->addSeparator()->setObjectName(QStringLiteral("OverlayN"));
    Graticule1 = View1->addMenu(QStringLiteral("&Graticule"));
    Graticule1->setObjectName(QStringLiteral("Graticule1"));
    Graticule1->menuAction()->setObjectName(QStringLiteral("Graticule1Item"));
    for (const GraticuleItem& step : kGraticuleItems) {
        QAction* item = MakeAction(Graticule1, QString::fromUtf8(step.Caption),
                                   QString::fromLatin1(step.Name), std::nullopt, true);
        item->setData(step.Step);
        connect(item, &QAction::triggered, this, [this, item] { GraticuleClick(item); });
    }
    OverlayColour1 =
        MakeAction(View1, QStringLiteral("Overlay &colour..."), QStringLiteral("OverlayColour1"));
    connect(OverlayColour1, &QAction::triggered, this, &TForm1::OverlayColour1Click);
}

void TForm1::ReadOverlayPreferences()
{
    state_.OverlayFiles.clear();
    const int count = ReadInteger(Profile, prefs::OverlayFileCount);
    for (int n = 1; n <= count; ++n) {
        const QString file = ReadFileName(Profile, prefs::OverlayFile, n);
        if (!file.isEmpty())
            state_.OverlayFiles << file;
    }
    state_.GraticuleStep = GraticuleStepOf(ReadText(Profile, prefs::Graticule));
    state_.OverlayColor =
        ColorOfHexText(ReadText(Profile, prefs::OverlayColor))
            .value_or(
                ColorOfHexText(QString::fromLatin1(prefs::OverlayColor.DefaultText)).value_or(0));
    SyncOverlayItems();
}

void TForm1::StoreOverlayFiles()
{
    StoreInteger(Profile, prefs::OverlayFileCount, int(state_.OverlayFiles.size()));
    for (qsizetype n = 1; n <= state_.OverlayFiles.size(); ++n)
        StoreFileName(Profile, prefs::OverlayFile, state_.OverlayFiles[n - 1], int(n));
}

void TForm1::SyncOverlayItems()
{
    if (!Overlay1)
        return;
    // An overlay lies over a map: without one there is nothing to place it on.
    Overlay1->setEnabled(state_.MapLoaded && !state_.BatchMode);
    RemoveOverlays1->setEnabled(!state_.OverlayFiles.isEmpty());
    for (QAction* item : Graticule1->actions())
        item->setChecked(item->data().toDouble() == state_.GraticuleStep);
}

bool TForm1::OverlaysLoading() const
{
    return Overlays && Overlays->Busy();
}

void TForm1::UseOverlayLoader(OverlayLoader loader)
{
    Overlays->UseLoader(std::move(loader));
}

void TForm1::Overlay1Click()
{
    if (!state_.MapLoaded || state_.BatchMode)
        return;
    FileDialogRequest request;
    request.Title = QStringLiteral("Add Overlay");
    request.InitialFolder = state_.LastDirectory;
    request.Filters = {{QStringLiteral("Vector files (*.shp *.geojson *.json *.gpkg *.kml *.gpx "
                                       "*.fgb)"),
                        QStringLiteral("shp")},
                       {QStringLiteral("All files (*)"), QString()}};
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    state_.LastDirectory = CurrentFolder();
    const QString file = AbsoluteName(state_.LastDirectory, *chosen);
    // Added once it reads over this map; until then the overlays stay as
    // they are. A choice still being read goes with it.
    OverlayJob job = PendingChoice();
    const std::string path = FileNameString(file);
    if (std::find(job.Paths.begin(), job.Paths.end(), path) != job.Paths.end())
        return;
    job.Paths.push_back(path);
    Overlays->Start(std::move(job));
}

OverlayJob TForm1::PendingChoice() const
{
    if (const OverlayJob* running = Overlays->Running(); running && running->Command) {
        OverlayJob job = OverlayJobFor(running->Paths, running->GraticuleStep, model_);
        job.Command = true;
        return job;
    }
    OverlayJob job = OverlayJobFor(PathsOf(state_.OverlayFiles), state_.GraticuleStep, model_);
    job.Command = true;
    return job;
}

void TForm1::RemoveOverlays1Click()
{
    // A file still being added goes too; a step still being read is read
    // on without the files.
    OverlayJob pending = PendingChoice();
    const bool reading = Overlays->Running() && Overlays->Running()->Command;
    if (!reading && state_.OverlayFiles.isEmpty())
        return;
    state_.OverlayFiles.clear();
    StoreOverlayFiles();
    SyncOverlayItems();
    if (reading) {
        Overlays->Drop();
        if (pending.GraticuleStep != state_.GraticuleStep) {
            pending.Paths.clear();
            ShownJob.reset();
            ShownOverlay.reset();
            View->SetOverlay(nullptr, 0);
            Overlays->Start(std::move(pending));
            return;
        }
    }
    SyncOverlays();
}

void TForm1::GraticuleClick(QAction* item)
{
    const double step = item->data().toDouble();
    // Qt has flipped the mark; the marks show what is in force.
    SyncOverlayItems();
    if (state_.BatchMode)
        return;
    OverlayJob job = PendingChoice();
    if (step == job.GraticuleStep)
        return;
    if (!state_.MapLoaded || step <= 0.0) {
        // Off always goes (a file still being added with it); without a map
        // there is nothing to check a step against, so it is taken and
        // drawn over the next map.
        if (Overlays->Running() && Overlays->Running()->Command) {
            Overlays->Drop();
            job.GraticuleStep = 0.0;
            if (state_.MapLoaded) {
                Overlays->Start(std::move(job));
                state_.GraticuleStep = step;
                StoreReal(Profile, prefs::Graticule, FormatGeneral15(step));
                return;
            }
        }
        state_.GraticuleStep = step;
        StoreReal(Profile, prefs::Graticule, FormatGeneral15(step));
        SyncOverlays();
        return;
    }
    job.GraticuleStep = step;
    Overlays->Start(std::move(job));
}

void TForm1::OverlayColour1Click()
{
    QColorDialog dialog(QColorOf(state_.OverlayColor), this);
    dialog.setWindowTitle(QStringLiteral("Overlay colour"));
    if (RunModal(dialog) != QDialog::Accepted)
        return;
    const QColor chosen = dialog.selectedColor();
    if (!chosen.isValid())
        return;
    state_.OverlayColor = ColorValueOf(chosen);
    StoreText(Profile, prefs::OverlayColor, HexTextOfColor(state_.OverlayColor));
    if (ShownOverlay)
        View->SetOverlay(ShownOverlay, QColorOf(state_.OverlayColor).rgb());
}

// After every composition: the overlays the state asks for over the map on
// show, read again only where the files, the step or the grid's place differ.
void TForm1::SyncOverlays()
{
    SyncOverlayItems();
    if (state_.BatchMode || !state_.MapLoaded) {
        ShownOverlay.reset();
        ShownJob.reset();
        View->SetOverlay(nullptr, 0);
        return;
    }
    const std::vector<std::string> paths = PathsOf(state_.OverlayFiles);
    if (ShownJob && JobFits(*ShownJob, paths, state_.GraticuleStep, model_))
        return;
    if (const OverlayJob* running = Overlays->Running();
        running && !running->Command && JobFits(*running, paths, state_.GraticuleStep, model_))
        return;
    // What was drawn over another grid would lie in the wrong place here.
    ShownOverlay.reset();
    View->SetOverlay(nullptr, 0);
    if (paths.empty() && state_.GraticuleStep <= 0.0) {
        ShownJob = OverlayJobFor({}, 0.0, model_);
        EndOverlayNotice();
        return;
    }
    Overlays->Start(OverlayJobFor(paths, state_.GraticuleStep, model_));
}

void TForm1::OverlaysLoaded(const OverlayOutcome& outcome)
{
    const OverlayJob& job = outcome.Job;
    // The map changed while it was read: read anew for the one on show, a
    // command's choice too.
    if (!state_.MapLoaded || state_.BatchMode
        || !JobFits(job, job.Paths, job.GraticuleStep, model_)) {
        if (job.Command && state_.MapLoaded && !state_.BatchMode) {
            OverlayJob again = OverlayJobFor(job.Paths, job.GraticuleStep, model_);
            again.Command = true;
            Overlays->Start(std::move(again));
            return;
        }
        SyncOverlays();
        return;
    }
    if (!outcome.Ok) {
        if (job.Command) {
            // A command's file or step that does not fit this map is not
            // taken: what was shown stays.
            SyncOverlayItems();
            ReportError(this, outcome.Error);
            SyncOverlays();
            return;
        }
        ShownJob = job;
        ShownOverlay.reset();
        View->SetOverlay(nullptr, 0);
        // Said over the picture, as a series' file that does not read is:
        // the map itself is shown all the same.
        ShowNotice(outcome.Error, false);
        OverlayNotice = outcome.Error;
        return;
    }
    EndOverlayNotice();
    if (job.Command) {
        state_.OverlayFiles.clear();
        for (const std::string& path : job.Paths)
            state_.OverlayFiles << FileNameText(QByteArray::fromStdString(path));
        state_.GraticuleStep = job.GraticuleStep;
        StoreOverlayFiles();
        StoreReal(Profile, prefs::Graticule, FormatGeneral15(state_.GraticuleStep));
        SyncOverlayItems();
    }
    ShownJob = job;
    ShownJob->Command = false;
    ShownOverlay = outcome.Geometry && !outcome.Geometry->Empty() ? outcome.Geometry : nullptr;
    View->SetOverlay(ShownOverlay, QColorOf(state_.OverlayColor).rgb());
}

// The notice goes once overlays are drawn again, unless it has been taken
// over to say something else.
void TForm1::EndOverlayNotice()
{
    if (!OverlayNotice.isEmpty() && NoticeText->text() == OverlayNotice)
        HideNotice();
    OverlayNotice.clear();
}

QImage TForm1::PictureToSave()
{
    // The overlays still being read are waited for: the file gets what the
    // view is about to show.
    Overlays->Finish();
    QImage picture = View->Picture();
    if (!ShownOverlay || ShownOverlay->Empty() || !state_.MapLoaded)
        return picture;
    DrawOverlay(*ShownOverlay, state_.OverlayColor, model_, CurrentView(), picture);
    return picture;
}

} // namespace tv
