#pragma once
// What paces playing: a timer in the window, a clock the test moves on.

#include <functional>
#include <memory>

namespace tv {

class PlayClock {
public:
    virtual ~PlayClock() = default;
    // Calls `tick` every `interval` milliseconds until Stop.
    virtual void Start(int interval, std::function<void()> tick) = 0;
    virtual void Stop() = 0;
    virtual bool Running() const = 0;
};

// The clock of the window: a repeating timer of its thread.
std::unique_ptr<PlayClock> MakeTimerClock();

} // namespace tv
