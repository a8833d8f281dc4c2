/*
 * Reads a data file on a thread of its own while the calling thread keeps the window alive. The
 * wait has three stages: a short blocking one, an event loop that holds back user input, and a
 * progress dialog with Cancel. Both threads share a PendingRead through shared pointers, so a
 * cancelled read can end after the call has returned.
 */
#include "main_window/background_read.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include "platform/modal.h"

namespace tv {
namespace {

// What the worker and the window share; the worker may outlive a cancelled wait.
struct PendingRead {
    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};
    std::mutex lock;
    std::condition_variable finished;
    // Written under `lock` before `done` turns true; the waiting side takes it only after seeing
    // `done`.
    DataFileRead result;
};

// A read this short is waited for as a blocking one would be: the window
// would not have redrawn in the meantime anyway.
constexpr auto kQuickRead = std::chrono::milliseconds(50);

std::atomic<bool> responsiveOffscreen{false};
// Counts workers that have not ended, including those whose caller has cancelled and gone.
std::atomic<int> readsRunning{0};

} // namespace

void SetResponsiveReadsOffscreen(bool responsive)
{
    responsiveOffscreen = responsive;
}

int BackgroundReadsRunning()
{
    return readsRunning.load();
}

std::optional<DataFileRead> ReadWhileResponsive(QWidget* window, const std::string& path,
                                                MapReadOptions options, const QString& shownName)
{
    if (IsOffscreen() && !responsiveOffscreen)
        return ReadDataFile(path, options);
    auto pending = std::make_shared<PendingRead>();
    // Points into the shared state, which the worker's own copy of `pending` keeps alive after a
    // cancelled wait. It must be set before the lambda copies `options`.
    options.cancel = &pending->cancel;
    ++readsRunning;
    std::thread([pending, path, options] {
        DataFileRead read;
        // An exception leaving a thread's function would end the program, so running out of memory
        // is turned into a failed read.
        try {
            read = ReadDataFile(path, options);
        } catch (const std::bad_alloc&) {
            read.read.status = MapReadStatus::Malformed;
            read.read.error = path + ": not enough memory to read it";
        }
        {
            // Setting `done` under the lock keeps the waiting side from missing the notification
            // between its test and its sleep.
            const std::lock_guard<std::mutex> hold(pending->lock);
            pending->result = std::move(read);
            pending->done = true;
        }
        pending->finished.notify_all();
        --readsRunning;
    }).detach();
    {
        std::unique_lock<std::mutex> hold(pending->lock);
        if (pending->finished.wait_for(hold, kQuickRead, [&] { return pending->done.load(); }))
            return std::move(pending->result);
    }

    QEventLoop loop;
    // The worker posts no event to the loop, so a timer looks at `done` every 10 ms.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (pending->done)
            loop.quit();
    });
    poll.start();
    // The first half second: the window redraws, input waits its turn.
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(kReadProgressAfterMs, &loop, &QEventLoop::quit);
    // Either timer may end the loop, so both conditions are tested again after each exec.
    while (!pending->done && clock.elapsed() < kReadProgressAfterMs)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!pending->done) {
        QProgressDialog progress(QStringLiteral("Reading %1 ...").arg(shownName),
                                 QStringLiteral("Cancel"), 0, 0, window);
        progress.setObjectName(QStringLiteral("ReadProgress"));
        progress.setWindowTitle(QStringLiteral("Reading"));
        progress.setWindowModality(Qt::WindowModal);
        // The dialog must show at once, as the delay has already passed above.
        progress.setMinimumDuration(0);
        progress.setAutoReset(false);
        progress.setAutoClose(false);
        QObject::connect(&progress, &QProgressDialog::canceled, &loop, [&] {
            pending->cancel = true;
            loop.quit();
        });
        progress.show();
        while (!pending->done && !pending->cancel)
            loop.exec();
        progress.hide();
    }
    // `done` decides, not `cancel`: a read that finished just as Cancel was pressed is still
    // returned.
    if (!pending->done)
        return std::nullopt;
    const std::lock_guard<std::mutex> hold(pending->lock);
    return std::move(pending->result);
}

} // namespace tv
