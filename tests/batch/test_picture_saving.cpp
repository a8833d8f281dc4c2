#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include "batch/picture_saving.h"
#include "platform/atomic_file.h"
#include "sanitizer_build.h"
#include "test_printers.h"

namespace tv {
namespace {

// The colour alone: a file read back may carry another alpha.
Rgb Opaque(QRgb rgb)
{
    return Rgb(rgb | 0xFF000000u);
}

std::uint32_t LittleEndian(const QByteArray& bytes, int at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

class SaveBitmapCopyTest : public testing::Test {
protected:
    SaveBitmapCopyTest() : picture(300, 20, QImage::Format_RGB32)
    {
        picture.fill(Qt::white);
        picture.setPixel(0, 0, qRgb(255, 0, 0));
        picture.setPixel(299, 0, qRgb(0, 255, 0));
        picture.setPixel(0, 19, qRgb(0, 0, 255));
        picture.setPixel(150, 10, qRgb(12, 34, 56));
    }

    QString PathOf(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    QImage picture;
};

TEST_F(SaveBitmapCopyTest, WritesAStandardBmpOfTheSameSizeAndPixels)
{
    const QString name = PathOf("out.BMP");
    QString error;
    ASSERT_TRUE(SaveBitmapCopy(picture, name, &error)) << error.toStdString();

    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(LittleEndian(bytes, 2, 4), static_cast<std::uint32_t>(bytes.size()));
    EXPECT_EQ(LittleEndian(bytes, 14, 4), 40u);   // BITMAPINFOHEADER
    EXPECT_EQ(LittleEndian(bytes, 18, 4), 300u);
    EXPECT_EQ(LittleEndian(bytes, 22, 4), 20u);   // positive: bottom-up rows
    EXPECT_EQ(LittleEndian(bytes, 26, 2), 1u);    // planes
    EXPECT_EQ(LittleEndian(bytes, 30, 4), 0u);    // BI_RGB, uncompressed
    const std::uint32_t bitsPerPixel = LittleEndian(bytes, 28, 2);
    EXPECT_TRUE(bitsPerPixel == 24 || bitsPerPixel == 32) << bitsPerPixel;
    const std::uint32_t rowBytes = (300 * bitsPerPixel / 8 + 3) / 4 * 4;
    EXPECT_EQ(static_cast<std::uint32_t>(bytes.size()),
              LittleEndian(bytes, 10, 4) + rowBytes * 20);

    const QImage back(name);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.size(), picture.size());
    for (const QPoint p : {QPoint(0, 0), QPoint(299, 0), QPoint(0, 19), QPoint(150, 10),
                           QPoint(299, 19)}) {
        SCOPED_TRACE(testing::Message() << p.x() << "," << p.y());
        EXPECT_EQ(Opaque(back.pixel(p)), Opaque(picture.pixel(p)));
    }
}

TEST_F(SaveBitmapCopyTest, LeavesTheSourceUnchanged)
{
    const QImage before = picture.copy();
    ASSERT_TRUE(SaveBitmapCopy(picture, PathOf("a.bmp"), nullptr));
    EXPECT_EQ(picture, before);
}

TEST_F(SaveBitmapCopyTest, ReplacesAnExistingFile)
{
    const QString name = PathOf("old.bmp");
    {
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    QImage small(4, 3, QImage::Format_RGB32);
    small.fill(qRgb(1, 2, 3));
    ASSERT_TRUE(SaveBitmapCopy(small, name, nullptr));
    const QImage back(name);
    EXPECT_EQ(back.size(), QSize(4, 3));
    EXPECT_EQ(Opaque(back.pixel(3, 2)), Opaque(qRgb(1, 2, 3)));
    EXPECT_LT(QFile(name).size(), 100);
}

TEST_F(SaveBitmapCopyTest, ARelativeNameIsRelativeToTheCurrentFolder)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    QString error;
    const bool saved = SaveBitmapCopy(picture, "relative.bmp", &error);
    QDir::setCurrent(before);
    ASSERT_TRUE(saved) << error.toStdString();
    EXPECT_TRUE(QFile::exists(PathOf("relative.bmp")));
}

TEST_F(SaveBitmapCopyTest, FailureGivesTheCreationErrorAndLeavesNoFile)
{
    const struct {
        const char* name;
        QString fileName;
        QString reason;
    } cases[] = {
        {"folder missing", PathOf("gone/out.bmp"), "No such file or directory"},
        {"a file used as folder", PathOf("plain/out.bmp"), "Not a directory"},
    };
    {
        QFile plain(PathOf("plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(SaveBitmapCopy(picture, c.fileName, &error));
        EXPECT_EQ(error, "Cannot create file \"" + c.fileName + "\". " + c.reason);
        EXPECT_FALSE(QFile::exists(c.fileName));
    }
    // Nothing else appeared, not even a temporary file.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"plain"});
}

TEST_F(SaveBitmapCopyTest, ErrorNamesTheFullPathOfARelativeName)
{
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    QString error;
    const bool saved = SaveBitmapCopy(picture, "missing/out.bmp", &error);
    QDir::setCurrent(before);
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "Cannot create file \"" + QDir(folder.path()).absoluteFilePath("missing/out.bmp")
                         + "\". No such file or directory");
}

TEST_F(SaveBitmapCopyTest, ADirectoryIsNotReplaced)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("taken.bmp"));
    QString error;
    EXPECT_FALSE(SaveBitmapCopy(picture, PathOf("taken.bmp"), &error));
    EXPECT_TRUE(error.startsWith("Cannot create file \"" + PathOf("taken.bmp") + "\". "))
        << error.toStdString();
    EXPECT_TRUE(QFileInfo(PathOf("taken.bmp")).isDir());
}


// The pattern the golden files in tests/data were made from, with the
// writer the program had before it wrote BMP itself.
QImage PatternPicture(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 53 + y * 17 + 5) & 255, ((x * 29) ^ (y * 101)) & 255,
                                        (x * y * 7 + 200) & 255));
    return format == QImage::Format_RGB32 ? picture : picture.convertToFormat(format);
}

