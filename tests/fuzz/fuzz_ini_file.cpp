// The settings file: any value without a line break that is written reads
// back exactly, and writing it again leaves the file byte for byte the same;
// a refused write and a write of one entry leave everything else as it was;
// reads of any name in any file never crash.
//
// Input, fields separated by NUL bytes, the last taking the rest:
//   flags, section, key, value, other section, other key, file content
// Flags: 'b' takes the value's bytes as a file name (bytes that are not
// UTF-8 kept as such); 'n' starts without a file (the content is unused).

#include <fstream>
#include <iterator>

#include <QString>

#include "fuzz_target.h"
#include "platform/file_names.h"
#include "platform/ini_file.h"

namespace tv {
namespace {

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Shown(const QString& text)
{
    std::string shown = "\"";
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u >= 32 && u < 127) {
            shown += static_cast<char>(u);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(u));
            shown += escape;
        }
    }
    return shown + "\"";
}

bool HasLineBreak(const QString& text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// Values are kept whole; a bound keeps each run quick. Never half a
// surrogate pair at the cut.
constexpr qsizetype kLongestValue = 4096;
QString Bounded(QString text)
{
    if (text.size() > kLongestValue) {
        text.truncate(kLongestValue);
        if (text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// Whether two names may address the same entry under any reasonable name
// matching (blanks around dropped, letter case ignored): then writing one may
// change what the other reads.
bool MayBeSameName(const QString& a, const QString& b)
{
    const auto plain = [](const QString& name) {
        return name.trimmed().toCaseFolded();
    };
    return plain(a) == plain(b);
}

} // namespace
} // namespace tv

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace tv;
    static const fuzz::ScratchFolder scratch;
    static unsigned long long runs = 0;

    fuzz::FieldReader fields(data, size);
    const std::string flags(fields.Next());
    const QString section = QString::fromUtf8(fields.Next());
    const QString key = QString::fromUtf8(fields.Next());
    const std::string_view valueBytes = fields.Next();
    const QString value = Bounded(flags.find('b') != std::string::npos
                                      ? FileNameText(QByteArray(valueBytes.data(), valueBytes.size()))
                                      : QString::fromUtf8(valueBytes));
    const QString otherSection = QString::fromUtf8(fields.Next());
    const QString otherKey = QString::fromUtf8(fields.Next());
    const std::string_view content = fields.Rest();
    const bool startsWithFile = flags.find('n') == std::string::npos;

    // A fresh name each run: a cache of the parsed file must never be fooled
    // by an earlier run's file of the same size and time.
    std::filesystem::path file = scratch.Path() / "s";
    file += std::to_string(++runs) + ".INI";
    const QString path = QString::fromStdString(file.string());
    if (startsWithFile) {
        std::ofstream out(file, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    const std::string before = FileBytes(file);

    const QString fallback = QStringLiteral("\x01" "default");
    const QString otherBefore = ReadIniString(path, otherSection, otherKey, fallback);
    FUZZ_CHECK(ReadIniString(path, otherSection, otherKey, fallback) == otherBefore,
               "two reads of " + Shown(otherKey) + " differ");
    ReadIniString(path, section, key, fallback);

    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + string.
    std::string what(1, '[');
    what.append(Shown(section)).append("] ").append(Shown(key)).append(" = ").append(Shown(value));
    // A file name is stored as the bytes it names, whether or not they are UTF-8.
    const bool asBytes = flags.find('b') != std::string::npos;
    const auto write = [&] {
        return asBytes ? WriteIniBytes(path, section, key, FileNameBytes(value))
                       : WriteIniString(path, section, key, value);
    };
    const auto read = [&] {
        return asBytes ? FileNameText(ReadIniBytes(path, section, key, FileNameBytes(fallback)))
                       : ReadIniString(path, section, key, fallback);
    };
    const bool written = write();
    const std::string after = FileBytes(file);
    const std::size_t files = std::distance(std::filesystem::directory_iterator(scratch.Path()),
                                            std::filesystem::directory_iterator());
    FUZZ_CHECK(files == (startsWithFile || written ? 1u : 0u),
               what + ": the folder holds " + std::to_string(files) + " files");
    if (HasLineBreak(value))
        FUZZ_CHECK(!written, what + ": a value with a line break was written");
    if (!written) {
        FUZZ_CHECK(after == before, what + ": a refused write changed the file");
    } else {
        const QString back = read();
        FUZZ_CHECK(back == value, what + " reads back as " + Shown(back));
        FUZZ_CHECK(write(), what + ": the second write failed");
        FUZZ_CHECK(FileBytes(file) == after, what + ": writing the same value again changed the file");
        if (!MayBeSameName(section, otherSection) || !MayBeSameName(key, otherKey)) {
            const QString otherAfter = ReadIniString(path, otherSection, otherKey, fallback);
            FUZZ_CHECK(otherAfter == otherBefore, what + " changed [" + Shown(otherSection) + "] " +
                                                      Shown(otherKey) + " from " +
                                                      Shown(otherBefore) + " to " + Shown(otherAfter));
        }
    }
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    return 0;
}
