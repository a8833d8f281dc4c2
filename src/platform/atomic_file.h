#pragma once
// A file that is written whole or not at all: the bytes go to a temporary
// file beside it, which is renamed over it at the end, so a failure never
// leaves half a file or spoils an older one. Named by bytes, so a name that
// is not UTF-8 is written exactly.

#include <memory>

#include <QByteArray>
#include <QString>

class QFile;
class QIODevice;

namespace tv {

class AtomicFile {
public:
    explicit AtomicFile(QByteArray path);
    ~AtomicFile();   // a file not committed is removed
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file. False with Error() set when it cannot.
    bool Open();
    // Where to write once open.
    QIODevice* Device();
    // Puts the file in place: the old one, if any, is replaced at once.
    bool Commit();
    void Cancel();
    // The system's reason for the last failure, e.g. "No such file or directory".
    QString Error() const { return error_; }

private:
    void Fail(int errorNumber);

    QByteArray path_;
    QByteArray temporary_;
    int descriptor_ = -1;
    std::unique_ptr<QFile> device_;
    QString error_;
};

} // namespace tv
