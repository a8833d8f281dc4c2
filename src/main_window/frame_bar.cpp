/*
 * Shows which frame is on view and lets the user pick another with a slider. Show sets slider and
 * label without a signal, while a change by the user goes out through Chosen. The slider itself
 * holds the number and count, so Number and Count read them back from it.
 */
#include "main_window/frame_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace tv {

FrameBar::FrameBar(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(6, 2, 6, 2);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("FrameSlider"));
    // A click beside the handle moves by one frame.
    slider_->setPageStep(1);
    // Keys stay with the window's own: Space plays, Ctrl+arrows step.
    slider_->setFocusPolicy(Qt::NoFocus);
    row->addWidget(slider_, 1);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("FrameText"));
    text_->setTextFormat(Qt::PlainText);
    text_->setMinimumWidth(text_->fontMetrics().horizontalAdvance(QStringLiteral("0000 / 0000")));
    row->addWidget(text_, 1);
    // Every value the slider takes while dragged or clicked is shown.
    connect(slider_, &QSlider::valueChanged, this, [this](int value) { emit Chosen(value); });
}

QString FrameBar::TextOf(int number, int count, const QString& name)
{
    return QStringLiteral("%1 / %2  %3").arg(number).arg(count).arg(name);
}

void FrameBar::Show(int number, int count, const QString& name)
{
    // Without the blocker, setRange and setValue would emit Chosen as if the user had moved the
    // slider.
    const QSignalBlocker quiet(slider_);
    // The range goes first because setValue clamps to it: going from 5 frames to 31, frame 12
    // would otherwise end as 5. A count of 0 gives the range 1 to 1, and Count() then returns 1.
    slider_->setRange(1, std::max(1, count));
    slider_->setValue(number);
    text_->setText(TextOf(number, count, name));
}

QString FrameBar::Text() const
{
    return text_->text();
}

int FrameBar::Number() const
{
    return slider_->value();
}

int FrameBar::Count() const
{
    return slider_->maximum();
}

} // namespace tv
