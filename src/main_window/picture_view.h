#pragma once
// The central area of the main window: the picture at its top-left on white,
// zoomed and scrolled, with the colour bar in a strip of its own below the
// grid; and the sizes the window takes around it.

#include <memory>
#include <optional>
#include <utility>

#include <QAbstractScrollArea>
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QStatusBar>
#include <QWidget>

#include "main_window/grid_tiles.h"
#include "main_window/overlay_screen.h"

class QMenuBar;
class QPainter;

namespace tv {

class WorkerPool;

// Where the parts of a picture lie: the grid of uniform cells at the top,
// then the colour bar with its ticks, then the label rows.
struct PictureParts {
    int GridHeight = 0; // picture rows of the grid; the rest is the bar strip
    int Cell = 1;       // picture pixels a cell, across and down
    QRect BottomLabel;  // the two labels' boxes in the picture
    QRect TopLabel;
    // The tick marks: their picture row, rows and the two columns; drawn
    // anew for the screen where the strip is narrowed, so they never
    // average away. TickRows 0: none known.
    int TickTop = 0;
    int TickRows = 0;
    int TickLeft = -1;
    int TickRight = -1;
    int Reduction = 1; // model cells a side of one grid cell (1/k pixel a cell)
};

// The central area: the picture's grid zoomed and scrolled, and below it the
// bar strip, which never scrolls away. It holds the picture it shows; the
// zoom is screen (device) pixels a picture pixel, so 100% is one picture
// pixel to one device pixel on any screen. It reports the picture pixel
// under the mouse; the window decides what that means.
class PictureView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit PictureView(QWidget* parent = nullptr);
    ~PictureView() override;
    // Shows `picture` from the next paint on; without parts it is all grid,
    // one pixel a cell. A fixed zoom keeps the same cell in the middle.
    void SetPicture(QImage picture);
    void SetPicture(QImage picture, const PictureParts& parts);
    // A picture too large to hold: its grid of `gridHeight` rows drawn from
    // `tiles` (at `pixelScale` and `reduction`, as the picture's), the bar
    // strip from `strip`, whose rows from stripParts.GridHeight on are the
    // picture's below the grid. SetPicture ends it.
    void SetTiledPicture(QImage strip, const PictureParts& stripParts, GridTiles* tiles,
                         int gridHeight, int pixelScale, int reduction);
    GridTiles* Tiles() const { return tiles_; }
    const QImage& Picture() const { return picture_; }
    const PictureParts& Parts() const { return parts_; }
    // Hands the picture over to be drawn anew in place (nothing else holds
    // it then); SetPicture gives it back.
    QImage TakePicture() { return std::move(picture_); }

    // ---- Zoom and scrolling ---------------------------------------------
    double Zoom() const { return zoom_; }
    bool Fitting() const { return fitting_; }
    // The whole grid in the viewport, the bar strip below it.
    void ZoomToFit();
    // `zoom` within 1/16..16; the picture point under `anchor` (viewport
    // coordinates) stays there, the middle of the grid's room without one.
    void ZoomTo(double zoom, std::optional<QPointF> anchor = std::nullopt);
    void ZoomStep(int direction, std::optional<QPointF> anchor = std::nullopt);
    // The zoomed grid's pixel at the viewport's top-left corner.
    QPoint Scroll() const;
    void ScrollTo(QPoint devicePixel);
    // The picture pixel shown at a viewport point, or nullopt over the white
    // around the picture.
    std::optional<QPoint> PixelAt(QPointF point) const;
    // The viewport point at the middle of a picture pixel as shown now (the
    // grid's or the strip's), for tests and for keeping a cell in place.
    QPointF PointOf(QPoint pixel) const;
    // The viewport size, in its own coordinates, that shows the whole picture
    // at `zoom` with the strip below the grid.
    QSize ViewportSizeAt(double zoom) const;
    // The zoom that fits the whole grid and the strip into `room`.
    double FitZoomIn(QSize room) const;
    // The size the window gives the view when it follows the picture.
    void SetSizeHint(QSize size);
    QSize sizeHint() const override { return sizeHint_; }
    QSize minimumSizeHint() const override { return QSize(16, 16); }
    // The device pixels a picture pixel of the strip takes down and across.
    double StripZoomAcross() const;
    int StripZoomDown() const;
    // The zoom as the status line shows it: "Fit 23%", "100%", "400%".
    QString ZoomText() const;

    // Overlays drawn over the grid at the screen's resolution from the next
    // paint on, placed by the parts of the picture on show; none without a
    // geometry. The picture itself never holds them.
    void SetOverlay(std::shared_ptr<const OverlayGeometry> geometry, QRgb colour);
    const OverlayGeometry* Overlay() const { return overlay_.get(); }

signals:
    void Hovered(QPoint pixel);   // the mouse is over this pixel of the picture (-1, -1: none)
    void Left();                  // the mouse has left the picture
    void ZoomChanged();           // by the wheel, the keys or a fit
    void ZoomShown();             // the zoom may have changed, for any reason
    void ShiftClicked(QPoint pixel); // Shift and the left button on this pixel of the grid
    void TilesPainted();             // a tiled grid was painted

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    double DeviceRatio() const;
    // The grid's rows in the picture: the tiled grid's, or the picture's own.
    int GridRows() const;
    void ShowPicture(QImage picture, const PictureParts& parts);
    QSize DeviceViewport() const;
    int StripRows() const;
    int StripDeviceHeight() const;
    // The device rows the grid has above the strip.
    int GridRoom() const;
    double FitZoom() const;
    QSize ContentSize() const; // the zoomed grid, device pixels
    void UpdateScrollBars();
    void ReportMouse();
    void DrawStrip(QImage& target, int top) const;
    void DrawTicks(QImage& target, int top) const;
    void DrawOverlay(QImage& target, int gridShown) const;

    QImage picture_;
    PictureParts parts_;
    QPointer<GridTiles> tiles_; // the grid's tiles, when too large to hold
    int tiledRows_ = 0;
    int tiledScale_ = 1;
    int tiledReduction_ = 1;
    // Kept while the picture is handed over to be drawn, so the place on
    // show is known when it comes back.
    int stripRows_ = 0;
    double zoom_ = 1.0;
    bool fitting_ = false;
    QSize sizeHint_{300, 20};
    QImage screen_; // what the viewport shows, reused between paints
    std::unique_ptr<WorkerPool> pool_;
    std::optional<QPoint> dragFrom_;
    QPoint dragScroll_;
    int turned_ = 0; // wheel angle not yet made into a step (fine-grained wheels)
    std::shared_ptr<const OverlayGeometry> overlay_;
    QRgb overlayColour_ = 0;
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
