#pragma once
// The next data file of a series or poster, read on a thread of its own
// while the current one is drawn and saved: at most one file is read ahead,
// so at most two models are held at once.

#include <optional>
#include <thread>

#include <QString>

#include "map/data_file.h"

namespace tv {

class MapPrefetch {
public:
    MapPrefetch() = default;
    ~MapPrefetch();   // waits for a reading under way and drops it
    MapPrefetch(const MapPrefetch&) = delete;
    MapPrefetch& operator=(const MapPrefetch&) = delete;

    // Starts reading `fileName` (its bytes as given, platform/file_names.h)
    // when it is a regular file; anything else (missing, a FIFO, a device)
    // is left to be read in its turn, as it would have been, so that a run
    // that stops before it never opens it. A reading begun before is dropped.
    void Start(const QString& fileName, const MapReadOptions& options = {});
    // What the reading of `fileName` gave, once it has ended, or nothing when
    // none was started for that name or it ended in an exception.
    std::optional<DataFileRead> Take(const QString& fileName);

private:
    void Drop();

    QString fileName_;
    std::thread thread_;
    DataFileRead result_;
    bool failed_ = false;
};

} // namespace tv
