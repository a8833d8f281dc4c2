// The pieces of an animation that need no program run: the changed
// rectangle of two frames, the range RANGE=ALL finds, and the animated PNG
// as chunks (its frames decoded are checked by check_animation.py).

#include <cmath>
#include <cstring>
#include <limits>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/animation_file.h"
#include "batch/batch_frames.h"
#include "batch/picture_saving.h"
#include "batch/png_stream.h"
#include "test_printers.h"

namespace tv {
namespace {

// QImage leaves the pixels of a new picture unset, so fill must run before anything compares or
// writes them.
QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The rectangle runs from the least to the greatest changed column and row, both included, so each
// side is the difference plus one. In "spread" the columns run from 2 to 7 and the rows from 1 to
// 4, which gives 6 x 4 at (2, 1). Two equal frames give the null rectangle.
TEST(ChangedRectangle, HoldsEveryDifferingPixelAndNoMore)
{
    const struct {
        const char* name;
        std::vector<QPoint> changed;
        QRect expected;
    } cases[] = {
        {"none", {}, QRect()},
        {"one pixel", {{3, 2}}, QRect(3, 2, 1, 1)},
        {"corners", {{0, 0}, {9, 6}}, QRect(0, 0, 10, 7)},
        {"a column", {{4, 1}, {4, 5}}, QRect(4, 1, 1, 5)},
        {"last row's ends", {{0, 6}, {9, 6}}, QRect(0, 6, 10, 1)},
        {"spread", {{7, 1}, {2, 3}, {5, 4}}, QRect(2, 1, 6, 4)},
    };
    const QImage before = Filled(10, 7, qRgb(10, 20, 30));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case paints on its own copy of the same frame, so changes do not pile up from case
        // to case.
        QImage after = before.copy();
        // The new colour differs from the old one by a single step of blue, so even the smallest
        // change of one channel has to count.
        for (const QPoint& p : c.changed)
            after.setPixel(p, qRgb(10, 20, 31));
        EXPECT_EQ(ChangedRectangle(before, after), c.expected);
    }
}

TEST(ValueSpan, LeastAndGreatestTimesFactOverTheItemsCellsWithData)
{
    // A 2 x 1 grid of three items; one cell empty.
    MapModel model;
    model.VarCount = 3;
    model.MaxColumn = 3;
    model.MaxRow = 2;
    // Entry 0 fills the place before item 1, since the cases number their items from 1.
    model.MapValueIndex = {0, 1, 2, 3};
    // The cells start out empty, so those not set below must be passed over and not read as an
    // index into Values.
    model.Cells.assign(std::size_t(model.GridRows()) * model.GridColumns(), kEmptyCell);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {5.0f, -9999.0f, nan, 2.5f, 40.0f, 1e38f};
    model.Values.assign(std::begin(values), std::end(values));
    // A cell holds the index of its first value, and its three items follow one another. This cell
    // has 5, -9999 and NaN, the next one starts at 3 and has 2.5, 40 and 1e38.
    model.Cells[std::size_t(1) * model.GridColumns() + 1] = 0;
    model.Cells[std::size_t(1) * model.GridColumns() + 2] = 3;
    NoDataSettings noData;
    noData.InForce = true;
    noData.Value = -9999.0f;

    // The factor is applied before values are compared: 5, 2.5 and 40 times -2 give -10, -5 and
    // -80, hence -80 to -5. The same case shows that no-data is recognised before multiplying, as
    // -9999 would otherwise enter as 19998. Times 10, 1e38 passes the largest float, about 3.4e38,
    // and drops out.
    const struct {
        const char* name;
        std::vector<int> items;
        float factor;
        float bottom, top;
    } cases[] = {
        {"item 1", {1}, 1.0f, 2.5f, 5.0f},
        {"item 2, no-data left out", {2}, 1.0f, 40.0f, 41.0f}, // one value: top = bottom + 1
        {"item 3, NaN left out", {3}, 1.0f, 1e38f, 1e38f},     // the 1 is lost in the float
        {"items 1 and 2 times -2", {1, 2}, -2.0f, -80.0f, -5.0f},
        {"an infinite product is left out", {1, 3}, 10.0f, 25.0f, 50.0f},
        {"no item", {}, 1.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Take gathers values into the span, so each case needs a new one. With nothing gathered,
        // Range still gives a usable 0 to 1.
        ValueSpan span;
        span.Take(model, c.items, c.factor, noData);
        const FoundRange range = span.Range();
        EXPECT_EQ(range.Bottom, c.bottom);
        EXPECT_EQ(range.Top, c.top);
    }
    // This is the text RangePart makes of "-5,35.5": the sign of -5 is lost, and 35.5 is 355 times
    // 10 to the power -1.
    EXPECT_EQ(RangePartOf({-5.0f, 35.5f}), "500+00355-01");
}

// The chunks of a file, in order: type and data.
std::vector<std::pair<std::string, QByteArray>> Chunks(const QByteArray& png)
{
    std::vector<std::pair<std::string, QByteArray>> chunks;
    // The first 8 bytes are the PNG signature. Each chunk then takes 12 bytes besides its data:
    // length, type and checksum of 4 bytes each. The checksum is stepped over, not checked.
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(png.constData() + at);
        // The first byte is widened to unsigned before the shift, because a byte of 128 or more
        // moved up by 24 bits does not fit a signed int.
        const std::uint32_t length =
            (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
        chunks.emplace_back(std::string(png.constData() + at + 4, 4), png.mid(at + 8, length));
        at += 12 + length;
    }
    return chunks;
}

// The caller must make sure that four bytes follow at; the function does not look at the size of
// data.
std::uint32_t BigEndian(const QByteArray& data, int at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData() + at);
    return (std::uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

TEST(AnimationFile, WritesControlChunksWithTheFrameCountAndChangedRectangles)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("a.png");
    QImage first = Filled(6, 4, qRgb(255, 255, 255));
    QImage second = first.copy();
    second.setPixel(2, 1, qRgb(1, 2, 3));
    second.setPixel(4, 2, qRgb(1, 2, 3));
    {
        // The inner block ends the life of the file object before the finished picture is opened
        // for reading.
        AnimationFile file(name, AnimationKind::Png, 250);
        QString error;
        // Without a rectangle the frame is written whole, which the first control chunk confirms
        // with 6 x 4 at (0, 0).
        ASSERT_TRUE(file.AddFrame(first, &error)) << error.toStdString();
        ASSERT_TRUE(file.AddFrame(second, &error, ChangedRectangle(first, second)));
        // Nothing changed here, so the rectangle is empty. A frame of no size is not allowed in an
        // animated PNG, so one pixel at (0, 0) is expected in its place.
        ASSERT_TRUE(file.AddFrame(second, &error, ChangedRectangle(second, second)));
        EXPECT_FALSE(QFile::exists(name)); // nothing shows before it is complete
        ASSERT_TRUE(file.Commit(&error)) << error.toStdString();
    }
    QFile in(name);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const auto chunks = Chunks(in.readAll());
    std::vector<std::string> types;
    for (const auto& [type, data] : chunks)
        types.push_back(type);
    // The control chunk in front of IDAT makes the still picture the first frame. Later frames
    // carry their data in fdAT.
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "acTL", "pHYs", "fcTL", "IDAT", "fcTL",
                                               "fdAT", "fcTL", "fdAT", "IEND"}));
    EXPECT_EQ(BigEndian(chunks[1].second, 0), 3u); // frames, put in place at the end
    EXPECT_EQ(BigEndian(chunks[1].second, 4), 0u); // played for ever
    // Control and data chunks share one count, but IDAT has no number. The control chunks
    // therefore hold 0, 1 and 3, and the fdAT chunks 2 and 4. The second frame covers columns 2 to
    // 4 and rows 1 to 2, so 3 x 2 at (2, 1).
    const struct {
        std::size_t chunk;
        std::uint32_t sequence, width, height, x, y;
    } frames[] = {{3, 0, 6, 4, 0, 0}, {5, 1, 3, 2, 2, 1}, {7, 3, 1, 1, 0, 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.chunk);
        const QByteArray& control = chunks[f.chunk].second;
        EXPECT_EQ(BigEndian(control, 0), f.sequence);
        EXPECT_EQ(BigEndian(control, 4), f.width);
        EXPECT_EQ(BigEndian(control, 8), f.height);
        EXPECT_EQ(BigEndian(control, 12), f.x);
        EXPECT_EQ(BigEndian(control, 16), f.y);
        // The length is given because the bytes contain zeros, at which a plain C string would
        // end.
        EXPECT_EQ(control.mid(20, 6), QByteArray("\x00\xFA\x03\xE8\x00\x00", 6)); // 250/1000 s
    }
    EXPECT_EQ(BigEndian(chunks[6].second, 0), 2u); // data chunks carry the sequence too
    EXPECT_EQ(BigEndian(chunks[8].second, 0), 4u);
}

