#pragma once
// File dialogs on QFileDialog. A confirmed dialog makes the chosen file's
// folder current, as the program expects.

#include <functional>
#include <optional>

#include <QString>

class QWidget;

namespace tv {

struct FileDialogRequest {
    QString Title;
    QString InitialFolder;
    QString Filter;            // Qt form, e.g. "Text files (*.txt *.TXT)"
    QString DefaultSuffix;     // without the point
    bool Save = false;
};

// The chosen path, or nullopt when cancelled.
std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request);

// Tests answer file dialogs through this hook instead of a real dialog.
using FileDialogHook = std::function<std::optional<QString>(const FileDialogRequest&)>;
void SetFileDialogHook(FileDialogHook hook);

} // namespace tv
