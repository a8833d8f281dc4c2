#pragma once
// TCstmMssgDlg: the program's own fixed-size message box, with a picture on
// the left, a word-wrapped message and up to three picture buttons along the
// top (Yes, OK, No).

#include <array>
#include <cstdint>

#include <QDialog>

class QLabel;
class QToolButton;
class QWidget;

namespace tv {

class TProfile;
struct PositionOffset;
enum class ButtonGlyph;

enum ButtonFlags : std::uint16_t { ButtonYes = 1, ButtonNo = 2, ButtonOK = 4 };
enum ModalResults : int { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// 0 exclamation point, 1 stop hand, 2 information, 3 question mark,
// 4 emblem, 5 gear, 6 and above no picture.
using MessageKind = std::uint8_t;

extern bool UseSmallIcons;   // starts true; only PositionedMessage changes it

class TCstmMssgDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCstmMssgDlg(QWidget* owner = nullptr);

    // Fills the dialog as ShowCustomMessage does, without showing it.
    void Prepare(const QString& caption, const QString& message, MessageKind kind,
                 std::uint16_t buttons);

    // The controls, under their designed names, for the caller and for tests.
    std::array<QLabel*, 6> LargePictures{};   // indexed by MessageKind
    std::array<QLabel*, 6> SmallPictures{};
    QToolButton* YesBtn = nullptr;
    QToolButton* OKBtn = nullptr;
    QToolButton* NoBtn = nullptr;
    QWidget* Panel = nullptr;
    QLabel* MssgField = nullptr;

    // The button Enter presses, or nullptr.
    QToolButton* DefaultButton() const;

    // Escape and the title bar's close press No when it is shown, else OK,
    // else Yes: a box always closes the way its buttons do.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* MakeButton(int left, int result, const QString& hint, ButtonGlyph glyph);
    QToolButton* DefaultBtn = nullptr;
};

// Shows the dialog modally and returns 6 (Yes), 7 (No) or 1 (OK). On the
// offscreen platform it writes caption and message to standard error and
// returns the default button's result at once.
int ShowCustomMessage(TCstmMssgDlg& dialog, const QString& caption, const QString& message,
                      MessageKind kind, std::uint16_t buttons);

// An information note captioned "Quick Note" with an OK button.
void QuickNote(const QString& message);

std::int16_t PositionedMessage(QWidget* owner, TProfile& profile, QWidget* reference,
                               PositionOffset& offset, const QString& name, std::int16_t step,
                               const QString& caption, const QString& message, MessageKind kind,
                               std::uint16_t buttons, bool smallPictures);

} // namespace tv
