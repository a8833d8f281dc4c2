#pragma once
// The plot of one cell's values over the items or the files: points joined
// by lines, holes left as gaps, the frame on show marked; a time axis when
// every name carries a date. Copy puts the points on the clipboard as
// tab-separated lines; Save writes the plot as PNG or SVG.

#include <QString>
#include <QWidget>

#include "main_window/cell_values.h"

class QChart;
class QChartView;
class QScatterSeries;

namespace tv {

class CellPlot : public QWidget {
    Q_OBJECT
public:
    explicit CellPlot(QWidget* parent = nullptr);
    // Shows `values` in place of what was shown.
    void Show(CellValues values);
    // Marks point `index` (0-based) as the frame on show.
    void MarkShown(int index);
    const CellValues& Values() const { return values_; }
    QChart* Chart() const;

    void CopyClick();
    void SaveClick();
    // Writes the plot to `fileName`, as SVG when it ends in ".svg", else PNG;
    // false with `error` set when it cannot be written.
    bool SaveTo(const QString& fileName, QString* error);

private:
    double X(int index) const;

    QChartView* view_ = nullptr;
    QScatterSeries* shown_ = nullptr;
    CellValues values_;
};

} // namespace tv
