#pragma once
// How test failures show our values: texts quoted as UTF-8, colours as #rrggbb
// with the input that gave them, floats with every digit that tells them apart,
// pictures by their size and their first differing pixel. Every test file gets
// it first, before its own includes (tv_add_test passes it to the compiler).

#include <cstdint>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

// Bytes quoted, with backslash, quote and control characters escaped.
inline std::string EscapedText(const QByteArray& bytes)
{
    std::string out = "\"";
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
            out += std::string("\\") + c;
        else if (u < 0x20 || u == 0x7F)
            out += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0').toStdString();
        else
            out += c;
    }
    return out + '"';
}

// gtest finds these through the types' namespace (the global one).
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << EscapedText(bytes);
}
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << EscapedText(text.toUtf8());
}

// A picture by its size and pixel format; SamePicture tells where two differ.
inline void PrintTo(const QImage& image, std::ostream* out)
{
    if (image.isNull())
        *out << "null picture";
    else
        *out << image.width() << "x" << image.height() << " picture, format " << int(image.format());
}

// A QString or QByteArray compared with a string literal: gtest prints the
// literal as a pointer unless told that it is text, as it is told for
// std::string.
namespace testing::internal {
#define TV_FORMAT_C_STRING_AS_TEXT(CharType, OtherOperand)                                         \
    template <>                                                                                    \
    class FormatForComparison<CharType*, OtherOperand> {                                           \
    public:                                                                                        \
        static std::string Format(CharType* value)                                                 \
        {                                                                                          \
            return value == nullptr ? std::string("NULL") : EscapedText(QByteArray(value));        \
        }                                                                                          \
    }
TV_FORMAT_C_STRING_AS_TEXT(char, QString);
TV_FORMAT_C_STRING_AS_TEXT(const char, QString);
TV_FORMAT_C_STRING_AS_TEXT(char, QByteArray);
TV_FORMAT_C_STRING_AS_TEXT(const char, QByteArray);
#undef TV_FORMAT_C_STRING_AS_TEXT
} // namespace testing::internal

namespace tv {

// A file's mode bits, printed in octal as chmod takes them (0644, or
// 0100644 with the file type): EXPECT_EQ(tv::FileMode(st.st_mode & 07777), tv::FileMode(0644)).
struct FileMode {
    unsigned value = 0;

    explicit FileMode(unsigned mode) : value(mode) {}
    friend bool operator==(const FileMode& a, const FileMode& b) { return a.value == b.value; }
};

inline void PrintTo(const FileMode& mode, std::ostream* out)
{
    const auto flags = out->flags();
    *out << '0' << std::oct << mode.value;
    out->flags(flags);
}

// A float as it is, e.g. 0.949999988 rather than 0.95.
inline std::string ExactText(float x)
{
    std::ostringstream out;
    out << std::setprecision(std::numeric_limits<float>::max_digits10) << x;
    return out.str();
}

// A colour to compare: `value` as Qt holds it (0xAARRGGBB); `from` says where
// an expected colour came from (scale and fraction) and is not compared.
struct Rgb {
    QRgb value = 0;
    std::string from;

    Rgb(QRgb rgb, std::string origin = {}) : value(rgb), from(std::move(origin)) {}
    friend bool operator==(const Rgb& a, const Rgb& b) { return a.value == b.value; }
};

// The program's colour value, 0x00BBGGRR (red in the low byte).
struct Bgr {
    std::uint32_t value = 0;
    std::string from;

    Bgr(std::uint32_t bgr, std::string origin = {}) : value(bgr), from(std::move(origin)) {}
    friend bool operator==(const Bgr& a, const Bgr& b) { return a.value == b.value; }
};

inline void PrintHex(std::ostream* out, unsigned red, unsigned green, unsigned blue)
{
    const auto flags = out->flags();
    const char fill = out->fill();
    *out << '#' << std::hex << std::setfill('0') << std::setw(2) << red << std::setw(2) << green
         << std::setw(2) << blue;
    out->flags(flags);
    out->fill(fill);
}

inline void PrintTo(const Rgb& colour, std::ostream* out)
{
    PrintHex(out, unsigned(qRed(colour.value)), unsigned(qGreen(colour.value)),
             unsigned(qBlue(colour.value)));
    if (qAlpha(colour.value) != 0xFF)
        *out << " alpha " << qAlpha(colour.value);
    if (!colour.from.empty())
        *out << " (" << colour.from << ')';
}

inline void PrintTo(const Bgr& colour, std::ostream* out)
{
    if (colour.value > 0xFFFFFFu)
        *out << "0x" << std::hex << colour.value << std::dec << ", not a colour value, ";
    PrintHex(out, colour.value & 0xFF, (colour.value >> 8) & 0xFF, (colour.value >> 16) & 0xFF);
    if (!colour.from.empty())
        *out << " (" << colour.from << ')';
}

// QImage's own equality, and on a failure the first pixel that differs (row
// by row from the top-left), with both colours; or the sizes or formats.
// Use as EXPECT_PRED_FORMAT2(tv::SamePicture, actual, expected).
inline ::testing::AssertionResult SamePicture(const char* actualText, const char* expectedText,
                                              const QImage& actual, const QImage& expected)
{
    if (actual == expected)
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << actualText << " differs from " << expectedText << ": ";
    if (actual.size() != expected.size() || actual.isNull() || expected.isNull()) {
        std::ostringstream a, e;
        PrintTo(actual, &a);
        PrintTo(expected, &e);
        return failure << a.str() << " against " << e.str();
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            const QRgb got = actual.pixel(x, y);
            const QRgb want = expected.pixel(x, y);
            if (got == want)
                continue;
            std::ostringstream text;
            PrintTo(Rgb(got), &text);
            text << " where ";
            PrintTo(Rgb(want), &text);
            text << " was expected";
            return failure << "pixel (" << x << ", " << y << ") is " << text.str();
        }
    }
    return failure << "every pixel alike, but format " << int(actual.format()) << " against "
                   << int(expected.format());
}

} // namespace tv
