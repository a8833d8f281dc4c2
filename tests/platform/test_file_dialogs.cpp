// File dialogs as the program sees them: the suffix a chosen filter gives,
// the folder a confirmed choice makes current, and the question before an
// existing file is replaced, answered through the hooks.

#include "platform/file_dialogs.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/modal.h"

namespace tv {
namespace {

TEST(NameWithSuffix, OnlyANameWithoutAPointGetsTheFiltersSuffix)
{
    const struct {
        const char* name;
        const char* suffix;
        const char* out;
    } cases[] = {
        {"pic", "png", "pic.png"},
        {"/data/pic", "bmp", "/data/pic.bmp"},
        {"pic.bmp", "png", "pic.bmp"},        // a typed suffix wins
        {"pic.PNG", "bmp", "pic.PNG"},
        {"pic.v2", "png", "pic.v2"},
        {"/data.d/pic", "png", "/data.d/pic.png"},   // a point in a folder is no suffix
        {"pic", "", "pic"},                  // All files: no suffix of its own
        {"", "png", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NameWithSuffix(QString::fromUtf8(c.name), QString::fromUtf8(c.suffix)),
                  QString::fromUtf8(c.out));
    }
}

class FileDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        request.Title = QStringLiteral("Save map as");
        request.Filters = {{QStringLiteral("Bitmaps (*.bmp)"), QStringLiteral("bmp")},
                           {QStringLiteral("PNG images (*.png)"), QStringLiteral("png")}};
        request.DefaultSuffix = QStringLiteral("bmp");
        request.Save = true;
    }
    void TearDown() override
    {
        SetFileDialogAnswerHook({});
        SetModalHook({});
        QDir::setCurrent(previous);
    }

    // Answers the file dialog with `answers` in turn, then cancels.
    void Answer(std::vector<FileDialogAnswer> answers)
    {
        SetFileDialogAnswerHook([this, answers](const FileDialogRequest&) -> std::optional<FileDialogAnswer> {
            if (asked >= int(answers.size()))
                return std::nullopt;
            return answers[std::size_t(asked++)];
        });
    }
    // Answers the replacement question with `button`, noting its words.
    void Reply(QMessageBox::StandardButton button)
    {
        SetModalHook([this, button](QDialog& dialog) {
            auto* box = qobject_cast<QMessageBox*>(&dialog);
            questions << (box ? box->windowTitle() + "|" + box->text() : QStringLiteral("?"));
            if (box)
                defaultNo = static_cast<QAbstractButton*>(box->defaultButton()) == box->button(QMessageBox::No);
            return int(button);
        });
    }

    QTemporaryDir folder;
    QString previous;
    FileDialogRequest request;
    int asked = 0;
    QStringList questions;
    bool defaultNo = false;
};

TEST_F(FileDialogs, TheChosenFilterGivesItsSuffixAndTheFolderBecomesCurrent)
{
    QDir(folder.path()).mkdir("pictures");
    const QString base = folder.filePath("pictures/pic");
    Answer({{base, 1}});
    EXPECT_EQ(RunFileDialog(nullptr, request), base + ".png");
    EXPECT_EQ(QDir::currentPath(), folder.filePath("pictures"));
    asked = 0;
    Answer({{base, 0}});
    EXPECT_EQ(RunFileDialog(nullptr, request), base + ".bmp");
    asked = 0;
    Answer({{base + ".bmp", 1}});
    EXPECT_EQ(RunFileDialog(nullptr, request), base + ".bmp");
    EXPECT_TRUE(questions.isEmpty());   // nothing there to replace
}

// An open dialog opens a typed name that exists as it is; the filter's suffix
// is added only to a name that does not.
TEST_F(FileDialogs, AnOpenDialogOpensATypedNameAsItExists)
{
    request.Title = QStringLiteral("Load Map Data");
    request.Filters = {{QStringLiteral("Text files (*.txt *.TXT)"), QStringLiteral("txt")},
                       {QStringLiteral("All files (*)"), QString()}};
    request.DefaultSuffix = QStringLiteral("txt");
    request.Save = false;
    for (const char* name : {"GRID", "grid.txt", "both", "both.txt", "dotted.v1"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct {
        const char* typed;
        int filter;
        const char* opened;
    } cases[] = {
        {"GRID", 0, "GRID"},
        {"grid", 0, "grid.txt"},
        {"both", 0, "both"},
        {"none", 0, "none.txt"},   // the reader then says it cannot be opened
        {"none", 1, "none"},
        {"dotted.v1", 0, "dotted.v1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        asked = 0;
        Answer({{folder.filePath(QString::fromLatin1(c.typed)), c.filter}});
        EXPECT_EQ(RunFileDialog(nullptr, request), folder.filePath(QString::fromLatin1(c.opened)));
    }
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(FileDialogs, ReplacingAnExistingFileAsksFirst)
{
    const QString existing = folder.filePath("old.bmp");
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // Yes: the file is the choice.
    Reply(QMessageBox::Yes);
    Answer({{folder.filePath("old"), 0}});
    EXPECT_EQ(RunFileDialog(nullptr, request), existing);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], "Save map as|old.bmp already exists.\nDo you want to replace it?");
    EXPECT_TRUE(defaultNo);

    // No: the dialog comes back for another choice.
    questions.clear();
    asked = 0;
    Reply(QMessageBox::No);
    Answer({{existing, 0}, {folder.filePath("new"), 0}});
    EXPECT_EQ(RunFileDialog(nullptr, request), folder.filePath("new.bmp"));
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(asked, 2);

    // No, and nothing else chosen: cancelled; so is the same answer again.
    for (const std::vector<FileDialogAnswer>& answers :
         {std::vector<FileDialogAnswer>{{existing, 0}},
          std::vector<FileDialogAnswer>{{existing, 0}, {existing, 0}, {existing, 0}}}) {
        asked = 0;
        Answer(answers);
        EXPECT_EQ(RunFileDialog(nullptr, request), std::nullopt);
    }

    // Opening never asks.
    questions.clear();
    request.Save = false;
    asked = 0;
    Answer({{existing, 0}});
    EXPECT_EQ(RunFileDialog(nullptr, request), existing);
    EXPECT_TRUE(questions.isEmpty());
}

TEST_F(FileDialogs, WithNobodyToAnswerTheDialogIsCancelled)
{
    SetFileDialogAnswerHook({});
    EXPECT_EQ(RunFileDialog(nullptr, request), std::nullopt);
    // The older hook answers with the first filter.
    SetFileDialogHook([&](const FileDialogRequest&) -> std::optional<QString> { return folder.filePath("a"); });
    EXPECT_EQ(RunFileDialog(nullptr, request), folder.filePath("a.bmp"));
}

} // namespace
} // namespace tv
