#include "platform/screen_metrics.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace tv {

namespace {

// A style may answer 0 or less for a measure it does not draw; keep the
// default then, so the cascade step never collapses.
void TakePositive(int& target, int measured)
{
    if (measured > 0)
        target = measured;
}

} // namespace

ScreenMeasures MeasureScreen()
{
    ScreenMeasures m;
    if (!QGuiApplication::instance())
        return m;

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize size = screen->size();
        TakePositive(m.ScreenWidth, size.width());
        TakePositive(m.ScreenHeight, size.height());
    }

    // QStyle needs a widget application; a Gui-only one keeps the defaults.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        const QStyle* style = QApplication::style();
        const int frame = style->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        TakePositive(m.FrameWidth, frame);
        TakePositive(m.FrameHeight, frame);
        // A thin window border is one pixel in every style; QStyle has no
        // measure of it, so BorderWidth and BorderHeight keep their default.
        TakePositive(m.CaptionHeight, style->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    return m;
}

} // namespace tv
