#pragma once
// TProfile reads and writes one entry of the settings file at a time, as
// text, integer or truth value. Every access goes to the settings-file
// functions, which read the file again only after it changed.

#include <cstdint>

#include <QByteArray>
#include <QString>

namespace tv {

// True for TRUE or YES in any ASCII letter case, or exactly "1".
bool TextToState(const QString& text);
// "True" or "False".
QString StateToText(bool state);

class TProfile {
public:
    QString Section;
    QString Entry;
    QString DefaultText;
    QString FileName = QStringLiteral("WIN.INI");

    // Empty Section, Entry or FileName: reads give "" (DefaultText unused),
    // writes do nothing. Write failures pass silently. Texts are kept whole,
    // however long, and read back exactly as written.
    QString Text() const;
    void SetText(const QString& text);

    // The same on the stored bytes, for texts that need not be UTF-8 (file
    // names); DefaultText is the default, as UTF-8.
    QByteArray Bytes() const;
    void SetBytes(const QByteArray& bytes);

    // Not an integer: 1 when TextToState holds for the text, else 0.
    std::int32_t Value() const;
    void SetValue(std::int32_t value);

    bool State() const;
    void SetState(bool state);

    // The setters, unless the entry already reads as the value given: judged
    // when the file is written (platform/ini_file.h), so that, in a group of
    // writes, the file ends holding this value however another program left it.
    void StoreText(const QString& text);
    void StoreBytes(const QByteArray& bytes);
    void StoreValue(std::int32_t value);
    void StoreState(bool state);
};

} // namespace tv