QByteArray FileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What Qt's own BMP writer makes of a fresh copy of `picture`.
QByteArray QtBmpBytes(const QImage& picture)
{
    QImage fresh(picture.size(), QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        std::memcpy(fresh.scanLine(y), picture.constScanLine(y), std::size_t(picture.width()) * 4);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "bmp");
    EXPECT_TRUE(writer.write(fresh)) << writer.errorString().toStdString();
    return buffer.data();
}

// Row padding of 0 to 3 bytes and a single pixel, byte for byte.
TEST_F(SaveBitmapCopyTest, BmpBytesMatchTheGoldenFiles)
{
    for (const QSize size : {QSize(1, 1), QSize(4, 3), QSize(5, 3), QSize(6, 2), QSize(7, 4)}) {
        const QString base = QStringLiteral("bmp_writer_%1x%2.bmp").arg(size.width()).arg(size.height());
        SCOPED_TRACE(base.toStdString());
        const QByteArray golden = FileBytes(QStringLiteral(TV_TEST_DATA "/") + base);
        ASSERT_FALSE(golden.isEmpty());
        QString error;
        ASSERT_TRUE(SaveBitmapCopy(PatternPicture(size.width(), size.height()), PathOf(base), &error))
            << error.toStdString();
        EXPECT_EQ(FileBytes(PathOf(base)), golden);
    }
}

// Larger and odd sizes, one row wider than a write chunk and many rows to a
// chunk, give exactly what Qt's writer gives; so does a picture of another
// pixel format, which is converted first.
TEST_F(SaveBitmapCopyTest, BmpBytesMatchQtsWriter)
{
    const struct {
        QSize size;
        QImage::Format format;
    } cases[] = {
        {{1001, 37}, QImage::Format_RGB32},      {{2, 1500}, QImage::Format_RGB32},
        {{1533, 1027}, QImage::Format_RGB32},    {{1500001, 1}, QImage::Format_RGB32},
        {{33, 17}, QImage::Format_ARGB32},       {{35, 9}, QImage::Format_RGB888},
        {{19, 5}, QImage::Format_Indexed8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << " x " << c.size.height() << " format "
                                        << int(c.format));
        const QImage picture = PatternPicture(c.size.width(), c.size.height(), c.format);
        QString error;
        ASSERT_TRUE(SaveBitmapCopy(picture, PathOf("big.bmp"), &error)) << error.toStdString();
        const QByteArray written = FileBytes(PathOf("big.bmp"));
        const QByteArray expected = QtBmpBytes(picture.convertToFormat(QImage::Format_RGB32));
        ASSERT_EQ(written.size(), expected.size());
        EXPECT_TRUE(written == expected) << "first difference at byte "
                                         << std::mismatch(written.begin(), written.end(), expected.begin()).first
                                                - written.begin();
    }
}

