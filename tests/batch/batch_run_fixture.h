/*
 * Gives each end-to-end test a folder of its own, fills it with data files, starts the program
 * there and hands back its exit status and error text. Helpers come in two kinds: those taking
 * QString, for ordinary names, and those taking QByteArray, for names and arguments that need not
 * be valid UTF-8. An ASSERT that fails inside a writing helper leaves just that helper, so the
 * test body goes on with the failure recorded.
 */
#pragma once
// The end-to-end runs' fixture: a temporary folder to run the built program
// in, removed whole afterwards whatever bytes its names hold, with helpers
// to write data files and the keywords of a run.

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "map/color_scales.h"
#include "platform/bitmap_canvas.h"
#include "support/example_data.h"
#include "support/program_run.h"

namespace tv::testing {

struct RunResult {
    int status = -1;
    QString errors;
};

class BatchRun : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test works with a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    void TearDown() override
    {
        // The contents go before QTemporaryDir, as a member of the fixture, removes the folder in
        // its own destructor. If the folder cannot be opened, the clean-up is left to that
        // destructor alone.
        const int fd = ::open(Bytes().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            RemoveContents(fd);
            ::close(fd);
        }
    }

    QString Path(const QString& name) const { return folder.filePath(name); }
    QByteArray Bytes(const QByteArray& name = {}) const
    {
        // Without a name this is the folder itself, with no trailing slash.
        return QFile::encodeName(folder.path()) + (name.isEmpty() ? QByteArray() : '/' + name);
    }
    void WriteBytes(const QByteArray& path, const QByteArray& content) const
    {
        std::FILE* file = std::fopen(path.constData(), "wb");
        ASSERT_NE(file, nullptr) << path.toStdString();
        std::fwrite(content.constData(), 1, static_cast<std::size_t>(content.size()), file);
        std::fclose(file);
    }
    static QByteArray ExampleText() { return ExampleMapData(); }
    static QList<QByteArray> KeywordBytes(const QByteArray& load, const QByteArray& save,
                                          const QList<QByteArray>& more = {})
    {
        QList<QByteArray> arguments{"LOAD=" + load, "MAP=depth,90%", "SAVE=" + save, "COLOR=Heat",
                                    "INVERT=NO",    "PIXEL=2",       "RANGE=0,100",  "FACT=1",
                                    "UNIT=cm"};
        return arguments + more;
    }

    void Write(const QString& name, const QByteArray& content) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A grid of `columns` x 1 cells whose single value is `value` everywhere.
    void WriteGrid(const QString& name, double value, int columns = 2) const
    {
        // Two columns and value 5 give the header "2 1 2 1", the lines "1 Depth", "0" and "100",
        // then the cells "1 1 5" and "2 1 5". QByteArray::number keeps six significant digits, so
        // a longer value is rounded in the file.
        QByteArray text = QByteArray::number(columns) + " 1 " + QByteArray::number(columns)
                        + " 1\n1 Depth\n0\n100\n";
        for (int c = 1; c <= columns; ++c)
            text += QByteArray::number(c) + " 1 " + QByteArray::number(value) + "\n";
        Write(name, text);
    }

    void WriteExample(const QString& name = QStringLiteral("small.txt")) const
    {
        Write(name, ExampleText());
    }

    RunResult Run(const QStringList& arguments) const
    {
        QList<QByteArray> bytes;
        for (const QString& argument : arguments)
            bytes << argument.toUtf8();
        const ChildRun run = RunProgram(Bytes(), bytes);
        return {run.status, QString::fromLocal8Bit(run.err)};
    }

    static QStringList Keywords(const QString& load, const QString& save,
                                const QStringList& more = {})
    {
        // The 90% and the range 0,100 are the values ExpectedCellColour assumes by default; change
        // them together.
        QStringList arguments{"LOAD=" + load, "MAP=depth,90%", "SAVE=" + save, "COLOR=Heat",
                              "INVERT=NO", "PIXEL=2", "RANGE=0,100", "FACT=1", "UNIT=cm"};
        return arguments + more;
    }

    QTemporaryDir folder;
};

// The colour a cell of value a gets with the fixed range 0..100 and e percent.
inline QRgb ExpectedCellColour(float a, int scale, bool inverted, long double e = 90)
{
    // For a = 25 and e = 90, v is 0.25 and f is 0.225 + 0.05 = 0.275; inverted, v is 0.75 and f is
    // 0.725. Rounding to float happens at v and again at f, and moving either step could shift a
    // colour at a boundary.
    float v = static_cast<float>((static_cast<long double>(a) - 0.0L) / (100.0L - 0.0L));
    if (inverted)
        v = 1.0f - v;
    const float f = static_cast<float>(e * v / 100.0L + (1.0L - e / 100.0L) / 2.0L);
    return RgbOfColorValue(ColorOfFraction(scale, f));
}

} // namespace tv::testing
