#pragma once
// A file that is written whole or not at all, and replaced the way its user
// set it up. Named by bytes, so a name that is not UTF-8 is written exactly.
//
// The bytes go to an unnamed temporary file in the same folder (O_TMPFILE),
// which is linked into place once complete: a write cut short, even by
// SIGKILL, leaves nothing behind. Where the file system has no unnamed files
// a named temporary beside the file is used instead, and removed again on
// SIGTERM, SIGINT and SIGHUP. Either way an existing file is replaced at
// once, with its permissions, by a rename.
//
// An existing file is never replaced behind its user's back:
//   - one we may not write to (or, for root, one with no write permission
//     at all) is refused with "Permission denied";
//   - one owned by another user or group, with more than one hard link, or
//     with an access control list, or in a folder that cannot take a
//     temporary file, is rewritten in place, so that its owner, links and
//     permissions stay.
// A folder, device, FIFO or socket of that name is refused.
//
// A symbolic link is followed (the file it names is written, the link stays),
// but not one in a shared folder such as /tmp that another user made: see
// ResolveLinks.
//
// A file rewritten in place is changed only at the end, by a copy of the
// bytes gathered in an unnamed file (or in memory), after the room for all of
// them has been reserved, so a full disk or a file size limit leaves it
// whole; the signals that would end the program wait until the copy is done.
// Only SIGKILL, or the machine stopping, during that copy can leave it part
// new, part old.

#include <cstddef>
#include <memory>
#include <optional>

#include <sys/types.h>

#include <QByteArray>
#include <QString>

class QIODevice;

namespace tv {

class DescriptorDevice;

class AtomicFile {
public:
    // How the file is being written.
    enum class Way { Unnamed, Named, InPlace };

    explicit AtomicFile(QByteArray path);
    ~AtomicFile();   // a file not committed is discarded
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Gets ready to write. False with Error() set when it cannot.
    bool Open();
    // Where to write once open. A write the system refuses is kept: the
    // bytes after it are dropped, and WriteError() and Commit() say why.
    QIODevice* Device();
    // Writes `bytes` at `offset` of the file, before or past what was
    // written so far; a write to Device() goes on after them. A failure is
    // kept as for Device(): false, and WriteError() says why.
    bool WriteAt(qint64 offset, const char* data, std::size_t bytes);
    // Asks the file system for room for `bytes` before anything is written,
    // so a full disk fails at once, and before a file rewritten in place is
    // touched. False with Error() set when the room is not there.
    bool Reserve(qint64 bytes);
    // Puts the file in place.
    bool Commit();
    void Cancel();
    // The system's reason for the last failure, e.g. "No such file or directory".
    QString Error() const { return error_; }
    // The system's reason a write to Device() failed, or nothing: a writer
    // that says only that it could not write gets the true reason here.
    QString WriteError() const;
    Way HowWritten() const { return way_; }

private:
    void Fail(int errorNumber);
    // 0 or the errno; `mode` is an existing file's, to be kept.
    int OpenTemporary(const QByteArray& folder, std::optional<mode_t> mode);
    bool OpenInPlace();
    bool LinkUnnamed();
    void Close();

    QByteArray path_;
    QByteArray temporary_;   // a named temporary, while there is one
    int descriptor_ = -1;    // where the bytes go
    int target_ = -1;        // the file rewritten in place
    Way way_ = Way::Unnamed;
    std::unique_ptr<DescriptorDevice> device_;
    QString error_;
};

// Follows the symbolic links in `path` as the system does, with the rule a
// careful system applies in shared folders: a link in a folder that anyone
// may write to and that has its sticky bit (/tmp) is followed only when it
// belongs to the folder's owner or to the running user, since anyone else
// may have put it there to turn our writes onto our own files. Gives 0 and
// in `resolved` the path without links (the path itself when it has none),
// or EACCES for such a link, ELOOP for too many links.
int ResolveLinks(const QByteArray& path, QByteArray& resolved);

// For tests: the function every byte is written with (::write normally), so
// a full disk or a failing device can be played; and whether unnamed
// temporaries may be used, so the named ones can be tried where both work.
using WriteFunction = ssize_t (*)(int, const void*, std::size_t);
void SetWriteFunctionForTesting(WriteFunction write);
void SetUnnamedTemporariesForTesting(bool allowed);
// Whether fallocate may be used, so the room can be made without it; and a
// function called after each piece of a copy over a file rewritten in place.
void SetFallocateForTesting(bool available);
void SetCopyHookForTesting(void (*hook)());

} // namespace tv
