#pragma once
// File names are bytes. A name that is not UTF-8 is carried in a QString
// with each byte that does not decode kept as one of the lone surrogates
// U+DC80..U+DCFF, so that the exact bytes come back when the file is opened
// or written. Only what is shown is made into readable text.

#include <string>

#include <QByteArray>
#include <QString>

class QUrl;

namespace tv {

// The bytes as text: UTF-8 where they decode, each other byte as U+DC00 + byte.
QString FileNameText(const QByteArray& bytes);
// The bytes a name stands for: the inverse of FileNameText for any text it
// gives; other text is encoded as UTF-8.
QByteArray FileNameBytes(const QString& name);
inline std::string FileNameString(const QString& name)
{
    return FileNameBytes(name).toStdString();
}
// For captions and messages: kept bytes become U+FFFD.
QString ShownFileName(const QString& name);

// The name of a local file's URL (a dropped file's) with the bytes of its
// path, UTF-8 or not.
QString FileNameOfUrl(const QUrl& url);

} // namespace tv
