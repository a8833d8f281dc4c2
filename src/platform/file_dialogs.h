#pragma once
// File dialogs on QFileDialog. A confirmed dialog makes the chosen file's
// folder current, as the program expects. A name typed without a suffix
// gets the chosen filter's, except in an open dialog where the name exists
// as typed; replacing an existing file asks first.

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QWidget;

namespace tv {

struct FileFilter {
    QString Text;     // Qt form, e.g. "Text files (*.txt *.TXT)"
    QString Suffix;   // without the point; given to a name typed without one
};

struct FileDialogRequest {
    QString Title;
    QString InitialFolder;
    std::vector<FileFilter> Filters;   // the first one is chosen at first
    QString DefaultSuffix;             // the first filter's suffix, without the point
    bool Save = false;
};

// The chosen path, or nullopt when cancelled.
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

// An open dialog where several existing files are chosen at once: their
// paths, or nullopt when cancelled. The first one's folder is made current.
std::optional<QStringList> RunOpenFilesDialog(QWidget* parent, const FileDialogRequest& request);

// `name` with ".suffix" added when its file-name part has no point, as
// Qt's dialogs add their default suffix; a typed suffix wins.
QString NameWithSuffix(const QString& name, const QString& suffix);


// What a user answers a file dialog with: the name as typed and the filter chosen.
struct FileDialogAnswer {
    QString Name;
    int Filter = 0;   // index into the request's Filters
};

// Tests answer file dialogs through these hooks instead of a real dialog; an
// existing file's replacement question goes through the modal hook.
using FileDialogHook = std::function<std::optional<QString>(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);   // answers with the first filter
using FileDialogAnswerHook = std::function<std::optional<FileDialogAnswer>(const FileDialogRequest&)>;
void SetFileDialogAnswerHook(FileDialogAnswerHook hook);
using FilesDialogHook = std::function<std::optional<QStringList>(const FileDialogRequest&)>;
void SetFilesDialogHook(FilesDialogHook hook);

} // namespace tv
