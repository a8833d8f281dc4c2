#pragma once
// Pictures of the next map items drawn on the worker threads while one is
// shown, so that playing never waits for a drawing it could have started
// earlier. At most kMaxAhead pictures are held or being drawn beyond the
// one on show. The pictures are the ones DrawMapPicture gives for the same
// model and view settings, pixel for pixel.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>

#include "map/map_model.h"
#include "map/map_picture.h"

namespace tv {

// Whether two view settings draw the same picture of the same model.
bool SameView(const ViewSettings& a, const ViewSettings& b);

class FrameAhead {
public:
    static constexpr int kMaxAhead = 2;

    // `drawn` is called on the worker thread after each picture is done; it
    // should only post a note to the window's thread.
    explicit FrameAhead(std::function<void()> drawn);
    ~FrameAhead(); // waits for the drawing under way
    FrameAhead(const FrameAhead&) = delete;
    FrameAhead& operator=(const FrameAhead&) = delete;

    // Asks for `view` of `model` to be drawn; the model must stay as it is
    // until Clear. Nothing happens when it is asked for already or when
    // kMaxAhead pictures are held or asked for.
    void Request(const MapModel& model, const ViewSettings& view);
    // The picture drawn for `view`, taken out, when it is done.
    std::optional<QImage> Take(const ViewSettings& view);
    // Whether `view` is asked for or done.
    bool Has(const ViewSettings& view) const;
    // Drops every picture held or asked for that is none of `wanted`.
    void Keep(const std::vector<ViewSettings>& wanted);
    // Drops everything and waits for the drawing under way: called before
    // the model changes.
    void Clear();
    int Count() const;

private:
    struct Frame {
        ViewSettings View;
        const MapModel* Model = nullptr;
        std::optional<QImage> Picture; // set once drawn; empty QImage: it could not be
        bool Drawing = false;
    };
    void Work();

    std::function<void()> drawn_;
    mutable std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Frame> frames_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread worker_;
};

} // namespace tv
