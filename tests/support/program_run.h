#pragma once
// Running the built program as a script or a file manager would start it: in
// a folder of any depth and any bytes, with arguments given as bytes and
// without the test's own display, its output and status collected; and the
// file helpers such runs need, by bytes, since QDir can neither reach nor
// name every folder these runs make.

#include <functional>

#include <QByteArray>
#include <QList>

namespace tv::testing {

struct ChildRun {
    int status = -1;        // the exit status; -1 after a signal
    int signal = 0;         // the signal that ended it, if one did
    bool stopped = false;   // ended by the test once its condition held
    QByteArray out, err;
};

// Runs the built program with arguments given as bytes, in `folder` (entered
// one name at a time, so that any depth works), without the display
// variables of the test's own environment; `environment` adds NAME=value
// entries. `until`, when given, is asked while the program runs and ends it
// once it holds (for a window start, which would wait for its user).
ChildRun RunProgram(const QByteArray& folder, const QList<QByteArray>& arguments,
                    const QList<QByteArray>& environment = {},
                    const std::function<bool(const ChildRun&)>& until = {});

// Removes everything inside the folder open at `folderFd`, however deep and
// whatever bytes its names hold.
void RemoveContents(int folderFd);

// The names in a folder, as bytes, sorted.
QList<QByteArray> NamesIn(const QByteArray& folder);

// A file's bytes, or none when it cannot be read.
QByteArray ReadBytes(const QByteArray& path);

} // namespace tv::testing
