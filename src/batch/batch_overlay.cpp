#include "batch/batch_overlay.h"

#include <cmath>

#include "map/no_data.h"
#include "map/overlay_drawing.h"
#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

const QString OverlayColorNote = QStringLiteral("OverlayColor must be a colour written #rrggbb.");
const QString GraticuleNote = QStringLiteral(
    "Graticule must be a number of degrees above 0, up to 90, for example 1 or 0.25.");

namespace {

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
        if (!step || !std::isfinite(*step) || *step <= 0.0L || *step > kMaxGraticuleStep)
            return GraticuleNote;
        choice.GraticuleStep = double(*step);
    }
    return choice;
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
    if (!LoadOverlayGeometry(choice_.Paths, choice_.GraticuleStep, model, &geometry, &error)) {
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
