// The View menu: zooming the picture on show (never the saved picture) and
// Reload; the watch on the shown file and the notice that offers Reload
// when it changes on disk.

#include <sys/stat.h>

#include <QAction>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>

#include "main_window/picture_view.h"
#include "main_window/tform1.h"
#include "map/data_file.h"
#include "platform/file_names.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace tv {

namespace {
// Returns every binding the platform has for the key, in its order, or the one fallback when it
// has none, so an item is not left without a shortcut.
QList<QKeySequence> KeysOr(QKeySequence::StandardKey key, QKeySequence fallback)
{
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    if (keys.isEmpty())
        keys << fallback;
    return keys;
}
} // namespace

// Also builds the notice, hidden at first. ShowNotice needs this to have run; HideNotice and
// PlaceNotice test the pointer first.
void TForm1::BuildViewMenu()
{
    View1 = MainMenu1->addMenu(QStringLiteral("&View"));
    View1->setObjectName(QStringLiteral("View1"));
    const auto item = [this](const QString& caption, const char* name, QList<QKeySequence> keys,
                             auto handler) {
        QAction* action = MakeAction(View1, caption, QString::fromLatin1(name));
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // Ctrl+= too: on many keyboards the plus sign needs Shift.
    QList<QKeySequence> in = KeysOr(QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Plus));
    // Some platforms bind this key to zooming in already, so it is added when absent.
    if (!in.contains(QKeySequence(Qt::CTRL | Qt::Key_Equal)))
        in << QKeySequence(Qt::CTRL | Qt::Key_Equal);
    ZoomIn1 = item(QStringLiteral("Zoom &In"), "ZoomIn1", in, &TForm1::ZoomIn1Click);
    ZoomOut1 = item(QStringLiteral("Zoom &Out"), "ZoomOut1",
                    KeysOr(QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)),
                    &TForm1::ZoomOut1Click);
    ZoomFit1 = item(QStringLiteral("&Fit"), "ZoomFit1", {QKeySequence(Qt::CTRL | Qt::Key_F)},
                    &TForm1::ZoomFit1Click);
    ZoomActual1 = item(QStringLiteral("&100%"), "ZoomActual1", {QKeySequence(Qt::CTRL | Qt::Key_0)},
                       &TForm1::ZoomActual1Click);
    View1->addSeparator()->setObjectName(QStringLiteral("N3"));
    Reload1 = item(QStringLiteral("&Reload"), "Reload1", {QKeySequence(Qt::Key_F5)},
                   &TForm1::Reload1Click);

    // The notice over the top of the picture: what changed, and Reload.
    Notice = new QFrame(this);
    Notice->setObjectName(QStringLiteral("FileNotice"));
    // The notice lies over the picture, which would show through a child widget that does not fill
    // its background.
    Notice->setAutoFillBackground(true);
    QPalette palette = Notice->palette();
    palette.setColor(QPalette::Window, QColor(255, 244, 200));
    palette.setColor(QPalette::WindowText, Qt::black);
    Notice->setPalette(palette);
    static_cast<QFrame*>(Notice)->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(Notice);
    row->setContentsMargins(6, 2, 2, 2);
    NoticeText = new QLabel(Notice);
    NoticeText->setObjectName(QStringLiteral("FileNoticeText"));
    NoticeText->setWordWrap(true);
    // The text carries file names and reader messages; as plain text, a name with angle brackets
    // is shown as it is, not taken for markup.
    NoticeText->setTextFormat(Qt::PlainText);
    row->addWidget(NoticeText, 1);
    auto* reload = new QPushButton(QStringLiteral("Reload"), Notice);
    // ShowNotice finds the button by this name, so the two strings must stay equal.
    reload->setObjectName(QStringLiteral("FileNoticeReload"));
    connect(reload, &QPushButton::clicked, this, &TForm1::Reload1Click);
    row->addWidget(reload);
    auto* close = new QToolButton(Notice);
    close->setObjectName(QStringLiteral("FileNoticeClose"));
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    connect(close, &QToolButton::clicked, this, &TForm1::HideNotice);
    row->addWidget(close);
    Notice->hide();
}

void TForm1::ZoomIn1Click()
{
    View->ZoomStep(+1);
}

void TForm1::ZoomOut1Click()
{
    View->ZoomStep(-1);
}

void TForm1::ZoomFit1Click()
{
    View->ZoomToFit();
}

void TForm1::ZoomActual1Click()
{
    View->ZoomTo(1.0);
}