// A PNG holds the same pixels, and the source keeps its own (it is written
// from where it stands, not detached).
TEST_F(SaveBitmapCopyTest, PngHoldsTheSamePixels)
{
    const QImage source = PatternPicture(123, 45);
    const uchar* before = source.constBits();
    QString error;
    ASSERT_TRUE(SaveBitmapCopy(source, PathOf("p.PNG"), &error)) << error.toStdString();
    EXPECT_TRUE(FileBytes(PathOf("p.PNG")).startsWith("\x89PNG"));
    const QImage back = QImage(PathOf("p.PNG")).convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(back == source);
    EXPECT_EQ(source.constBits(), before);
}

// The chunks of a PNG file in order: type and data, each CRC checked.
struct PngChunk {
    QByteArray type;
    QByteArray data;
};
std::vector<PngChunk> PngChunks(const QByteArray& bytes, bool* crcsHold)
{
    std::vector<PngChunk> chunks;
    *crcsHold = bytes.startsWith("\x89PNG\r\n\x1a\n");
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const auto big = [&](qsizetype i) {
            return std::uint32_t(std::uint8_t(bytes[i])) << 24 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 16
                 | std::uint32_t(std::uint8_t(bytes[i + 2])) << 8 | std::uint8_t(bytes[i + 3]);
        };
        const std::uint32_t length = big(at);
        const QByteArray typeAndData = bytes.mid(at + 4, 4 + qsizetype(length));
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typeAndData.constData()),
                                static_cast<uInt>(typeAndData.size()));
        *crcsHold = *crcsHold && big(at + 8 + length) == crc;
        chunks.push_back({typeAndData.left(4), typeAndData.mid(4)});
        at += 12 + qsizetype(length);
    }
    return chunks;
}

// Large cells, as the pictures have them at several pixels a cell, with a
// little noise, so the filters and the pieces all have work to do.
QImage BlockPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, (x * y) % 97 == 0 ? qRgb(x & 255, y & 255, 7)
                                                     : qRgb((x / 4 * 40) & 255, (y / 4 * 70) & 255, 128));
    return picture;
}

// The PNG writer deflates its pieces on several threads: whatever the size,
// the chunks are Qt's (header, resolution, data, end), every CRC holds, the
// pixel data inflates as one zlib stream with its checksum to exactly one
// filtered row a picture row, and Qt reads the same pixels back.
TEST_F(SaveBitmapCopyTest, PngOfAnySizeIsOneValidStreamWithTheSamePixels)
{
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {
        {"one pixel", PatternPicture(1, 1)},
        {"one row", PatternPicture(777, 1)},
        {"one column", PatternPicture(1, 500)},
        {"odd sizes", PatternPicture(301, 7)},
        {"many pieces of noise", PatternPicture(1002, 1023)},
        {"many rounds of pieces", BlockPicture(2001, 3000)},
        {"rows longer than a piece", BlockPicture(50000, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        ASSERT_TRUE(SaveBitmapCopy(c.picture, PathOf("p.png"), &error)) << error.toStdString();
        bool crcsHold = false;
        const std::vector<PngChunk> chunks = PngChunks(FileBytes(PathOf("p.png")), &crcsHold);
        EXPECT_TRUE(crcsHold);
        ASSERT_GE(chunks.size(), 4u);
        EXPECT_EQ(chunks.front().type, "IHDR");
        EXPECT_EQ(chunks[1].type, "pHYs");
        EXPECT_EQ(chunks.back().type, "IEND");
        QByteArray stream;
        for (std::size_t i = 2; i + 1 < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].type, "IDAT");
            stream += chunks[i].data;
        }
        const std::size_t rowBytes = std::size_t(c.picture.width()) * 3 + 1;
        std::vector<Bytef> rows(rowBytes * std::size_t(c.picture.height()) + 1);
        uLongf size = static_cast<uLongf>(rows.size());
        EXPECT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(stream.constData()),
                             static_cast<uLong>(stream.size())),
                  Z_OK);
        EXPECT_EQ(size, rows.size() - 1);
        const QImage back = QImage(PathOf("p.png")).convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(back == c.picture);
    }
}

