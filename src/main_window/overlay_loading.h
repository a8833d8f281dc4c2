#pragma once
// Reading the window's overlays without holding the window: the vector files
// and the graticule are read (by the raster reader program) on a worker
// thread, and the geometry comes back to the window's thread when it is
// ready. The window goes on drawing and answering meanwhile; a newer request
// makes the result of an older one still running be dropped.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "map/map_model.h"
#include "map/overlay_geometry.h"

namespace tv {

// What a load reads: the files, the graticule's step (0: none), and the grid
// they are placed on (a model holding its size and its source only).
struct OverlayJob {
    std::vector<std::string> Paths;
    double GraticuleStep = 0.0;
    MapModel Grid;
    // A command's new files or step, taken only once they read over the map;
    // else the state's own overlays read anew.
    bool Command = false;
};
// The job the window's overlays need over `model`.
OverlayJob OverlayJobFor(std::vector<std::string> paths, double graticuleStep,
                         const MapModel& model);
// Whether `job` is what those overlays over `model` need: the same files and
// step, and a grid of the same size and place.
bool JobFits(const OverlayJob& job, const std::vector<std::string>& paths, double graticuleStep,
             const MapModel& model);

// How a job is read; tests hand in their own geometry.
using OverlayLoader =
    std::function<bool(const std::vector<std::string>& paths, double graticuleStep,
                       const MapModel& model, OverlayGeometry* out, std::string* error)>;

struct OverlayOutcome {
    OverlayJob Job;
    bool Ok = false;
    std::shared_ptr<const OverlayGeometry> Geometry; // when Ok
    QString Error;                                   // when not, naming the file
};

class OverlayLoading : public QObject {
    Q_OBJECT
public:
    explicit OverlayLoading(QObject* parent = nullptr);
    ~OverlayLoading() override;

    void UseLoader(OverlayLoader loader);
    // Starts reading `job` on a worker; Loaded follows on this object's thread.
    void Start(OverlayJob job);
    // A job is being read whose outcome has not been handed over yet.
    bool Busy() const { return busy_; }
    const OverlayJob* Running() const { return busy_ ? &running_ : nullptr; }
    // Waits, the window drawing itself meanwhile but taking no input, until
    // the job running has been handed over.
    void Finish();
    // The job running is forgotten: its outcome is never handed over.
    void Drop();

signals:
    void Loaded(const tv::OverlayOutcome& outcome);

private:
    struct Shared;
    void Deliver(int generation, OverlayOutcome outcome);

    std::shared_ptr<Shared> shared_;
    OverlayLoader loader_;
    OverlayJob running_;
    int generation_ = 0;
    bool busy_ = false;
};

} // namespace tv
