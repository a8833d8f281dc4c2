#include <cstdint>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "batch/picture_saving.h"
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

} // namespace
} // namespace tv