// A picture written a band at a time is the picture written whole: a BMP's
// bands in any order give the same bytes, a PNG's from the top the same pixels.
TEST_F(SaveBitmapCopyTest, BandsWrittenOneByOneGiveTheWholePicture)
{
    const QImage whole = BlockPicture(333, 101);
    const int tops[] = {0, 1, 8, 60, 101};   // bands of 1, 7, 52 and 41 rows
    for (const char* name : {"w.bmp", "w.png"}) {
        SCOPED_TRACE(name);
        const bool png = QString(name).endsWith("png");
        QString error;
        ASSERT_TRUE(SaveBitmapCopy(whole, PathOf(QStringLiteral("whole.") + (png ? "png" : "bmp")), &error));
        PictureFileWriter writer(PathOf(name));
        ASSERT_TRUE(writer.Open(whole.width(), whole.height(), &error)) << error.toStdString();
        std::vector<int> order{0, 1, 2, 3};
        if (!png)
            order = {3, 1, 0, 2};
        for (const int k : order) {
            const QImage band = whole.copy(0, tops[k], whole.width(), tops[k + 1] - tops[k]);
            ASSERT_TRUE(writer.Write(band, tops[k], band.height(), &error)) << error.toStdString();
        }
        EXPECT_FALSE(QFile::exists(PathOf(name)));   // not in place before it is complete
        ASSERT_TRUE(writer.Commit(&error)) << error.toStdString();
        if (png) {
            EXPECT_TRUE(QImage(PathOf(name)).convertToFormat(QImage::Format_RGB32) == whole);
        } else {
            EXPECT_EQ(FileBytes(PathOf(name)), FileBytes(PathOf("whole.bmp")));
        }
    }
}

// An empty bitmap is refused as before, with Qt's reason, and leaves nothing.
TEST_F(SaveBitmapCopyTest, AnEmptyBitmapIsRefused)
{
    for (const char* name : {"empty.bmp", "empty.png"}) {
        SCOPED_TRACE(name);
        QString error;
        EXPECT_FALSE(SaveBitmapCopy(QImage(), PathOf(name), &error));
        EXPECT_TRUE(error.startsWith("Cannot create file \"" + PathOf(name) + "\". ")) << error.toStdString();
        EXPECT_FALSE(QFile::exists(PathOf(name)));
    }
}

// Fails as a disk that fills after `room` bytes, or as a failing device.
std::size_t room = 0;
int failure = ENOSPC;
ssize_t WriteUntilFull(int fd, const void* data, std::size_t size)
{
    if (room == 0) {
        errno = failure;
        return -1;
    }
    const std::size_t now = std::min(size, room);
    room -= now;
    return ::write(fd, data, now);
}

