/*
 * Opens rasters for windowed reading, builds models without cell data from their description, and
 * works out memory figures. OpenGridSource passes the request to the opener set through
 * SetGridOpener if there is one; otherwise it finds the reader program, has the lasting thread
 * open a session and wraps that session in a GridSource. The GridInfo such a source reports is the
 * input of ModelShellOf, whose shell StripShellOf cuts down further. The opener and the lasting
 * thread's queue are shared by the whole process.
 */
#include "map/grid_source.h"

#include "map/raster_process.h"
#include "map/raster_session.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace tv {

namespace {
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kLeastBudgetMiB = 1;

std::uint64_t PhysicalMemory()
{
    // sysconf gives -1 for a value it can't tell; the 4 GiB then assumed makes the default budget
    // 1 GiB.
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || size <= 0)
        return std::uint64_t{4} << 30;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(size);
}
} // namespace

namespace {
// A raster kept open in the raster reader.
class SessionGridSource : public GridSource {
public:
    // Needs a non-null session, since the description is copied from it here, once; Info() then
    // returns a reference that holds as long as this object.
    explicit SessionGridSource(std::unique_ptr<RasterSession> session)
        : session_(std::move(session))
    {
        const RasterSession::Info& info = session_->info();
        info_.Columns = info.columns;
        info_.Rows = info.rows;
        info_.Bands = info.bands;
        info_.Names = info.names;
        info_.Source = info.source;
        info_.Note = info.note;
    }
    const GridInfo& Info() const override { return info_; }
    bool ReadWindow(int band, int col0, int row0, int cols, int rows, int outCols, int outRows,
                    float* out, std::string* error) override
    {
        return session_->ReadWindow(band, col0, row0, cols, rows, outCols, outRows, out, error);
    }
    bool Ranges(std::vector<float>& minimum, std::vector<float>& maximum,
                std::string* error) override
    {
        return session_->Ranges(&minimum, &maximum, error);
    }

private:
    std::unique_ptr<RasterSession> session_;
    GridInfo info_;
};

// The raster reader dies with the thread that started it (it asks to be
// killed when its parent goes, and a thread counts as the parent), while a
// session outlives the read that opened it, often on a worker thread of its
// own. Sessions are started on one thread that lasts as long as the process.
std::unique_ptr<RasterSession> OpenOnLastingThread(const std::string& program,
                                                   const std::string& path,
                                                   std::string_view shownName, std::string* error)
{
    // Lives on the stack of the caller, who waits for `done` before leaving, so the queue can hold
    // bare pointers.
    struct Job {
        std::function<void()> run;
        std::promise<void> done;
    };
    // Never destroyed: the thread waits on them until the process ends.
    struct Queue {
        std::mutex lock;
        std::condition_variable wake;
        std::deque<Job*> jobs;
    };
    // The static's initializer runs once even when several threads arrive together, so there is
    // one queue and one thread.
    static Queue* const queue = [] {
        auto* made = new Queue;
        std::thread([made] {
            for (;;) {
                std::unique_lock<std::mutex> hold(made->lock);
                // The condition covers spurious wakes and a job queued before this thread began to
                // wait.
                made->wake.wait(hold, [made] { return !made->jobs.empty(); });
                Job* job = made->jobs.front();
                made->jobs.pop_front();
                // Released before the job runs, so others can queue theirs during a slow open; the
                // jobs still run one after another.
                hold.unlock();
                job->run();
                // The last use of `job`: once the promise is set, the waiting caller may return
                // and its Job is gone.
                job->done.set_value();
            }
        }).detach();
        return made;
    }();
    std::unique_ptr<RasterSession> session;
    std::string why;
    Job job;
    job.run = [&] { session = RasterSession::Open(program, path, shownName, &why); };
    std::future<void> done = job.done.get_future();
    {
        const std::lock_guard<std::mutex> hold(queue->lock);
        queue->jobs.push_back(&job);
    }
    queue->wake.notify_one();
    // Keeps the locals captured by reference alive, and makes what the thread wrote to `session`
    // and `why` visible here.
    done.wait();
    if (!session && error)
        *error = why;
    return session;
}

GridOpener& Opener()
{
    static GridOpener opener;
    return opener;
}
} // namespace

void SetGridOpener(GridOpener opener)
{
    Opener() = std::move(opener);
}

