/*
 * Draws map pictures ahead of need on one worker thread and holds them until they are taken.
 * Request queues a view, Work draws the queued ones in order, and Take removes a finished picture,
 * which frees its place for another request. The queue and flags are shared under mutex_, but the
 * drawing itself runs unlocked on the caller's model. Clear must therefore return before that
 * model is changed or destroyed.
 */
#include "main_window/frame_ahead.h"

#include <algorithm>
#include <utility>

namespace tv {

bool SameView(const ViewSettings& a, const ViewSettings& b)
{
    // Each setting that changes the drawing has to be compared here; one left out would let Take
    // hand over a picture drawn with another value of it.
    return a.CurrentMap == b.CurrentMap && a.CentralPercent == b.CentralPercent
        && a.PixelScale == b.PixelScale && a.PixelReduction == b.PixelReduction
        && a.Inverted == b.Inverted && a.ColorScaleIndex == b.ColorScaleIndex
        && a.FixedRange == b.FixedRange && a.RangeBottom == b.RangeBottom
        && a.RangeTop == b.RangeTop && a.Multiplier == b.Multiplier && a.UnitText == b.UnitText
        && a.NoData.InForce == b.NoData.InForce && a.NoData.Value == b.NoData.Value
        && a.NoData.Color == b.NoData.Color;
}

FrameAhead::FrameAhead(std::function<void()> drawn)
    : drawn_(std::move(drawn)), worker_([this] { Work(); })
{
}

FrameAhead::~FrameAhead()
{
    {
        // Set under the lock so that the worker cannot miss it between testing its condition and
        // going to sleep.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void FrameAhead::Request(const MapModel& model, const ViewSettings& view)
{
    {
        std::lock_guard lock(mutex_);
        // A request beyond the limit is dropped, not remembered; finished pictures nobody has
        // taken count towards it.
        if (static_cast<int>(frames_.size()) >= kMaxAhead)
            return;
        for (const Frame& frame : frames_)
            if (SameView(frame.View, view))
                return;
        // Only the model's address is stored, so nothing is copied and the caller's model must
        // outlive the drawing.
        frames_.push_back(Frame{view, &model, std::nullopt, false});
    }
    wake_.notify_all();
}

std::optional<QImage> FrameAhead::Take(const ViewSettings& view)
{
    std::lock_guard lock(mutex_);
    for (auto it = frames_.begin(); it != frames_.end(); ++it) {
        // A view still being drawn gives nothing and stays queued. A drawing that failed does come
        // out, as an empty QImage, which differs from no result.
        if (!SameView(it->View, view) || !it->Picture)
            continue;
        std::optional<QImage> picture = std::move(it->Picture);
        frames_.erase(it);
        return picture;
    }
    return std::nullopt;
}

bool FrameAhead::Has(const ViewSettings& view) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(frames_.begin(), frames_.end(),
                       [&](const Frame& frame) { return SameView(frame.View, view); });
}

void FrameAhead::Keep(const std::vector<ViewSettings>& wanted)
{
    std::lock_guard lock(mutex_);
    // The one being drawn stays until it is done; it is dropped then if unwanted.
    std::erase_if(frames_, [&](const Frame& frame) {
        return !frame.Drawing
            && std::none_of(wanted.begin(), wanted.end(),
                            [&](const ViewSettings& v) { return SameView(frame.View, v); });
    });
}

void FrameAhead::Clear()
{
    std::unique_lock lock(mutex_);
    frames_.clear();
    // The wait releases the mutex so the worker can finish. It then finds its frame gone and drops
    // the picture.
    idle_.wait(lock, [this] { return !busy_; });
}

int FrameAhead::Count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(frames_.size());
}

void FrameAhead::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stop_ || std::any_of(frames_.begin(), frames_.end(), [](const Frame& frame) {
                       return !frame.Picture && !frame.Drawing;
                   });
        });
        if (stop_)
            return;
        auto next = std::find_if(frames_.begin(), frames_.end(), [](const Frame& frame) {
            return !frame.Picture && !frame.Drawing;
        });
        next->Drawing = true;
        busy_ = true;
        // Copied while locked, since the frame may be erased from the deque while the drawing
        // runs.
        const ViewSettings view = next->View;
        const MapModel* model = next->Model;
        lock.unlock();
        QImage picture;
        // The empty picture still marks the frame as done; otherwise the loop would draw the same
        // failing view again and again.
        if (!DrawMapPicture(*model, view, picture))
            picture = QImage();
        lock.lock();
        busy_ = false;
        // A Clear or Keep may have dropped it meanwhile.
        auto it = std::find_if(frames_.begin(), frames_.end(), [&](const Frame& frame) {
            return frame.Drawing && SameView(frame.View, view);
        });
        bool kept = false;
        if (it != frames_.end()) {
            it->Drawing = false;
            it->Picture = std::move(picture);
            kept = true;
        }
        idle_.notify_all();
        if (kept && drawn_) {
            // The mutex is not recursive, so a callback that used this object would hang if it
            // were still held. As idle_ is notified before this, the callback may run after a
            // Clear has returned.
            lock.unlock();
            drawn_();
            lock.lock();
        }
    }
}

} // namespace tv
