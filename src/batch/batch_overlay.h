#pragma once
// Overlays and graticules in a batch run: the OVERLAY=, OVERLAYCOLOR= and
// GRATICULE= values checked before any file is read, the geometry loaded for
// each data file (once for a series on one grid) and drawn over its picture.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QImage>
#include <QString>

#include "batch/command_line.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/overlay_geometry.h"

namespace tv {

// "OverlayColor must be a colour written #rrggbb."
extern const QString OverlayColorNote;
// "Graticule must be a number of degrees above 0, up to 90, for example 1 or 0.25."
extern const QString GraticuleNote;

struct OverlayChoice {
    std::vector<std::string> Paths; // OVERLAY='s files, in order, as bytes
    std::uint32_t Color = 0;        // a ColorValue: black unless given
    double GraticuleStep = 0.0;     // 0: none

    bool Wanted() const { return !Paths.empty() || GraticuleStep > 0.0; }
};

// The values of the three keywords, or the note that ends the run.
std::variant<OverlayChoice, QString> CheckOverlayOptions(const BatchOptionTexts& options);

// The geometry of a run's overlays, loaded again only when a file lies on
// another grid or place than the one before.
class BatchOverlay {
public:
    explicit BatchOverlay(OverlayChoice choice) : choice_(std::move(choice)) {}

    bool Wanted() const { return choice_.Wanted(); }
    // Starts reading the files in the reader program before the first data
    // file is read, so that both are read at once; Prepare then only places
    // them. Should the reader not start, Prepare reads them itself.
    void StartReading();
    // Loads the geometry onto `model`'s grid; false with the note that ends
    // the run (naming `dataName` where it is the data file's fault).
    bool Prepare(const MapModel& model, const QString& dataName, QString* note);
    // Draws it over rows [top, top + picture.height()) of the picture.
    void DrawOver(QImage& picture, const MapModel& model, const ViewSettings& view,
                  int top = 0) const;
    const OverlayGeometry& Geometry() const { return geometry_; }

private:
    OverlayChoice choice_;
    OverlayGeometry geometry_;
    std::optional<OverlayRequest> loadedFor_;
    std::unique_ptr<OverlayLoad> early_;
};

} // namespace tv