// Each frame's data is the very zlib stream of the still picture of its
// rectangle, whatever the frames before it: a small frame is deflated at
// another level than a large one, and on the same streams.
TEST(AnimationFile, EachFramesDataIsTheStillPicturesOfItsRectangle)
{
    const auto pattern = [](int seed) {
        QImage image(300, 240, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y,
                               (x * y + seed) % 7 == 0
                                   ? qRgb((x * 13 + seed) & 255, y & 255, 9)
                                   : qRgb(x / 5 * 9 & 255, (y / 3 + seed) & 255, 200));
        return image;
    };
    const QImage large = pattern(0);
    QImage spotted = large.copy();
    // The pattern's blue is 9 or 200 and never 0, so each pixel of this block changes and the
    // rectangle is exactly 30 x 10.
    for (int y = 100; y < 110; ++y)
        for (int x = 40; x < 70; ++x)
            spotted.setPixel(x, y, qRgb(x, y, 0));
    // The rectangles are whole, small, whole and whole, so the writer has to go down to a small
    // frame and back up again. The asserts on the second and third rectangle keep the test from
    // passing without that change of size.
    const std::vector<QImage> pictures = {large, spotted, pattern(5), spotted};
    QTemporaryDir folder;
    const QString name = folder.filePath("a.png");
    std::vector<QRect> rectangles;
    {
        AnimationFile file(name, AnimationKind::Png, 100);
        QString error;
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            rectangles.push_back(k == 0 ? pictures[k].rect()
                                        : ChangedRectangle(pictures[k - 1], pictures[k]));
            ASSERT_TRUE(file.AddFrame(pictures[k], &error, rectangles.back()))
                << error.toStdString();
        }
        ASSERT_TRUE(file.Commit(&error)) << error.toStdString();
    }
    ASSERT_EQ(rectangles[1], QRect(40, 100, 30, 10));
    ASSERT_EQ(rectangles[2], large.rect());
    QFile in(name);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    std::vector<QByteArray> streams; // each frame's, without the sequence numbers
    // A frame's data may be split over several chunks, so the pieces are joined. The first 4 bytes
    // of fdAT are its sequence number and not part of the zlib stream.
    for (const auto& [type, data] : Chunks(in.readAll())) {
        if (type == "fcTL")
            streams.emplace_back();
        else if (type == "IDAT" && !streams.empty())
            streams.back() += data;
        else if (type == "fdAT" && !streams.empty())
            streams.back() += data.mid(4);
    }
    ASSERT_EQ(streams.size(), pictures.size());
    for (std::size_t k = 0; k < pictures.size(); ++k) {
        SCOPED_TRACE(k);
        const QString still = folder.filePath(QStringLiteral("still%1.png").arg(k));
        QString error;
        ASSERT_TRUE(SaveBitmapCopy(pictures[k].copy(rectangles[k]), still, &error))
            << error.toStdString();
        QFile stillFile(still);
        ASSERT_TRUE(stillFile.open(QIODevice::ReadOnly));
        QByteArray expected;
        for (const auto& [type, data] : Chunks(stillFile.readAll()))
            if (type == "IDAT")
                expected += data;
        // Comparing inside EXPECT_TRUE keeps a failure from printing both streams in full.
        EXPECT_TRUE(streams[k] == expected);
    }
}

