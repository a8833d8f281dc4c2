#pragma once
// A main window started in a fresh temporary folder, as a user would start
// the program there, with helpers to read and write its settings file.

#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/example_data.h"
#include "main_window/tform1.h"
#include "platform/file_dialogs.h"
#include "platform/modal.h"

namespace tv::testing {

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

    TForm1& Start(const QStringList& arguments = {})
    {
        form = std::make_unique<TForm1>(
            StartupEnvironment{QStringLiteral("/usr/local/bin/tessaview"), arguments});
        started = form->FormCreate();
        return *form;
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<TForm1> form;
    bool started = false;
};

} // namespace tv::testing
