/*
 * Turns the three overlay keyword values into a checked choice, loads the matching geometry for
 * each data file's grid and draws it over the picture. StartReading can start a load that knows
 * only the paths and the graticule step; the next Prepare that has to load takes it over and gives
 * it the full request. DrawOver uses whatever geometry Prepare last stored, so Prepare has to
 * succeed for a model before its picture is drawn.
 */
#include "batch/batch_overlay.h"

#include <cmath>

#include "map/no_data.h"
#include "map/overlay_drawing.h"
#include "map/raster_process.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

const QString OverlayColorNote = QStringLiteral("OverlayColor must be a colour written #rrggbb.");
const QString GraticuleNote = QStringLiteral(
    "Graticule must be a number of degrees above 0, up to 90, for example 1 or 0.25.");

namespace {

// Leaves out the paths and the graticule step: both requests come from the same choice_, so only
// the grid and its place can differ.
bool SamePlace(const OverlayRequest& a, const OverlayRequest& b)
{
    return a.cellCoordinates == b.cellCoordinates && a.placed == b.placed
        && a.geoTransform == b.geoTransform && a.crsWkt == b.crsWkt && a.columns == b.columns
        && a.rows == b.rows;
}

} // namespace

std::variant<OverlayChoice, QString> CheckOverlayOptions(const BatchOptionTexts& options)
{
    OverlayChoice choice;
    for (const QString& path : options[OVERLAY].split(u';', Qt::SkipEmptyParts))
        choice.Paths.push_back(FileNameString(path));
    if (!options[OVERLAYCOLOR].isEmpty()) {
        const auto color = ColorOfHexText(options[OVERLAYCOLOR]);
        if (!color)
            return OverlayColorNote;
        choice.Color = *color;
    }
    if (!options[GRATICULE].isEmpty()) {
        const std::optional<long double> step = TextToReal(options[GRATICULE]);
        // Both comparisons are false for a NaN, so finiteness needs its own test. 0 is refused
        // because the choice uses it for "no graticule".
        if (!step || !std::isfinite(*step) || *step <= 0.0L || *step > kMaxGraticuleStep)
            return GraticuleNote;
        choice.GraticuleStep = double(*step);
    }
    return choice;
}

void BatchOverlay::StartReading()
{
    if (!Wanted() || early_)
        return;
    const std::string program = RasterReaderProgram();
    if (program.empty())
        return;
    OverlayRequest request;
    request.paths = choice_.Paths;
    request.graticuleStep = choice_.GraticuleStep;
    early_ = std::make_unique<OverlayLoad>();
    if (!early_->Start(program, request, nullptr))
        early_.reset();
}

bool BatchOverlay::Prepare(const MapModel& model, const QString& dataName, QString* note)
{
    if (!Wanted())
        return true;
    const OverlayRequest request = OverlayRequestFor(choice_.Paths, choice_.GraticuleStep, model);
    if (loadedFor_ && SamePlace(*loadedFor_, request))
        return true;
    std::string error;
    OverlayGeometry geometry;
    // Moving early_ out lets the started load serve one Prepare; a later file on another grid goes
    // through LoadOverlayGeometry.
    const std::unique_ptr<OverlayLoad> early = std::move(early_);
    const bool loaded =
        early ? early->Finish(request, &geometry, &error)
              : LoadOverlayGeometry(choice_.Paths, choice_.GraticuleStep, model, &geometry, &error);
    if (!loaded) {
        // geometry_ still holds the previous grid's lines, so its request is forgotten; otherwise
        // a later file on that grid would match after a failed load.
        loadedFor_.reset();
        if (note)
            *note = FileNamePart(dataName) + QStringLiteral(": ") + QString::fromStdString(error);
        return false;
    }
    geometry_ = std::move(geometry);
    loadedFor_ = request;
    return true;
}

void BatchOverlay::DrawOver(QImage& picture, const MapModel& model, const ViewSettings& view,
                            int top) const
{
    if (Wanted())
        DrawOverlay(geometry_, choice_.Color, model, view, picture, top);
}

} // namespace tv