std::unique_ptr<GridSource> OpenGridSource(const std::string& path, std::string_view shownName,
                                           std::string* error)
{
    // A set opener's answer is final: its nullptr doesn't fall back to the raster reader.
    if (Opener())
        return Opener()(path, shownName, error);
    const std::string program = RasterReaderProgram();
    if (program.empty()) {
        if (error)
            *error = std::string(shownName) + ": no raster reader to read it a window at a time";
        return nullptr;
    }
    std::unique_ptr<RasterSession> session = OpenOnLastingThread(program, path, shownName, error);
    if (!session)
        return nullptr;
    return std::make_unique<SessionGridSource>(std::move(session));
}

MapModel ModelShellOf(const GridInfo& info, int maxBands)
{
    MapModel model;
    // The inner max keeps clamp's upper bound from falling below 0. With 5 bands and maxBands 3,
    // VarCount is 3 and each per-item vector gets 4 slots.
    model.VarCount = std::clamp(info.Bands, 0, std::max(maxBands, 0));
    model.MaxColumn = info.Columns + 1;
    model.MaxRow = info.Rows + 1;
    const auto slots = static_cast<std::size_t>(model.VarCount) + 1;
    model.MapValueIndex.resize(slots);
    model.MapNames.resize(slots);
    model.VarMinimum.assign(slots, 0.0f);
    model.VarMaximum.assign(slots, 1.0f);
    for (int n = 1; n <= model.VarCount; ++n) {
        model.MapValueIndex[n] = n;
        // A name list shorter than the bands leaves the remaining names empty.
        if (static_cast<std::size_t>(n) < info.Names.size())
            model.MapNames[n] = info.Names[n];
    }
    // Just the unused slot 0, matching a CellCount of 0. Cells stays empty too, so Cell() must not
    // be called on this shell.
    model.CellRows.assign(1, 0);
    model.CellColumns.assign(1, 0);
    model.Source = info.Source;
    return model;
}

MapModel StripShellOf(const MapModel& shell)
{
    MapModel strip;
    strip.VarCount = shell.VarCount;
    strip.MaxColumn = shell.MaxColumn;
    strip.MaxRow = 1;
    strip.MapValueIndex = shell.MapValueIndex;
    strip.MapNames = shell.MapNames;
    strip.VarMinimum = shell.VarMinimum;
    strip.VarMaximum = shell.VarMaximum;
    strip.CellRows.assign(1, 0);
    strip.CellColumns.assign(1, 0);
    // Comes after MaxRow and MaxColumn are set, as both sizes derive from them: 10 raster columns
    // give MaxColumn 11 and 2 * 12 = 24 entries. Unlike on the full shell, Cell() works here and
    // returns nullptr throughout.
    strip.Cells.assign(static_cast<std::size_t>(strip.GridRows()) * strip.GridColumns(),
                       kEmptyCell);
    return strip;
}

std::uint64_t MemoryBudgetBytes()
{
    if (const char* text = std::getenv("TESSAVIEW_MEMORY"); text && *text) {
        std::uint64_t mib = 0;
        const char* end = text + std::strlen(text);
        // Parsing must end at the text's end, so "512M" is rejected, while "512" gives 536870912
        // bytes. The upper bound of 2^40 MiB keeps the product below 2^60.
        const auto [at, error] = std::from_chars(text, end, mib);
        // A value that is no count of MiB is as if unset, as TESSAVIEW_THREADS is.
        if (error == std::errc() && at == end && mib >= kLeastBudgetMiB && mib < (kMiB << 20))
            return mib * kMiB;
    }
    return PhysicalMemory() / 4;
}

std::uint64_t WholeGridBytes(std::int64_t columns, std::int64_t rows, int bands, int pixelScale)
{
    // The 2 added each way is the empty margin. For 100 x 50 pixels, 3 bands and scale 2: 5304
    // cells, 63648 + 21216 + 84864 = 169728 bytes.
    const auto cells =
        static_cast<std::uint64_t>(columns + 2) * static_cast<std::uint64_t>(rows + 2);
    const auto scale = static_cast<std::uint64_t>(std::max(pixelScale, 1));
    const std::uint64_t values = cells * 4 * static_cast<std::uint64_t>(std::max(bands, 1));
    const std::uint64_t index = cells * 4;
    const std::uint64_t picture = cells * scale * scale * 4;
    return values + index + picture;
}

} // namespace tv
