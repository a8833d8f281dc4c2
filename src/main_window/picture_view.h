#pragma once
// The central area of the main window: the picture at its top-left on white,
// scrolling only when it does not fit the screen. It reports the pixel under
// the mouse and Ctrl with the wheel; the window decides what they mean.

#include <utility>

#include <QImage>
#include <QMargins>
#include <QScrollArea>
#include <QStatusBar>
#include <QSize>
#include <QWidget>

class QMenuBar;
class QPainter;

namespace tv {

// The picture itself, always exactly the picture's size: it holds the
// picture it shows and paints it at its top-left corner.
class PictureView : public QWidget {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    // Shows `picture` from the next paint on; the area fits its size.
    void SetPicture(QImage picture);
    const QImage& Picture() const { return picture_; }
    // Hands the picture over to be drawn anew in place (nothing else holds
    // it then); SetPicture gives it back.
    QImage TakePicture() { return std::move(picture_); }

signals:
    void Hovered(QPoint pixel);   // the mouse is over this pixel of the picture
    void Left();                  // the mouse has left the picture

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QImage picture_;
};

// The size of the central area for a picture, given the room the screen
// leaves for it.
struct CentralFit {
    QSize Size;
    bool Scrolls = false;
};
// A picture that fits takes its own size exactly; one that does not is shown
// in the room there is, with scroll bars `scrollBarExtent` thick where it
// overflows.
CentralFit FitCentralArea(QSize picture, QSize room, int scrollBarExtent);
// The room the screen's available area leaves for the central area: less the
// window's frame, the menu bar above and the status line below.
QSize PictureRoom(QSize available, const QMargins& frame, int menuBarHeight, int statusLineHeight);

class PictureArea : public QScrollArea {
    Q_OBJECT
public:
    explicit PictureArea(QWidget* parent = nullptr);
    PictureView* View() const { return view_; }
    // Gives the view the picture's size and the area the fitted size.
    void Fit(QSize picture, const CentralFit& fit);

signals:
    void PixelScaleStep(int step);   // +1 or -1: Ctrl with the wheel, a notch at a time

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    PictureView* view_;
    int turned_ = 0;   // wheel angle not yet made into a step (fine-grained wheels)
};

// The width at which the menu bar shows every title, none folded away.
int MenuTitlesWidth(const QMenuBar& bar);

// The status line, at least as wide as it is told: it keeps the window wide
// enough for the menu bar when the picture is narrower.
class StatusLine : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);
    void SetLeastWidth(int width);
    QSize sizeHint() const override;

private:
    int leastWidth_ = 0;
};

} // namespace tv
