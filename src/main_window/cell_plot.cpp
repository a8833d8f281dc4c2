/*
 * Draws one cell's values as a Qt chart and copies or saves what is drawn. Show takes over a
 * CellValues and rebuilds the series and axes from it, then MarkShown puts the red marker on the
 * frame on show; a later MarkShown moves only that marker. X gives series and marker the same
 * horizontal position, so it must agree with the axis Show picks. Copy works from the stored
 * values, while SaveTo renders the chart view as it stands in the window.
 */
#include "main_window/cell_plot.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBuffer>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>

#include "platform/error_report.h"
#include "platform/file_dialogs.h"
#include "platform/file_names.h"

namespace tv {

CellPlot::CellPlot(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("CellPlot"));
    setWindowTitle(QStringLiteral("Cell Values"));
    auto* column = new QVBoxLayout(this);
    view_ = new QChartView(new QChart(), this);
    view_->setObjectName(QStringLiteral("CellPlotChart"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(480, 300);
    column->addWidget(view_, 1);
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("&Copy"), this);
    copy->setObjectName(QStringLiteral("CellPlotCopy"));
    connect(copy, &QPushButton::clicked, this, &CellPlot::CopyClick);
    row->addWidget(copy);
    auto* save = new QPushButton(QStringLiteral("&Save..."), this);
    save->setObjectName(QStringLiteral("CellPlotSave"));
    connect(save, &QPushButton::clicked, this, &CellPlot::SaveClick);
    row->addWidget(save);
    column->addLayout(row);
    resize(640, 420);
}

QChart* CellPlot::Chart() const
{
    return view_->chart();
}

double CellPlot::X(int index) const
{
    // Dated values lie at their milliseconds since the epoch, which is the unit QDateTimeAxis
    // works in; undated ones at their 0-based index, where the category labels are put. The index
    // must be one of Points when the values are dated.
    if (values_.Dated())
        return double(values_.Points[std::size_t(index)].When->toMSecsSinceEpoch());
    return index;
}

void CellPlot::Show(CellValues values)
{
    values_ = std::move(values);
    QChart* chart = Chart();
    // The chart deletes its series here, the one shown_ points to included. Until shown_ is set
    // again further down nothing may use it, so MarkShown has to come last.
    chart->removeAllSeries();
    // removeAxis hands the axis back to the caller, so it is deleted here. axes() returns a list
    // of its own, which stays whole while the chart loses its axes.
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis), delete axis;
    chart->setTitle(values_.Title);
    chart->legend()->hide();

    // One line a run of values, so that holes stay gaps.
    std::vector<QLineSeries*> lines;
    // The dots also keep a lone value between two holes visible, as a line of one point draws
    // nothing. Values 5, hole, 7, 8 give two lines, of one and of two points, and three dots.
    auto* points = new QScatterSeries();
    points->setObjectName(QStringLiteral("CellPoints"));
    points->setMarkerSize(7);
    QLineSeries* line = nullptr;
    double least = 0, greatest = 0;
    bool any = false;
    for (int i = 0; i < int(values_.Points.size()); ++i) {
        const std::optional<double>& value = values_.Points[std::size_t(i)].Value;
        if (!value) {
            // A hole only ends the current line; the next value starts a new one. The index still
            // counts on, so the gap keeps its width.
            line = nullptr;
            continue;
        }
        if (!line) {
            line = new QLineSeries();
            line->setObjectName(QStringLiteral("CellLine"));
            lines.push_back(line);
        }
        line->append(X(i), *value);
        points->append(X(i), *value);
        least = any ? std::min(least, *value) : *value;
        greatest = any ? std::max(greatest, *value) : *value;
        any = true;
    }
    const QColor colour(31, 119, 180);
    for (QLineSeries* l : lines) {
        l->setColor(colour);
        chart->addSeries(l);
    }
    points->setColor(colour);
    points->setBorderColor(colour);
    chart->addSeries(points);
    shown_ = new QScatterSeries();
    shown_->setObjectName(QStringLiteral("CellShown"));
    shown_->setMarkerSize(13);
    shown_->setColor(QColor(214, 39, 40));
    shown_->setBorderColor(QColor(214, 39, 40));
    // Added after the lines and dots, so that the larger red marker is drawn over them.
    chart->addSeries(shown_);

