#include "platform/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "platform/modal.h"

namespace tv {

namespace {
FileDialogHook& Hook()
{
    static FileDialogHook hook;
    return hook;
}
} // namespace

void SetFileDialogHook(FileDialogHook hook)
{
    Hook() = std::move(hook);
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    std::optional<QString> chosen;
    if (Hook()) {
        chosen = Hook()(request);
    } else if (!IsOffscreen()) {   // offscreen, nobody could choose: cancelled
        QFileDialog dialog(parent, request.Title, request.InitialFolder, request.Filter);
        dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(request.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(request.DefaultSuffix);
        // Replacing an existing picture is what Save is for; it does not ask.
        if (request.Save)
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    // The program expects a confirmed dialog to leave the file's folder current.
    QDir::setCurrent(QFileInfo(*chosen).absolutePath());
    return chosen;
}

} // namespace tv
