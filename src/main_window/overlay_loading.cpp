/*
 * Loads overlay geometry on a detached worker thread and brings the outcome back to the thread of
 * the loading object. Start numbers each job and hands the worker its own copies; the worker posts
 * a queued call to Deliver, which emits Loaded only if that number is still the current one. Busy
 * flag, running job and number are touched on the object's thread alone, so the one lock guards
 * just the pointer back to the object.
 */
#include "main_window/overlay_loading.h"

#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

namespace tv {

namespace {
bool SameSource(const DataSource& a, const DataSource& b)
{
    return a.Reader == b.Reader && a.CrsWkt == b.CrsWkt && a.HasGeoTransform == b.HasGeoTransform
        && a.GeoTransform == b.GeoTransform;
}
} // namespace

OverlayJob OverlayJobFor(std::vector<std::string> paths, double graticuleStep,
                         const MapModel& model)
{
    OverlayJob job;
    job.Paths = std::move(paths);
    job.GraticuleStep = graticuleStep;
    job.Grid.MaxColumn = model.MaxColumn;
    job.Grid.MaxRow = model.MaxRow;
    job.Grid.VarCount = model.VarCount;
    // Only where the grid lies; the bands' own facts stay with the model.
    job.Grid.Source.Reader = model.Source.Reader;
    job.Grid.Source.CrsWkt = model.Source.CrsWkt;
    job.Grid.Source.Epsg = model.Source.Epsg;
    job.Grid.Source.HasGeoTransform = model.Source.HasGeoTransform;
    job.Grid.Source.GeoTransform = model.Source.GeoTransform;
    return job;
}

bool JobFits(const OverlayJob& job, const std::vector<std::string>& paths, double graticuleStep,
             const MapModel& model)
{
    // Compared exactly, without tolerance: a step of 0.1 against 0.1000001 already calls for a new
    // job.
    return job.Paths == paths && job.GraticuleStep == graticuleStep
        && job.Grid.MaxColumn == model.MaxColumn && job.Grid.MaxRow == model.MaxRow
        && SameSource(job.Grid.Source, model.Source);
}

// The worker hands its outcome over only while the loading object lives;
// the object's end waits for a hand-over under way.
struct OverlayLoading::Shared {
    std::mutex lock;
    OverlayLoading* receiver = nullptr;
};

OverlayLoading::OverlayLoading(QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()), loader_(&LoadOverlayGeometry)
{
    shared_->receiver = this;
}

OverlayLoading::~OverlayLoading()
{
    // Blocks while a worker is posting its call; a worker that comes later finds null and discards
    // its outcome.
    const std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->receiver = nullptr;
}

void OverlayLoading::UseLoader(OverlayLoader loader)
{
    loader_ = std::move(loader);
}

void OverlayLoading::Start(OverlayJob job)
{
    // Start twice and the numbers are 1 and 2: outcome 1 then fails the comparison in Deliver,
    // whichever worker ends first.
    const int generation = ++generation_;
    running_ = job;
    busy_ = true;
    std::thread([shared = shared_, loader = loader_, job = std::move(job), generation]() mutable {
        OverlayOutcome outcome;
        try {
            auto geometry = std::make_shared<OverlayGeometry>();
            std::string error;
            outcome.Ok = loader(job.Paths, job.GraticuleStep, job.Grid, geometry.get(), &error);
            if (outcome.Ok)
                outcome.Geometry = std::move(geometry);
            else
                outcome.Error = QString::fromStdString(error);
        } catch (const std::bad_alloc&) {
            outcome.Ok = false;
            outcome.Error = QStringLiteral("There is not enough memory to read the overlays.");
        }
        outcome.Job = std::move(job);
        // Held across the posting, so the receiver cannot be destroyed between the test and the
        // call.
        const std::lock_guard<std::mutex> hold(shared->lock);
        if (OverlayLoading* receiver = shared->receiver)
            QMetaObject::invokeMethod(
                receiver,
                [receiver, generation, outcome = std::move(outcome)]() mutable {
                    receiver->Deliver(generation, std::move(outcome));
                },
                Qt::QueuedConnection);
    }).detach();
}

void OverlayLoading::Deliver(int generation, OverlayOutcome outcome)
{
    // A newer job has been started since: this one's result is out of date.
    if (generation != generation_)
        return;
    // Cleared before the signal, so that a slot may call Start and its new state is not
    // overwritten afterwards.
    busy_ = false;
    running_ = {};
    emit Loaded(outcome);
}

void OverlayLoading::Drop()
{
    // The worker cannot be interrupted and reads on; the raised number makes its outcome stale.
    ++generation_;
    busy_ = false;
    running_ = {};
}

void OverlayLoading::Finish()
{
    if (!busy_)
        return;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Polled rather than tied to Loaded, because Drop clears the flag without emitting
        // anything.
        if (!busy_)
            loop.quit();
    });
    poll.start();
    while (busy_)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tv