    const int count = int(values_.Points.size());
    QAbstractAxis* x = nullptr;
    // Dated() holds only with at least one point and a date on each, so front() and every When
    // below can be read without a check.
    if (values_.Dated()) {
        auto* time = new QDateTimeAxis();
        // Within one year the year stands once, in the axis title, so the
        // labels stay short enough to read.
        const int year = values_.Points.front().When->date().year();
        const bool oneYear = std::all_of(values_.Points.begin(), values_.Points.end(),
                                         [&](const CellPoint& p) { return p.When->date().year() == year; });
        time->setFormat(oneYear ? QStringLiteral("MM-dd") : QStringLiteral("yyyy-MM-dd"));
        time->setTitleText(oneYear ? QStringLiteral("Date (%1)").arg(year) : QStringLiteral("Date"));
        const double first = X(0), last = X(count - 1);
        // Dates ten days apart get 0.3 days of margin on each side. A single date, or equal ones,
        // would give a range of no width, so half a day (43200000 ms) is taken on each side.
        const double pad = last > first ? (last - first) * 0.03 : 43200000.0;
        time->setRange(QDateTime::fromMSecsSinceEpoch(qint64(first - pad), Qt::UTC),
                       QDateTime::fromMSecsSinceEpoch(qint64(last + pad), Qt::UTC));
        // At least two ticks even for one point; the longer labels with a year get at most five,
        // the short ones eight.
        time->setTickCount(std::clamp(count, 2, oneYear ? 8 : 5));
        x = time;
    } else {
        auto* names = new QCategoryAxis();
        names->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        // Every name where there is room, else every k-th.
        const int every = std::max(1, count / 12);
        // With 30 points every is 30 / 12 = 2, so the names at 0, 2, 4 up to 28 are written, 15 in
        // all. Up to 23 points each name stands.
        for (int i = 0; i < count; i += every)
            names->append(values_.Points[std::size_t(i)].Name, i);
        // Half a place of margin keeps the first and last points off the frame. Without points the
        // range is still -0.5 to 0.5, never reversed.
        names->setRange(-0.5, std::max(0.5, count - 0.5));
        x = names;
    }
    auto* y = new QValueAxis();
    y->setTitleText(QStringLiteral("Value"));
    if (any) {
        // Equal values would leave the axis without height: all at 200 give a pad of 10, all at 0
        // a pad of 1.
        const double pad =
            greatest > least ? (greatest - least) * 0.05 : std::max(1.0, std::abs(least) * 0.05);
        y->setRange(least - pad, greatest + pad);
    }
    // The axes must belong to the chart before a series can be attached to them. The empty marker
    // series is attached as well, so a point added later lands on the same scales.
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(x);
        series->attachAxis(y);
    }
    MarkShown(values_.Shown);
}

void CellPlot::MarkShown(int index)
{
    // The index is kept even before the first Show, when there is no marker yet. An index outside
    // Points, such as -1, or one of a hole just leaves the plot unmarked.
    values_.Shown = index;
    if (!shown_)
        return;
    shown_->clear();
    if (index >= 0 && index < int(values_.Points.size())
        && values_.Points[std::size_t(index)].Value)
        shown_->append(X(index), *values_.Points[std::size_t(index)].Value);
}

void CellPlot::CopyClick()
{
    QApplication::clipboard()->setText(TabSeparated(values_));
}

void CellPlot::SaveClick()
{
    FileDialogRequest request;
    request.Title = QStringLiteral("Save plot as");
    request.Filters = {{QStringLiteral("PNG images (*.png)"), QStringLiteral("png")},
                       {QStringLiteral("SVG drawings (*.svg)"), QStringLiteral("svg")}};
    request.DefaultSuffix = QStringLiteral("png");
    request.Save = true;
    const std::optional<QString> chosen = RunFileDialog(this, request);
    if (!chosen)
        return;
    QString error;
    if (!SaveTo(*chosen, &error))
        ReportError(this, error);
}

bool CellPlot::SaveTo(const QString& fileName, QString* error)
{
    // QSaveFile writes to a temporary file and replaces the named one only at commit, so each
    // early return below leaves an existing file as it was.
    QSaveFile file(fileName);
    const auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("Cannot write \"%1\": %2.").arg(ShownFileName(fileName), why);
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    // Both formats take the view's present size, so resizing the window changes the size of the
    // saved plot.
    const QSize size = view_->size();
    if (fileName.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(values_.Title);
        QPainter painter(&svg);
        view_->render(&painter);
        // The generator completes its document when painting ends, so this must come before the
        // commit.
        painter.end();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(view_->grab().toImage()))
            return fail(writer.errorString());
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace tv