// Whatever stops a write, the message gives the system's reason (never
// "Unknown error", never a line of libpng's own), and the old file stays.
TEST_F(SaveBitmapCopyTest, AFailedWriteSaysTheTrueReasonAndKeepsTheOldFile)
{
    const struct {
        const char* name;
        const char* file;
        int error;          // played by the write function, or 0
        std::size_t room;
        mode_t mode;
        const char* reason;
    } cases[] = {
        {"BMP, disk full at once", "out.bmp", ENOSPC, 0, 0644, "No space left on device"},
        {"BMP, disk full part-way", "out.bmp", ENOSPC, 300000, 0644, "No space left on device"},
        {"PNG, disk full at once", "out.png", ENOSPC, 0, 0644, "No space left on device"},
        {"PNG, disk full part-way", "out.png", ENOSPC, 50000, 0644, "No space left on device"},
        {"PNG, device error", "out.png", EIO, 2000, 0644, "Input/output error"},
        {"BMP, read-only file", "out.bmp", 0, 0, 0444, "Permission denied"},
        {"PNG, read-only file", "out.png", 0, 0, 0444, "Permission denied"},
    };
    const QImage large = PatternPicture(700, 500);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = PathOf(c.file);
        QFile::remove(PathOf("out.bmp"));
        QFile::remove(PathOf("out.png"));
        {
            QFile old(name);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old picture");
        }
        ASSERT_EQ(chmod(QFile::encodeName(name).constData(), c.mode), 0);
        room = c.room;
        failure = c.error;
        if (c.error != 0)
            SetWriteFunctionForTesting(&WriteUntilFull);
        testing::internal::CaptureStderr();
        QString error;
        const bool saved = SaveBitmapCopy(large, name, &error);
        const std::string said = testing::internal::GetCapturedStderr();
        SetWriteFunctionForTesting(nullptr);
        EXPECT_FALSE(saved);
        EXPECT_EQ(error, "Cannot create file \"" + name + "\". " + c.reason);
        EXPECT_EQ(said, "");
        EXPECT_EQ(FileBytes(name), "old picture");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{c.file});
        ASSERT_EQ(chmod(QFile::encodeName(name).constData(), 0644), 0);
    }
}

