/*
 * Shows a fixed-size message box with a picture chosen by kind and a row of up to three buttons,
 * and gives back the result of the button pressed. The constructor builds every picture and button
 * once, hidden; Prepare then shows what one message needs, so it has to run before the box is
 * displayed and may run again for the next message. ShowCustomMessage joins Prepare and the modal
 * run, and the functions after it supply a temporary dialog, with or without a stored position.
 * Mouse, Enter and Escape all end in a button's click, whose handler closes the box.
 */
#include "support/cstm_mssg.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include "platform/console.h"
#include "platform/modal.h"
#include "support/emblem.h"
#include "support/position.h"

namespace tv {

// Read by Prepare at each message and set by PositionedMessage; the value stays in force for later
// boxes, those of QuickNote included.
bool UseSmallIcons = true;

namespace {

constexpr int kClientWidth = 422;
constexpr int kClientHeight = 181;
constexpr int kButtonSide = 24;
constexpr int kMaxText = 255;
constexpr QSize kLargeArea(48, 64);
constexpr QSize kSmallArea(32, 32);

// Designed tops of the large pictures, by kind; the small ones all sit at 31.
constexpr std::array<int, 6> kLargeTops{28, 29, 28, 24, 28, 28};
constexpr int kSmallTop = 31;
// The four standard pictures sit in a slightly larger frame than they fill.
constexpr QSize kStandardFrame(49, 65);

// Takes kinds 0 to 3 only, as the kind is the index into the table; at() throws beyond that. The
// style's own icon stands in when the icon theme lacks the name.
QIcon StandardIcon(MessageKind kind)
{
    struct Source {
        const char* themeName;
        QStyle::StandardPixmap fallback;
    };
    static constexpr std::array<Source, 4> kSources{{
        {"dialog-warning", QStyle::SP_MessageBoxWarning},
        {"dialog-error", QStyle::SP_MessageBoxCritical},
        {"dialog-information", QStyle::SP_MessageBoxInformation},
        {"dialog-question", QStyle::SP_MessageBoxQuestion},
    }};
    const Source& source = kSources.at(kind);
    return QIcon::fromTheme(QLatin1String(source.themeName),
                            QApplication::style()->standardIcon(source.fallback));
}

// A null icon means that the theme has neither name; Picture then draws the gear itself.
QIcon GearIcon()
{
    for (const char* name : {"preferences-system", "emblem-system"}) {
        if (QIcon::hasThemeIcon(QLatin1String(name)))
            return QIcon::fromTheme(QLatin1String(name));
    }
    return {};
}

// The picture of a kind, drawn into an area of the given size: a square icon
// sits at the top, centred in the upright area the large pictures have.
QPixmap Picture(MessageKind kind, QSize area)
{
    const int side = std::min(area.width(), area.height());
    QPixmap icon;
    if (kind < 4) {
        icon = StandardIcon(kind).pixmap(QSize(side, side), 1.0);
    } else if (kind == 4) {
        return DrawEmblem(area.width(), area.height());
    } else {
        const QIcon gear = GearIcon();
        icon = gear.isNull() ? DrawGear(side, side) : gear.pixmap(QSize(side, side), 1.0);
    }
    // Some styles carry their message pictures only up to 32 pixels.
    if (icon.width() < side || icon.height() < side)
        icon = icon.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap picture(area);
    // A new pixmap's content is undefined, so it is cleared before the icon is painted over part
    // of it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    // A 48 by 48 icon in the 48 by 64 area lands at x 0, y 8; a 32 by 32 icon fills the small area
    // from 0, 0.
    painter.drawPixmap((area.width() - icon.width()) / 2, (area.height() - icon.height()) / 2,
                       icon);
    return picture;
}

// The parent owns the label, which stays hidden until Prepare picks it.
QLabel* MakePicture(QWidget* parent, MessageKind kind, bool small)
{
    auto* label = new QLabel(parent);
    const QSize area = small ? kSmallArea : kLargeArea;
    label->setPixmap(Picture(kind, area));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    const QSize size = kind < 4 ? kStandardFrame : area;
    label->setGeometry(0, small ? kSmallTop : kLargeTops.at(kind), size.width(), size.height());
    label->hide();
    return label;
}

// The pairs go first: replacing a lone CR earlier would turn each CRLF into two line feeds.
QString WithLineBreaks(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// The button is only compared, not used, so anything other than Yes or No, null included, counts
// as OK.
int ResultOf(const TCstmMssgDlg& dialog, const QToolButton* button)
{
    if (button == dialog.YesBtn)
        return mrYes;
    if (button == dialog.NoBtn)
        return mrNo;
    return mrOk;
}

} // namespace

TCstmMssgDlg::TCstmMssgDlg(QWidget* owner)
    : QDialog(owner, kDialogFlags)
{
    setFixedSize(kClientWidth, kClientHeight);
    move(558, 80);

    QPalette silver = palette();
    silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    silver.setColor(QPalette::WindowText, Qt::black);
    setPalette(silver);
    setAutoFillBackground(true);

    // Both sizes are built up front, so Prepare can switch between them by showing one label.
    for (MessageKind kind = 0; kind < 6; ++kind) {
        LargePictures[kind] = MakePicture(this, kind, false);
        SmallPictures[kind] = MakePicture(this, kind, true);
    }

    YesBtn = MakeButton(0, mrYes, QStringLiteral("Yes"), ButtonGlyph::Yes);
    OKBtn = MakeButton(kButtonSide, mrOk, QStringLiteral("OK"), ButtonGlyph::OK);
    NoBtn = MakeButton(2 * kButtonSide, mrNo, QStringLiteral("No"), ButtonGlyph::No);

    Panel = new QWidget(this);
    Panel->setGeometry(56, 24, 361, 153);
    MssgField = new QLabel(Panel);
    MssgField->setGeometry(0, 0, 361, 153);
    MssgField->setTextFormat(Qt::PlainText);
    MssgField->setWordWrap(true);
    MssgField->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

QToolButton* TCstmMssgDlg::MakeButton(int left, int result, const QString& hint,
                                      ButtonGlyph glyph)
{
    auto* button = new QToolButton(this);
    button->setGeometry(left, 0, kButtonSide, kButtonSide);
    button->setIcon(ButtonIcon(glyph));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(hint);
    // Disabled as well as hidden, because reject and the Enter key look at the enabled state to
    // tell which buttons are in use.
    button->setEnabled(false);
    button->hide();
    // The result is captured by value, as the parameter is gone by the time the button is clicked.
    connect(button, &QToolButton::clicked, this, [this, result] { done(result); });
    return button;
}

QToolButton* TCstmMssgDlg::DefaultButton() const
{
    return DefaultBtn;
}

void TCstmMssgDlg::Prepare(const QString& caption, const QString& message, MessageKind kind,
                           std::uint16_t buttons)
{
    setWindowTitle(caption.left(kMaxText));
    // The cut comes before the line ends are converted, so a CRLF uses up two of the 255 units.
    MssgField->setText(WithLineBreaks(message.left(kMaxText)));

    // Clears what an earlier call left showing, since the same dialog can be prepared again.
    for (MessageKind k = 0; k < 6; ++k) {
        LargePictures[k]->hide();
        SmallPictures[k]->hide();
    }
    for (QToolButton* button : {YesBtn, NoBtn, OKBtn}) {
        button->setEnabled(false);
        button->hide();
    }
    // A kind of 6 or above has no picture, and the box then shows its text alone.
    if (kind < 6)
        (UseSmallIcons ? SmallPictures : LargePictures)[kind]->show();

    // A box without any button could never be closed; it gets OK instead.
    if ((buttons & (ButtonYes | ButtonNo | ButtonOK)) == 0)
        buttons = ButtonOK;

    // The shown buttons line up from the left in the order Yes, OK, No; the
    // first is the default and the tab order follows the row.
    DefaultBtn = nullptr;
    QToolButton* previous = nullptr;
    int n = 0;
    const std::array<std::pair<QToolButton*, std::uint16_t>, 3> row{
        {{YesBtn, ButtonYes}, {OKBtn, ButtonOK}, {NoBtn, ButtonNo}}};
    for (const auto& [button, flag] : row) {
        if ((buttons & flag) == 0)
            continue;
        // Positions count only the shown buttons: with Yes and No, Yes goes to x 0 and No to x 24,
        // leaving no gap for OK.
        button->move(n * kButtonSide, 0);
        button->setEnabled(true);
        button->show();
        if (n == 0)
            DefaultBtn = button;
        if (previous)
            setTabOrder(previous, button);
        previous = button;
        ++n;
    }
    if (DefaultBtn)
        DefaultBtn->setFocus();
}

// Answers by clicking a button, so the caller receives that button's result and not
// QDialog::Rejected. Before Prepare has run no button is enabled and nothing happens.
void TCstmMssgDlg::reject()
{
    // No when it is shown; otherwise the box's way out, OK, or Yes alone.
    for (QToolButton* button : {NoBtn, OKBtn, YesBtn}) {
        // isHidden tells whether the button itself was hidden; isVisible would also be false while
        // the dialog is not yet on screen.
        if (button->isEnabled() && !button->isHidden()) {
            button->click();
            return;
        }
    }
}

// Enter and Escape are handled here and not passed on, so QDialog's own treatment of them does not
// apply.
void TCstmMssgDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (DefaultBtn && DefaultBtn->isEnabled())
            DefaultBtn->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        reject();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

int ShowCustomMessage(TCstmMssgDlg& dialog, const QString& caption, const QString& message,
                      MessageKind kind, std::uint16_t buttons)
{
    dialog.Prepare(caption, message, kind, buttons);
    // With a hook installed the box goes to RunModal even offscreen, so a test can drive it.
    // Without one RunModal would return Rejected, which is no button's answer.
    if (IsOffscreen() && !HasModalHook()) {
        // Nobody can see the box here: say it on standard error and take the
        // answer the default button gives.
        const QString text = dialog.windowTitle() + QStringLiteral(": ") + dialog.MssgField->text();
        WriteConsoleLine(text);
        // Prepare has shown at least one button, so a default exists; for Yes and No together the
        // answer is mrYes.
        return ResultOf(dialog, dialog.DefaultButton());
    }
    return RunModal(dialog);
}

// Kind 2 is the information picture; OK is the only button, so the result tells nothing and is
// dropped.
void QuickNote(const QString& message)
{
    TCstmMssgDlg dialog(nullptr);
    ShowCustomMessage(dialog, QStringLiteral("Quick Note"), message, 2, ButtonOK);
}

// The position is restored before the box is shown and saved after it closes, while the dialog
// object still exists to be measured. Both steps use the same profile, reference, offset and name.
std::int16_t PositionedMessage(QWidget* owner, TProfile& profile, QWidget* reference,
                               PositionOffset& offset, const QString& name, std::int16_t step,
                               const QString& caption, const QString& message, MessageKind kind,
                               std::uint16_t buttons, bool smallPictures)
{
    TCstmMssgDlg dialog(owner);
    RestoreDialogPosition(profile, reference, &dialog, offset, name, step);
    UseSmallIcons = smallPictures;
    const int result = ShowCustomMessage(dialog, caption, message, kind, buttons);
    SaveDialogPosition(profile, reference, &dialog, offset, name);
    return static_cast<std::int16_t>(result);
}

} // namespace tv
