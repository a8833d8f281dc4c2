/*
 * Reads and writes single settings entries as text, bytes, numbers or truth values. The caller
 * first sets FileName, Section and Entry, and DefaultText for reads and the Store methods, then
 * calls an accessor; if one of the first three is empty, reads give an empty result and writes do
 * nothing. The Set methods write plainly, while the Store methods also pass a test that tells
 * whether the stored entry already means the new value.
 */
#include "support/profile.h"

#include "platform/ini_file.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"

namespace tv {

bool TextToState(const QString& text)
{
    // Only a-z fold: a non-ASCII letter never turns into a truth word.
    const QString folded = UpperAscii(text);
    // "yes" and "True" count as true in whatever case, and so does "1"; other text, such as "on",
    // is false.
    return folded == QLatin1String("TRUE") || folded == QLatin1String("YES") ||
           text == QLatin1String("1");
}

QString StateToText(bool state)
{
    return state ? QStringLiteral("True") : QStringLiteral("False");
}

QString TProfile::Text() const
{
    // An incomplete address gives empty text, not DefaultText, so State() is then false whatever
    // the default says.
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return {};
    return ReadIniString(FileName, Section, Entry, DefaultText);
}

void TProfile::SetText(const QString& text)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    // A failed write is not reported: the caller keeps its value and the
    // next run finds the old one.
    WriteIniString(FileName, Section, Entry, text);
}

QByteArray TProfile::Bytes() const
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return {};
    return ReadIniBytes(FileName, Section, Entry, DefaultText.toUtf8());
}

void TProfile::SetBytes(const QByteArray& bytes)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    WriteIniBytes(FileName, Section, Entry, bytes);
}

namespace {

std::int32_t ValueOfText(const QString& text)
{
    // A number wins over a truth word: "12" gives 12, "Yes" gives 1 and "No" gives 0.
    if (const auto number = TextToInteger(text))
        return *number;
    return TextToState(text) ? 1 : 0;
}

} // namespace

std::int32_t TProfile::Value() const
{
    return ValueOfText(Text());
}

void TProfile::SetValue(std::int32_t value)
{
    SetText(QString::number(value));
}

bool TProfile::State() const
{
    return TextToState(Text());
}

void TProfile::SetState(bool state)
{
    SetText(StateToText(state));
}

void TProfile::StoreText(const QString& text)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    // A null pointer makes DefaultText stand in for the entry, so a value equal to the default
    // counts as already there. The captures are copies, so the test does not depend on this
    // object's fields.
    WriteIniString(FileName, Section, Entry, text, [text, fallback = DefaultText](const QByteArray* stored) {
        return (stored ? IniValueText(*stored) : fallback) == text;
    });
}

void TProfile::StoreBytes(const QByteArray& bytes)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    WriteIniBytes(FileName, Section, Entry, bytes, [bytes, fallback = DefaultText.toUtf8()](const QByteArray* stored) {
        // Bytes are compared raw, without the IniValueText step that the text forms use.
        return (stored ? *stored : fallback) == bytes;
    });
}

void TProfile::StoreValue(std::int32_t value)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    WriteIniString(FileName, Section, Entry, QString::number(value),
                   [value, fallback = DefaultText](const QByteArray* stored) {
                       // Compares by meaning, not spelling: a stored "Yes" equals the value 1.
                       return ValueOfText(stored ? IniValueText(*stored) : fallback) == value;
                   });
}

void TProfile::StoreState(bool state)
{
    if (Section.isEmpty() || Entry.isEmpty() || FileName.isEmpty())
        return;
    WriteIniString(FileName, Section, Entry, StateToText(state),
                   [state, fallback = DefaultText](const QByteArray* stored) {
                       // A stored "yes" or "1" matches true here, although the text handed over
                       // for writing is "True".
                       return TextToState(stored ? IniValueText(*stored) : fallback) == state;
                   });
}

} // namespace tv
