/*
 * Runs a caller's function repeatedly from one Qt timer, where each Start replaces the function
 * and interval given before.
 */
#include "main_window/play_clock.h"

#include <QObject>
#include <QTimer>

namespace tv {

namespace {
class TimerClock : public PlayClock {
public:
    TimerClock() { timer_.setTimerType(Qt::PreciseTimer); }
    void Start(int interval, std::function<void()> tick) override
    {
        timer_.stop();
        // Connections outlast a stop, so without this a second Start would make each timeout call
        // the earlier function too.
        QObject::disconnect(&timer_, nullptr, nullptr, nullptr);
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(tick));
        timer_.start(interval);
    }
    void Stop() override { timer_.stop(); }
    bool Running() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
} // namespace

std::unique_ptr<PlayClock> MakeTimerClock()
{
    return std::make_unique<TimerClock>();
}

} // namespace tv