TEST(AnimationFile, LeavesNothingWhenNotCommittedOrFramesDiffer)
{
    QTemporaryDir folder;
    const QString name = folder.filePath("a.png");
    {
        AnimationFile file(name, AnimationKind::Png, 200);
        QString error;
        ASSERT_TRUE(file.AddFrame(Filled(6, 4, qRgb(0, 0, 0)), &error));
        EXPECT_FALSE(file.AddFrame(Filled(6, 5, qRgb(0, 0, 0)), &error));
        EXPECT_TRUE(error.contains("Frame 2 is 6 x 5 pixels, the first 6 x 4"))
            << error.toStdString();
        // A refused frame spoils the whole animation: Commit fails as well, although the first
        // frame was accepted.
        EXPECT_FALSE(file.Commit(&error));
    }
    {
        AnimationFile file(name, AnimationKind::Png, 200);
        QString error;
        ASSERT_TRUE(file.AddFrame(Filled(6, 4, qRgb(0, 0, 0)), &error));
    }
    // Both files above have gone out of scope, one after a refused frame and one never committed.
    // Hidden entries are listed too, so a leftover temporary file would also show.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    AnimationFile none(name, AnimationKind::Png, 200);
    QString error;
    EXPECT_FALSE(none.Commit(&error));
    EXPECT_EQ(error.contains("at least one frame"), true) << error.toStdString();
}

// Only the last ending counts, in any letter case, and it needs its point: "a.mp4.bmp" and "png"
// have no kind.
TEST(AnimationFile, KindByTheNamesEnding)
{
    EXPECT_EQ(AnimationKindOfName("a.png"), AnimationKind::Png);
    EXPECT_EQ(AnimationKindOfName("dir/A.PNG"), AnimationKind::Png);
    EXPECT_EQ(AnimationKindOfName("a.Mp4"), AnimationKind::Mp4);
    EXPECT_EQ(AnimationKindOfName("a.mp4.bmp"), std::nullopt);
    EXPECT_EQ(AnimationKindOfName("png"), std::nullopt);
}

} // namespace
} // namespace tv
