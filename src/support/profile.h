#pragma once
// TProfile reads and writes one entry of the settings file at a time, as
// text, integer or truth value. Every access goes to the file; nothing is cached.

#include <cstdint>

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
    // writes do nothing. Write failures pass silently. A text longer than 255
    // characters is stored as its first 255, the most that reads back.
    QString Text() const;
    void SetText(const QString& text);

    // Not an integer: 1 when TextToState holds for the text, else 0.
    std::int32_t Value() const;
    void SetValue(std::int32_t value);

    bool State() const;
    void SetState(bool state);
};

} // namespace tv
