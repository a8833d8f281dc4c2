#pragma once
// The strip between the picture and the status line while there is more
// than one item (or file) to move through: a slider over them and the shown
// one's number and name, "12 / 31  tas time=2004-03-12".

#include <QString>
#include <QWidget>

class QLabel;
class QSlider;

namespace tv {

class FrameBar : public QWidget {
    Q_OBJECT
public:
    explicit FrameBar(QWidget* parent = nullptr);
    // Shows frame `number` (1-based) of `count`, named `name`; no signal.
    void Show(int number, int count, const QString& name);
    QString Text() const;
    int Number() const;
    int Count() const;

    // The text the bar shows for frame `number` of `count`.
    static QString TextOf(int number, int count, const QString& name);

signals:
    // The user dragged or clicked the slider to frame `number`.
    void Chosen(int number);

private:
    QSlider* slider_ = nullptr;
    QLabel* text_ = nullptr;
};

} // namespace tv