// A device or FIFO of the picture's name is never written to nor replaced.
TEST_F(SaveBitmapCopyTest, ASpecialFileIsNotReplaced)
{
    const QByteArray fifo = QFile::encodeName(PathOf("pipe.bmp"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0644), 0);
    QString error;
    EXPECT_FALSE(SaveBitmapCopy(picture, PathOf("pipe.bmp"), &error));
    EXPECT_EQ(error, "Cannot create file \"" + PathOf("pipe.bmp") + "\". Not a regular file");
    struct stat info {};
    ASSERT_EQ(::stat(fifo.constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}


// The program run in a child process whose address space is limited, so
// that the memory for a picture, a poster or an encoder is not there.
struct LimitedRun {
    bool exited = false;
    int status = -1;
    int signal = 0;
    QString errors;
};

LimitedRun RunUnderAddressLimit(const QString& folder, const QStringList& arguments,
                                std::uint64_t limitBytes)
{
    LimitedRun run;
    QTemporaryDir logs;
    const QByteArray errorsPath = QDir(logs.path()).filePath("stderr").toLocal8Bit();
    const QByteArray program = TV_EXECUTABLE;
    const QByteArray where = folder.toLocal8Bit();
    std::vector<QByteArray> words{program};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here on, then the program.
        const int log = ::open(errorsPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (log < 0 || ::dup2(log, 2) < 0 || ::chdir(where.constData()) != 0)
            ::_exit(120);
        const struct rlimit limit{limitBytes, limitBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ::_exit(121);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Each thread's malloc arena reserves 64 MiB of address space; how
        // many the worker threads happen to make would move every limit here.
        ::setenv("MALLOC_ARENA_MAX", "2", 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ::execv(program.constData(), argv.data());
        ::_exit(122);
    }
    if (child < 0)
        return run;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    QFile errors(QString::fromLocal8Bit(errorsPath));
    if (errors.open(QIODevice::ReadOnly))
        run.errors = QString::fromUtf8(errors.readAll());
    return run;
}

QStringList LimitedKeywords(const QString& load, int pixel, const QString& save,
                            const QStringList& more = {})
{
    return QStringList{"LOAD=" + load, "MAP=A,90%", "SAVE=" + save, "COLOR=Spectrum", "INVERT=NO",
                       QStringLiteral("PIXEL=%1").arg(pixel), "RANGE=0,10", "FACT=1", "UNIT=u"}
         + more;
}

// Pictures, posters and their encoding that the memory does not hold end
// the batch run with status 1 and a message naming what was too large: no
// signal, no picture, no temporary file left behind.
TEST(SavingUnderAnAddressLimit, WhatDoesNotFitEndsTheRunWithAMessage)
{
    if (test::kShadowMemorySanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory cannot run under an address-space limit";
    constexpr std::uint64_t GiB = std::uint64_t{1} << 30;
    const struct {
        const char* name;
        const char* data;   // one data file, or the text of every poster file
        int pixel;
        std::uint64_t limit;
        QStringList more;
        const char* message;   // a part of standard error; "" for any clear note
    } cases[] = {
        // The 30-byte file: a grid of 1,000,000 x 400 cells whose index alone
        // passes the limit, at either scale.
        {"wide grid, scale 1", "1 1 1000000 400\n1 A\n0\n1\n1 1 5\n", 1, GiB, {}, ""},
        {"wide grid, scale 9", "1 1 1000000 400\n1 A\n0\n1\n1 1 5\n", 9, GiB, {}, ""},
        // Posters of a 1,000,000 x 1 grid: a poster is held a day's row at a
        // time, so ten files a day fit the format but not the memory; two
        // files a day for twelve days fit neither.
        {"poster beyond memory",
         "1 1 1000000 1\n1 A\n0\n1\n1 1 5\n",
         1,
         GiB,
         {"MULT=10,01/01/2008", "POSTER=1"},
         "The poster of 10000020 x 24 pixels is too large to allocate"},
        {"poster beyond the format",
         "1 1 1000000 1\n1 A\n0\n1\n1 1 5\n",
         1,
         2 * GiB,
         {"MULT=2,01/01/2008", "POSTER=12"},
         "The poster of 2000004 x 288 pixels is too large to allocate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        const bool poster = !c.more.isEmpty();
        QStringList files{"huge.txt"};
        if (poster) {
            files.clear();
            for (int day = 1; day <= 12; ++day)
                for (int number = 1; number <= 10; ++number)
                    files << QStringLiteral("huge200801%1%2.txt").arg(day, 2, 10, QLatin1Char('0'))
                                 .arg(number, 3, 10, QLatin1Char('0'));
        }
        for (const QString& name : files) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.data);
        }
        const QStringList before = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const LimitedRun run = RunUnderAddressLimit(folder.path(),
                                                    LimitedKeywords("huge.txt", c.pixel, "out", c.more),
                                                    c.limit);
        EXPECT_TRUE(run.exited) << "signal " << run.signal << "; standard error: " << run.errors.toStdString();
        EXPECT_EQ(run.status, 1) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.message))) << run.errors.toStdString();
        EXPECT_TRUE(run.errors.contains(poster ? "huge2008" : "huge.txt") || run.errors.contains("oster"))
            << run.errors.toStdString();
        QStringList after = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        after.removeAll("tessaview.INI");
        EXPECT_EQ(after, before);
    }
}

// A small model whose picture of 1.6 GB passes the memory is drawn and
// written a band of rows at a time, whole.
TEST(SavingUnderAnAddressLimit, APictureLargerThanTheMemoryIsWrittenInBands)
{
    if (test::kShadowMemorySanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory cannot run under an address-space limit";
    QTemporaryDir folder;
    const QDir dir(folder.path());
    QFile file(dir.filePath("huge.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("1 1 2200 2200\n1 A\n0\n1\n1 1 5\n");
    file.close();
    const LimitedRun run = RunUnderAddressLimit(
        folder.path(), LimitedKeywords("huge.txt", 9, "out"), std::uint64_t{1} << 30);
    EXPECT_TRUE(run.exited) << "signal " << run.signal
                            << "; standard error: " << run.errors.toStdString();
    EXPECT_EQ(run.status, 0) << run.errors.toStdString();
    QFile written(dir.filePath("out.BMP"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray header = written.read(kBmpHeaderBytes);
    ASSERT_EQ(header.size(), int(kBmpHeaderBytes));
    const auto at = [&](int offset) {
        return qint64(quint8(header[offset])) | qint64(quint8(header[offset + 1])) << 8
             | qint64(quint8(header[offset + 2])) << 16 | qint64(quint8(header[offset + 3])) << 24;
    };
    EXPECT_EQ(at(18), 19818);
    EXPECT_GT(at(22), 19818);
    EXPECT_EQ(written.size(), qint64{kBmpHeaderBytes} + qint64{BmpRowBytes(19818)} * at(22));
}

} // namespace
} // namespace tv
