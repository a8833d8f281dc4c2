#include <QUrl>
#include <gtest/gtest.h>

#include "platform/file_names.h"

namespace tv {
namespace {

// Every byte string comes back exactly; valid UTF-8 reads as itself and only
// the bytes that do not decode show as U+FFFD.
TEST(FileNames, BytesComeBackExactly)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* shownUtf8;
    };
    const Case cases[] = {
        {"ASCII", "survey.txt", "survey.txt"},
        {"UTF-8 letter", "d\xC3\xA9p.txt", "d\xC3\xA9p.txt"},
        {"Latin-1 letter", "d\xE9p.txt", "d\xEF\xBF\xBDp.txt"},
        {"cut sequence at the end", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong slash", "a\xC0\xAF", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"encoded surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four-byte character", "\xF0\x9F\x97\xBA.txt", "\xF0\x9F\x97\xBA.txt"},
        // U+10080 is the pair D800 DC80: its low half must not read as a kept byte.
        {"pair whose low half looks kept", "\xF0\x90\x82\x80\x80", "\xF0\x90\x82\x80\xEF\xBF\xBD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"empty", "", ""},
        // U+FEFF is a character of the name wherever it stands, never a mark to drop.
        {"byte order mark first", "\xEF\xBB\xBF" "a", "\xEF\xBB\xBF" "a"},
        {"byte order mark after a kept byte", "\xCB\xEF\xBB\xBF\x90", "\xEF\xBF\xBD\xEF\xBB\xBF\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = FileNameText(c.bytes);
        EXPECT_EQ(FileNameBytes(text), c.bytes);
        EXPECT_EQ(ShownFileName(text).toUtf8(), QByteArray(c.shownUtf8));
    }
}

TEST(FileNames, EveryByteValueRoundTrips)
{
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all += char(b);
    EXPECT_EQ(FileNameBytes(FileNameText(all)), all);
    EXPECT_EQ(FileNameString(FileNameText(all)), all.toStdString());
}

TEST(FileNames, TextTypedByAUserIsUtf8)
{
    const QString typed = QString::fromUtf8("Carte \xC3\xA9t\xC3\xA9.txt");
    EXPECT_EQ(FileNameBytes(typed), typed.toUtf8());
    EXPECT_EQ(FileNameText(typed.toUtf8()), typed);
    EXPECT_EQ(ShownFileName(typed), typed);
}

TEST(FileNames, ADroppedUrlKeepsTheBytesOfItsPath)
{
    const struct {
        const char* what;
        QByteArray encoded;   // as a file manager sends it
        QByteArray bytes;
    } cases[] = {
        {"plain", "file:///data/small.txt", "/data/small.txt"},
        {"a blank", "file:///data/my%20map.txt", "/data/my map.txt"},
        {"UTF-8", "file:///data/M%C3%BCller.txt", "/data/M\xC3\xBCller.txt"},
        {"not UTF-8", "file:///data/caf%E9.txt", "/data/caf\xE9.txt"},
        {"a percent sign", "file:///data/100%25.txt", "/data/100%.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = FileNameOfUrl(QUrl::fromEncoded(c.encoded));
        EXPECT_EQ(FileNameBytes(name), c.bytes);
    }
}

} // namespace
} // namespace tv
