/*
 * Reads and stores settings through a TProfile the caller shares, first pointing it at a
 * preference's section, key and default text, then asking for the value. That target stays set in
 * the profile, so a Store function's comparison also prepares the write after it.
 */
#include "main_window/preferences.h"

#include "platform/file_names.h"
#include "platform/number_text.h"
#include "platform/text_rules.h"
#include "support/profile.h"

namespace tv {

namespace {

// Changes the caller's profile and returns that same object, so a read can be chained onto the
// call.
TProfile& Aim(TProfile& profile, const Preference& preference, int item = 0)
{
    profile.Section = SectionOf(preference);
    profile.Entry = KeyOf(preference, item);
    profile.DefaultText = QString::fromLatin1(preference.DefaultText);
    return profile;
}

} // namespace

QString KeyOf(const Preference& preference, int item)
{
    QString key = QString::fromLatin1(preference.Key);
    // Item 3 of SeriesFile gives "SeriesFile3"; 0 or a negative number leaves the key bare.
    if (item > 0)
        key += QString::number(item);
    return key;
}

QString SectionOf(const Preference& preference)
{
    return QString::fromLatin1(preference.Section);
}

QString ReadText(TProfile& profile, const Preference& preference)
{
    return Aim(profile, preference).Text();
}

QString ReadFileName(TProfile& profile, const Preference& preference, int item)
{
    return FileNameText(Aim(profile, preference, item).Bytes());
}

std::int32_t ReadInteger(TProfile& profile, const Preference& preference, int item)
{
    const std::int32_t value = Aim(profile, preference, item).Value();
    // Both ends are allowed: PixelScale takes 1 to 9, so a stored 9 stays 9 and a stored 12 gives
    // the fallback 4.
    return value < preference.Low || value > preference.High ? preference.Fallback : value;
}

bool ReadState(TProfile& profile, const Preference& preference)
{
    return Aim(profile, preference).State();
}

float DefaultReal(const Preference& preference)
{
    return TextToFloat(QString::fromLatin1(preference.DefaultText)).value_or(0.0f);
}

float ReadReal(TProfile& profile, const Preference& preference)
{
    // Text that does not convert gives the preference's default, and 0 if that does not convert
    // either.
    return TextToFloat(Aim(profile, preference).Text()).value_or(DefaultReal(preference));
}

// Each Store says whether the value differs from the one read now; the
// write itself is judged again when the file is written (support/profile.h).
bool StoreText(TProfile& profile, const Preference& preference, const QString& text, int item)
{
    // Must come before the store: it reads the old value and aims the profile that the next line
    // writes through.
    const bool changed = Aim(profile, preference, item).Text() != text;
    profile.StoreText(text);
    return changed;
}

bool StoreFileName(TProfile& profile, const Preference& preference, const QString& name, int item)
{
    const QByteArray bytes = FileNameBytes(name);
    const bool changed = Aim(profile, preference, item).Bytes() != bytes;
    profile.StoreBytes(bytes);
    return changed;
}

// With 12 stored for PixelScale, ReadInteger gives 4, yet storing 4 still returns true.
bool StoreInteger(TProfile& profile, const Preference& preference, std::int32_t value, int item)
{
    // The raw stored number is compared, before any range check.
    const bool changed = Aim(profile, preference, item).Value() != value;
    profile.StoreValue(value);
    return changed;
}

bool StoreState(TProfile& profile, const Preference& preference, bool state)
{
    const bool changed = Aim(profile, preference).State() != state;
    profile.StoreState(state);
    return changed;
}

void WriteInteger(TProfile& profile, const Preference& preference, std::int32_t value)
{
    Aim(profile, preference).SetValue(value);
}

// The prefix brings the opening bracket, so only the closing one is added here.
QString RangeCaption(const Preference& preference, float value)
{
    return QString::fromLatin1(preference.CaptionPrefix) + FormatGeneral15(value) + QLatin1Char(')');
}

} // namespace tv
