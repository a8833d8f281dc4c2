#include "platform/file_dialogs.h"

#include <memory>

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

#include <sys/stat.h>

#include "platform/file_names.h"
#include "platform/file_paths.h"
#include "platform/modal.h"

namespace tv {

namespace {
FileDialogAnswerHook& Hook()
{
    static FileDialogAnswerHook hook;
    return hook;
}

QString SuffixOf(const FileDialogRequest& request, int filter)
{
    if (filter >= 0 && std::size_t(filter) < request.Filters.size())
        return request.Filters[std::size_t(filter)].Suffix;
    return request.DefaultSuffix;
}

// By the name's bytes, which need not be UTF-8.
bool Exists(const QString& fileName)
{
    struct stat status {};
    return ::stat(FileNameBytes(fileName).constData(), &status) == 0;
}

// Qt's own words for it, as its dialogs ask; No is the default.
bool ConfirmReplace(QWidget* parent, const QString& title, const QString& fileName)
{
    QMessageBox box(QMessageBox::Warning, title,
                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                        .arg(QFileInfo(fileName).fileName()),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(QMessageBox::No);
    return RunModal(box) == QMessageBox::Yes;
}

// What an open dialog opens: the name as typed when it exists, else the
// name with the filter's suffix added.
QString NameToOpen(const QString& typed, const QString& suffix)
{
    return Exists(typed) ? typed : NameWithSuffix(typed, suffix);
}

// Qt's open dialog would add its default suffix to every typed name without
// a point, so that an existing "GRID" could not be opened. It gets none; the
// suffix is added here, only where the name as typed does not exist.
class OpenFileDialog : public QFileDialog {
public:
    OpenFileDialog(QWidget* parent, const QString& title, const QString& folder)
        : QFileDialog(parent, title, folder)
    {
    }
    QString Suffix;

protected:
    void accept() override
    {
        const QStringList typed = selectedFiles();
        if (typed.size() == 1 && !Exists(typed.front())) {
            const QString suffixed = NameWithSuffix(typed.front(), Suffix);
            if (suffixed != typed.front() && Exists(suffixed))
                selectFile(suffixed);
        }
        QFileDialog::accept();
    }
};

// One real dialog for the whole question, so that after declining to
// replace a file it opens again as the user left it.
class Asker {
public:
    Asker(QWidget* parent, const FileDialogRequest& request) : parent_(parent), request_(request) {}

    bool Hooked() const { return static_cast<bool>(Hook()); }

    std::optional<FileDialogAnswer> Ask()
    {
        if (Hook())
            return Hook()(request_);
        if (IsOffscreen())   // nobody could choose: cancelled
            return std::nullopt;
        if (!dialog_)
            Make();
        if (RunModal(*dialog_) != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
            return std::nullopt;
        return FileDialogAnswer{dialog_->selectedFiles().constFirst(),
                                int(filterTexts_.indexOf(dialog_->selectedNameFilter()))};
    }

private:
    void Make()
    {
        for (const FileFilter& filter : request_.Filters)
            filterTexts_ << filter.Text;
        if (request_.Save) {
            dialog_ = std::make_unique<QFileDialog>(parent_, request_.Title, request_.InitialFolder);
        } else {
            auto open = std::make_unique<OpenFileDialog>(parent_, request_.Title, request_.InitialFolder);
            opener_ = open.get();
            opener_->Suffix = request_.DefaultSuffix;
            dialog_ = std::move(open);
        }
        dialog_->setNameFilters(filterTexts_);
        dialog_->setAcceptMode(request_.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog_->setFileMode(request_.Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (request_.Save)
            dialog_->setDefaultSuffix(request_.DefaultSuffix);
        // The question comes after the dialog, where tests can answer it too.
        dialog_->setOption(QFileDialog::DontConfirmOverwrite);
        QFileDialog* dialog = dialog_.get();
        QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [this, dialog](const QString& text) {
            const QString suffix = SuffixOf(request_, int(filterTexts_.indexOf(text)));
            if (opener_)
                opener_->Suffix = suffix;
            else
                dialog->setDefaultSuffix(suffix);
        });
    }

    QWidget* parent_;
    const FileDialogRequest& request_;
    QStringList filterTexts_;
    std::unique_ptr<QFileDialog> dialog_;
    OpenFileDialog* opener_ = nullptr;
};

FilesDialogHook& FilesHook()
{
    static FilesDialogHook hook;
    return hook;
}

} // namespace

void SetFilesDialogHook(FilesDialogHook hook)
{
    FilesHook() = std::move(hook);
}

std::optional<QStringList> RunOpenFilesDialog(QWidget* parent, const FileDialogRequest& request)
{
    std::optional<QStringList> chosen;
    if (FilesHook()) {
        chosen = FilesHook()(request);
    } else if (!IsOffscreen()) {
        QFileDialog dialog(parent, request.Title, request.InitialFolder);
        QStringList filters;
        for (const FileFilter& filter : request.Filters)
            filters << filter.Text;
        dialog.setNameFilters(filters);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        if (RunModal(dialog) == QDialog::Accepted)
            chosen = dialog.selectedFiles();
    }
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    EnterFolderOf(chosen->constFirst());
    return chosen;
}

void SetFileDialogHook(FileDialogHook hook)
{
    if (!hook) {
        Hook() = {};
        return;
    }
    Hook() = [hook = std::move(hook)](const FileDialogRequest& request) -> std::optional<FileDialogAnswer> {
        const std::optional<QString> name = hook(request);
        if (!name)
            return std::nullopt;
        return FileDialogAnswer{*name, 0};
    };
}

void SetFileDialogAnswerHook(FileDialogAnswerHook hook)
{
    Hook() = std::move(hook);
}

QString NameWithSuffix(const QString& name, const QString& suffix)
{
    if (name.isEmpty() || suffix.isEmpty() || name.endsWith(QLatin1Char('/')))
        return name;
    const QString fileName = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    return fileName.contains(QLatin1Char('.')) ? name : name + QLatin1Char('.') + suffix;
}

std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request)
{
    Asker asker(parent, request);
    QString declined;
    for (;;) {
        const std::optional<FileDialogAnswer> answer = asker.Ask();
        if (!answer || answer->Name.isEmpty())
            return std::nullopt;
        const QString suffix = SuffixOf(request, answer->Filter);
        const QString chosen = request.Save ? NameWithSuffix(answer->Name, suffix)
                                            : NameToOpen(answer->Name, suffix);
        // A hook that answers again what was just declined counts as cancelled.
        if (asker.Hooked() && chosen == declined)
            return std::nullopt;
        if (!request.Save || !Exists(chosen) || ConfirmReplace(parent, request.Title, chosen)) {
            // The program expects a confirmed dialog to leave the file's folder current.
            EnterFolderOf(chosen);
            return chosen;
        }
        // Declined: the dialog comes back for another choice.
        declined = chosen;
    }
}

} // namespace tv