void TForm1::Reload1Click()
{
    if (!state_.MapLoaded || state_.MapFileName.isEmpty() || ReadingFile)
        return;
    std::optional<DataFileRead> read = ReadInBackground();
    // Cancelled: the picture read before stays, as it is.
    if (!read)
        return;
    DataFileRead& data = *read;
    MapReadResult& result = data.read;
    if (result.status != MapReadStatus::Ok) {
        // The picture read before stays on show until the user acts.
        QString why =
            result.status == MapReadStatus::Malformed && !result.error.empty()
                ? QString::fromStdString(result.error)
                : QStringLiteral("Cannot open \"%1\".").arg(ShownFileName(state_.MapFileName));
        if (!why.endsWith(QLatin1Char('.')))
            why += QLatin1Char('.');
        ShowNotice(why + QStringLiteral(" The picture shown is the one read before."), true);
        WatchShownFile();
        return;
    }
    // Every choice stays: the item, the percentages, the scales, the view.
    FreeMapData();
    TakeModel(std::move(result.model));
    HideNotice();
    ShownJob.reset(); // the overlays' files are read again too
    if (!data.note.empty())
        TellLeftOut(TextOfBytes(data.note));
    WatchShownFile();
    ComposePicture();
}

namespace {
// Size, time and file number: a file replaced by a rename has a new number.
template <typename Stamp>
Stamp StampOf(const QString& name)
{
    Stamp stamp;
    struct stat info {};
    // When stat fails the stamp keeps its default values; ShownFileChanged takes a negative size
    // as a missing file.
    if (::stat(FileNameString(name).c_str(), &info) != 0)
        return stamp;
    stamp.Size = info.st_size;
    // In milliseconds: 5 s and 250,000,000 ns give 5000 + 250 = 5250.
    stamp.Modified = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    stamp.Inode = info.st_ino;
    return stamp;
}
} // namespace

// Starts the watch afresh: the old paths go first, then the present file and its folder are added.
// Without a map, or in a batch run, nothing stays watched.
void TForm1::WatchShownFile()
{
    if (!FileWatch->files().isEmpty())
        FileWatch->removePaths(FileWatch->files());
    if (!FileWatch->directories().isEmpty())
        FileWatch->removePaths(FileWatch->directories());
    if (state_.BatchMode || !state_.MapLoaded || state_.MapFileName.isEmpty())
        return;
    ShownStamp = StampOf<FileStamp>(state_.MapFileName);
    // The folder too: a file replaced by a rename is no longer the one
    // watched, and the folder tells when the new one arrives.
    FileWatch->addPath(state_.MapFileName);
    FileWatch->addPath(QFileInfo(state_.MapFileName).absolutePath());
}

// Tells a change of the shown file from other activity in its folder by comparing a new stamp with
// the stored one. A file seen gone and later seen back gives two notices: no longer on disk, then
// changed.
void TForm1::ShownFileChanged()
{
    if (!state_.MapLoaded || state_.MapFileName.isEmpty())
        return;
    const QString& file = state_.MapFileName;
    // Qt drops a file from the watch once it is removed or renamed, so one that has come back is
    // added again.
    if (!FileWatch->files().contains(file) && QFileInfo::exists(file))
        FileWatch->addPath(file);
    const FileStamp now = StampOf<FileStamp>(file);
    if (now == ShownStamp)
        return; // another file of the folder changed
    // Further signals about this same state now stop at the comparison above.
    ShownStamp = now;
    const QString name = ShownFileName(FileNamePart(file));
    if (now.Size < 0)
        ShowNotice(
            QStringLiteral("%1 is no longer on disk; the picture shown is the one read before.")
                .arg(name),
            true);
    else
        ShowNotice(QStringLiteral("%1 has changed on disk.").arg(name), true);
}

void TForm1::ShowNotice(const QString& text, bool offerReload)
{
    NoticeText->setText(text);
    if (auto* reload = Notice->findChild<QPushButton*>(QStringLiteral("FileNoticeReload")))
        reload->setVisible(offerReload);
    // Shown before it is placed, since PlaceNotice returns at once for a hidden notice.
    Notice->show();
    Notice->raise();
    PlaceNotice();
}

void TForm1::HideNotice()
{
    if (Notice)
        Notice->hide();
}

void TForm1::PlaceNotice()
{
    if (!Notice || Notice->isHidden())
        return;
    const QRect area = View->geometry();
    // A negative height means the layout has none for this width, and the size hint serves
    // instead. The result is cut to the view: a notice wanting 34 pixels over a view 20 high gets
    // 20.
    const int height = Notice->heightForWidth(area.width());
    Notice->setGeometry(area.left(), area.top(), area.width(),
                        std::min(height > 0 ? height : Notice->sizeHint().height(), area.height()));
}

} // namespace tv
