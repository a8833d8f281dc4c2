#pragma once
// A main window started in a fresh temporary folder, as a user would start
// the program there, with helpers to read and write its settings file.

#include <algorithm>
#include <memory>

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "platform/file_dialogs.h"
#include "platform/modal.h"
#include "support/example_data.h"

namespace tv::testing {

// Three days of one variable on a 2 x 2 grid; item n shows value position n.
inline const QByteArray kDays = "4 3 2 2\n"
                                "1 tas time=2004-03-01\n"
                                "2 tas time=2004-03-02\n"
                                "3 tas time=2004-03-03\n"
                                "0 0 0\n"
                                "10 10 10\n"
                                "1 1 1 2 3\n"
                                "2 1 4 5 6\n"
                                "1 2 7 8 9\n"
                                "2 2 -1 0.5 12\n";

inline PictureView& ViewPart(const TForm1& f)
{
    return *qobject_cast<PictureView*>(f.centralWidget());
}

// The picture on show whole at 100%, in a picture area of its own height
// and width (wider only where the menu titles need it), without scroll bars.
inline void ExpectShownWhole(TForm1& f)
{
    // Only a window on show has its parts laid out.
    if (!f.isVisible()) {
        f.show();
        QCoreApplication::processEvents();
    }
    const PictureView& view = ViewPart(f);
    const int leastWidth = MenuTitlesWidth(*f.findChild<QMenuBar*>(QStringLiteral("MainMenu1")));
    EXPECT_EQ(view.Zoom(), 1.0) << view.width() << "x" << view.height() << " in " << f.width()
                                << "x" << f.height() << " hint " << f.sizeHint().width() << "x"
                                << f.sizeHint().height();
    EXPECT_EQ(view.Scroll(), QPoint(0, 0));
    EXPECT_EQ(view.viewport()->height(), f.Picture().height());
    EXPECT_EQ(view.viewport()->width(), std::max(f.Picture().width(), leastWidth));
    EXPECT_EQ(view.PixelAt(QPointF(0.5, 0.5)), QPoint(0, 0));
    EXPECT_EQ(view.PixelAt(QPointF(f.Picture().width() - 0.5, f.Picture().height() - 0.5)),
              QPoint(f.Picture().width() - 1, f.Picture().height() - 1));
}

// The form's parts, found as a user's tools find them: by their object names.
template <typename T = QAction>
T* Part(const TForm1& f, const char* name)
{
    T* part = f.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(part, nullptr) << name;
    return part;
}
inline QMenu* Menu(const TForm1& f, const char* name)
{
    return Part<QMenu>(f, name);
}

// The Map menu's items, one a map item, without the steps that follow them.
inline QList<QAction*> MapItems(const TForm1& f)
{
    QList<QAction*> items;
    for (QAction* item : Menu(f, "Map1")->actions())
        if (item->objectName().startsWith(QStringLiteral("MPN")))
            items << item;
    return items;
}

class FormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override
    {
        form.reset();
        SetModalHook({});
        SetFileDialogHook({});
        SetFilesDialogHook({});
        QDir::setCurrent(previous);
    }

    QString Path(const QString& name) const { return folder.filePath(name); }
    QString SettingsPath() const { return Path(QStringLiteral("tessaview.INI")); }

    void WriteFile(const QString& name, const QByteArray& content) const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray ReadFile(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray Settings() const { return ReadFile(QStringLiteral("tessaview.INI")); }
    void WriteSettings(const QByteArray& content) const
    {
        WriteFile(QStringLiteral("tessaview.INI"), content);
    }

    // The small example of tests/data: 3 x 2 cells, Depth (value 2) and
    // Temperature (value 1).
    QString WriteExample(const QString& name = QStringLiteral("small.txt")) const
    {
        WriteFile(name, ExampleMapData());
        return Path(name);
    }

    // The window made, not yet started.
    TForm1& Make(const QStringList& arguments = {})
    {
        form = std::make_unique<TForm1>(
            StartupEnvironment{QStringLiteral("/usr/local/bin/tessaview"), arguments});
        return *form;
    }
    TForm1& Start(const QStringList& arguments = {})
    {
        Make(arguments);
        started = form->FormCreate();
        return *form;
    }

    // Answers every number dialog by typing `text` and pressing OK.
    static void AnswerWith(const char* text)
    {
        SetModalHook([text](QDialog& dialog) {
            QLineEdit* edit = dialog.findChild<QLineEdit*>();
            EXPECT_NE(edit, nullptr) << dialog.windowTitle().toStdString();
            if (!edit)
                return 0;
            edit->selectAll();
            QTest::keyClicks(edit, QString::fromLatin1(text));
            QTest::keyClick(edit, Qt::Key_Return);
            return dialog.result();
        });
    }

    // A resize of the window as the window system reports one.
    static void Resized(TForm1& f)
    {
        QResizeEvent event(f.size(), f.size());
        QCoreApplication::sendEvent(&f, &event);
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<TForm1> form;
    bool started = false;
};

} // namespace tv::testing
