// Blocks of cell lines read on all threads, with the same model and
// messages as the sequential parser.

#include "map/map_parser.h"

#include <algorithm>
#include <new>

namespace tv::map_parser {

// Cell lines from k on in [begin, end), which ends after a line feed: the
// fast parse on all threads in chunks, then a walk in file order that takes
// each chunk whose start the lines before it reach exactly and reads the
// rest with the sequential parser. Returns the next cell line's number.
std::int64_t MapParser::ParallelRegion(const char* begin, const char* end, std::int64_t k)
{
    if (!pool_)
        MakePool();
    if (!pool_) {
        parallel_ = false;
        return k;
    }
    const std::uint64_t remaining = static_cast<std::uint64_t>(cellCount_ - k + 1);
    const bool parsed = ParseChunks(*pool_, begin, end, settings_.chunkBytes, shape_, remaining, chunks_);
    if (!parsed) {
        // The sequential parser needs no buffers: go on with it alone.
        chunks_.clear();
        chunks_.shrink_to_fit();
        parallel_ = false;
        return k;
    }

    std::vector<LineSegment> segments;
    serial_.Clear();
    BufferSink serialSink(serial_, static_cast<std::size_t>(shape_.varCount));
    std::size_t serialFirst = 0;
    const auto closeSerial = [&] {
        if (serial_.Lines() > serialFirst)
            segments.push_back({&serial_, serialFirst, serial_.Lines() - serialFirst});
        serialFirst = serial_.Lines();
    };
    // Plain lines on this thread, into the serial buffer.
    const auto takePlain = [&](const char* from, const char* to, std::uint64_t& left) {
        const PlainRun run = ParsePlainLines(from, to, shape_, left, serial_);
        in_.Counted(from, run.stop, run.lineFeeds);
        left -= run.lines;
        return run.stop;
    };

    const std::uint64_t refills = in_.Refills();
    const char* pos = begin;
    std::uint64_t left = remaining;
    bool moved = false;
    for (std::size_t i = 0; i < chunks_.size() && left > 0 && !moved; ++i) {
        const char* const from = chunks_[i].begin;
        const char* const to = chunks_[i].end;
        if (pos == from) {
            const PlainRun& run = chunks_[i].run;
            const std::uint64_t take = std::min(run.lines, left);
            if (take) {
                closeSerial();
                segments.push_back({&chunks_[i].lines, 0, static_cast<std::size_t>(take)});
            }
            left -= take;
            if (left == 0)
                break;
            in_.Counted(pos, run.stop, run.lineFeeds);
            pos = run.stop;
        }
        while (pos < to && left > 0) {
            // Something the fast parse left: one cell line the careful way.
            in_.p = pos;
            CellLine(k + static_cast<std::int64_t>(remaining - left), serialSink);
            --left;
            if (in_.Refills() != refills) {
                moved = true;   // the window moved on: the chunk bounds are gone
                break;
            }
            pos = in_.p;
            if (pos < to && left > 0)
                pos = takePlain(pos, to, left);
        }
    }
    closeSerial();
    if (!moved)
        in_.p = pos;
    try {
        PutCellLines(m_, segments, *pool_);
    } catch (const std::bad_alloc&) {
        FailLine(0, "not enough memory for the values of " + std::to_string(k - 1 + static_cast<std::int64_t>(remaining - left)) +
                        " cell lines");
    }
    return k + static_cast<std::int64_t>(remaining - left);
}

} // namespace tv::map_parser
