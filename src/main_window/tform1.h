#pragma once
// TForm1: the main window. It holds the window's state record, the map model
// and the settings component, makes the menus and wires them to the
// commands, and runs start-up, the batch run and the Exit command; its view
// holds the picture. Its sources are the tform1*.cpp files: tform1.cpp (the
// form, its menus made, Load, Save, drops, Exit), tform1_startup.cpp,
// tform1_menus.cpp (menus, caption and settings kept in step; composing),
// tform1_picture.cpp (showing the picture, the status line, the window's
// place), tform1_commands.cpp, tform1_no_data.cpp (the perceptual scales'
// items and cells without data), tform1_overlays.cpp (overlays and the
// graticule), tform1_view.cpp (the View menu, Reload and
// the watch on the shown file), tform1_batch.cpp and tform1_animation.cpp
// (animations from the command line).

#include <memory>
#include <optional>

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "batch/batch_frames.h"
#include "main_window/overlay_loading.h"
#include "main_window/window_state.h"
#include "map/data_file.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "platform/console.h"
#include "support/profile.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QMenu;
class QMenuBar;
class QPainter;
class QTimer;
class QToolBar;

namespace tv {

class BatchOverlay;
class BatchPlan;
class CellPlot;
class FrameAhead;
class FrameBar;
class GridTiles;
class MapPrefetch;
class PictureView;
class PlayClock;
class StatusLine;
struct Preference;
struct StreamedRaster;

// What the process was started with; tests pass their own.
struct StartupEnvironment {
    QString ProgramPath;      // the executable as started
    QStringList Arguments;    // without the program
};

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(StartupEnvironment environment, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up. False when the command line was rejected (its note has been
    // shown) or the start folder's settings file cannot be named (said on
    // standard error): nothing was read or written, and the process ends
    // with status 2.
    bool FormCreate();

    // Exit status for the process: 0, or 1 after a batch failure.
    int ExitStatus() const { return exitStatus_; }

    // What the window shows and remembers, to read.
    const MainWindowState& State() const { return state_; }
    const MapModel& Model() const { return model_; }
    // The picture on show.
    const QImage& Picture() const;
    bool FixedRangeInForce() const;
    // The settings file in use, named whole.
    const QString& SettingsFile() const { return Profile.FileName; }

    // Refreshes, draws and shows; reports a picture that cannot be made and
    // returns false then.
    bool ComposePicture();

    // The item of `menu` at 1-based position n, or nullptr.
    static QAction* ItemAt(QMenu* menu, int n);
    // The Color Scale menu position of scale n (1..25): the eighteen stand at
    // 1..18, the seven tables at 22..28 after the Invert item
    // and their own separator.
    static int ColorScaleMenuPosition(int n);

    // Playing is paced by this clock from now on (tests move their own on).
    void UsePlayClock(std::unique_ptr<PlayClock> clock);
    // Overlays are read by this from now on (tests hand in their own geometry).
    void UseOverlayLoader(OverlayLoader loader);
    // Overlays are being read in the background.
    bool OverlaysLoading() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private slots:
    // ---- The menus' commands ------------------------------------------------
    void Load1Click();
    void Save1Click();
    void Exit1Click();
    void MapParamClick(QAction* item);
    void ColorRangeSelectClick(QAction* item);
    void PixelCellClick(QAction* item);
    void InvertColorScale1Click();
    void UseScaleSettings1Click();
    void NumberScaleClick();
    void ScaleTop1Click();
    void Multiplier1Click();
    void AboutClick();
    // One step up or down the Pixel Scale menu, as choosing that item does.
    void StepPixelScale(int step);
    QAction* ReductionItem(int reduction) const; // 1/reduction pixel/cell, or nullptr
    void ExecuteFromCommandLineTimer();
    // The status line: what lies under pixel `pixel` of the picture.
    void ShowProbe(QPoint pixel);
    // Cells without data (tform1_no_data.cpp). Checked: switches the value
    // off. Unchecked: asks for it; OK puts it in force.
    void NoDataValue1Click();
    void NoDataColour1Click();
    // The View menu (tform1_view.cpp). Reload reads the shown file again and
    // keeps every choice; a file that no longer reads keeps the old picture.
    void ZoomIn1Click();
    void ZoomOut1Click();
    void ZoomFit1Click();
    void ZoomActual1Click();
    void Reload1Click();
    void ShownFileChanged();
    // Moving through the items (tform1_frames.cpp): a step shows the next or
    // the previous one, wrapping around, without asking for its percentage.
    void NextItem1Click();
    void PreviousItem1Click();
    void Play1Click(); // Play, or Pause while playing
    // The fixed range set to the least and greatest value of every item.
    void RangeOfAllItems1Click();
    void CopyPicture1Click();
    void CopyValue1Click();
    // A series of files (tform1_series.cpp), chosen in one dialog.
    void OpenSeries1Click();
    // The plot of the cell under the mouse over the items (or the files).
    void PlotCellValues1Click();
    // Overlays (tform1_overlays.cpp). Overlay adds a vector file once it
    // reads over the map, Remove Overlays takes every file away; a graticule
    // step is taken once it can be drawn over the map.
    void Overlay1Click();
    void RemoveOverlays1Click();
    void GraticuleClick(QAction* item);
    void OverlayColour1Click();
    void OverlaysLoaded(const tv::OverlayOutcome& outcome);

private:
    // ---- Making the menus ------------------------------------------------------
    void CreateMenus();
    // Every action of the window is made here: `owner` (a menu, the menu bar
    // or the window) holds it; `data` is the number a menu item carries.
    QAction* MakeAction(QWidget* owner, const QString& caption, const QString& name,
                        std::optional<int> data = std::nullopt, bool checkable = false);
    void BuildPixelScaleMenu();
    void BuildColorScaleMenu();
    void BuildPerceptualScaleItems();
    void BuildNoDataItems();
    void BuildOverlayItems();
    void BuildViewMenu();
    // The window's additions for moving through time: the Map menu's steps,
    // Play and Speed, the frame bar, Range of All Items, the Copy commands.
    void BuildFrameItems();
    // The Map menu's steps stand after its items, which every read makes
    // anew: taken out before the items go, put back after them.
    void DetachFrameItems();
    void AttachFrameItems();

    // ---- Start-up, in its order ---------------------------------------------------
    bool AcceptCommandLine();
    bool ReadCommandLine();
    bool PlaceSettingsFile();
    void EnterWorkingFolder();
    void ReadViewPreferences();
    void ReadFixedRange();
    void ReadNoDataPreferences();
    void ReadFramePreferences();
    void ReadOverlayPreferences();
    void RestoreMaximized();
    void PlaceWindow();
    void StartPicture();
    void LoadRememberedMap();
    void OpenFileArgument();

    // ---- Map data file -----------------------------------------------------
    // Reads MapFileName and composes, then reports a malformed file.
    void ReadMapFile(std::optional<DataFileRead> ready = std::nullopt);
    // The window's own reads (Load, Reload): on a worker thread, the window
    // responsive meanwhile; nothing when the user cancelled.
    std::optional<DataFileRead> ReadInBackground();
    void FreeMapData();
    // What a confirmed File, Load does with the chosen file, whose folder is
    // current by now; a dropped file takes the same way.
    void LoadChosenFile(const QString& fileName);

    // What reading came to; for a malformed file, the reader's message,
    // which names the file and the line.
    struct MapLoadOutcome {
        MapReadStatus Status = MapReadStatus::CannotOpen;
        QString Message;
    };
    // Reads MapFileName into the model and the Map menu and selects the item
    // (item 1 when the remembered one does not fit the file); refreshes,
    // draws and shows nothing. A file that cannot be read is forgotten:
    // MapFileName is emptied. `ready` is MapFileName already read, by a
    // batch run that reads its next file ahead.
    MapLoadOutcome LoadMapFile(std::optional<DataFileRead> ready = std::nullopt);
    // How LoadMapFile reads a file.
    MapReadOptions ReadOptions() const;
    // A model read whole goes in: the Map menu's items made, the item and
    // pixel scale kept where they still fit it.
    void TakeModel(MapModel model);
    // After a batch run's failed save with a display: the shown file read
    // again with every item's values (tform1_batch.cpp).
    void KeepEveryItem();
    // What a read left out of a file (bands beyond the Map menu's 100 items).
    void TellLeftOut(const QString& note);
    // Shows what LoadMapFile left: the selected item, or the empty picture.
    void ShowLoadedMap();
    // The shown file is watched while a map is on show (never in a batch run).
    void WatchShownFile();
    // The notice above the picture: `text`, with Reload offered or not.
    void ShowNotice(const QString& text, bool offerReload);
    void HideNotice();
    void PlaceNotice();

    // ---- Picture, menus and caption ----------------------------------------
    // The five refreshes: menus' marks, Map captions, window caption and the
    // stored preferences.
    void RefreshState();
    struct DrawOutcome {
        bool Drawn = true;
        QString Message;   // why the picture could not be made
    };
    // Draws the picture from the state when a map is loaded, and shows it.
    DrawOutcome DrawPicture(std::optional<QImage> drawn = std::nullopt);
    // ComposePicture with the picture already drawn (ahead) when given.
    bool ComposeFrame(std::optional<QImage> drawn);
    // The view settings of the state in force.
    ViewSettings CurrentView() const;
    void SyncColorScaleMenu();
    void SyncPixelScaleMenu();
    void SyncInvertItem();
    void SyncMapMenu();
    void UpdateCaption();
    void SetRangeCaptions();
    void PaintPicture();            // fits the central area to the view's picture and repaints
    // Stores the window's place (also when moved and at exit), unless the
    // program chose it.
    void FormResize();
    // A size the user gave the window is kept and stored beside its place.
    void StoreUserSize();
    // With no map the picture is white, 300 by 20 pixels, as at start-up.
    void ShowEmptyPicture();
    // Keeps the window, frame included, inside its screen's available area.
    void KeepWindowInside();
    void RefreshProbe();
    // ---- Overlays (tform1_overlays.cpp) --------------------------------------
    // The overlays the state asks for over the map on show, read again where
    // they differ from those shown.
    void SyncOverlays();
    void SyncOverlayItems();
    void StoreOverlayFiles();
    // The files and step a command is reading, or else those in force, as a
    // command's job over the map on show.
    OverlayJob PendingChoice() const;
    void EndOverlayNotice();
    // What Save and Copy Picture give: the picture with the overlays drawn
    // as the batch run draws them.
    QImage PictureToSave();

    // ---- A raster too large to hold (tform1_tiles.cpp) -------------------------
    // Its grid is read a window at a time; the model is its shell.
    void TakeTiles(std::shared_ptr<GridSource> source);
    DrawOutcome DrawTiledPicture();
    void ShowTiledProbe(QPoint pixel);
    // Save: the whole picture drawn and written a band at a time.
    bool SaveTiledPicture(const QString& name, QString* error);
    // The status line's note on what the view shows of it.
    void ShowReading();
    // The exact ranges, found beside the view's reading, come in.
    void TakeExactRanges(const std::vector<float>& minimum, const std::vector<float>& maximum);

    // ---- Moving through the items (tform1_frames.cpp) -------------------------
    int FrameCount() const;  // the items, or the files of a series
    int FrameNumber() const; // 1-based: the one shown
    void StepFrame(int step);
    void ShowFrame(int number);
    void ShowItem(int item);
    ViewSettings ViewOfItem(int item) const;
    void PlayTick();
    void FrameDrawn();
    void Pause();
    void DrawAhead(int direction);
    // Before the model changes: playing stops and nothing is drawn from it.
    void DropFrames();
    void SyncFrameItems();

    // ---- A series of files (tform1_series.cpp) ---------------------------------
    // Opens `files` (any order) as a series in name order, showing the
    // first that reads.
    void OpenSeries(QStringList files);
    void EndSeries();
    void StoreSeries();
    // The series stored at the last exit, around the remembered map.
    void RestoreSeries();
    // Shows file `index` of the series, keeping the item by name; one that
    // does not read leaves the picture and says why in the notice.
    void ShowSeriesFile(int index);
    QString FrameName(int number) const;
    // The plot of the cell at pixel `pixel` of the picture, replacing the one shown.
    void PlotCell(QPoint pixel);

    // ---- Commands ------------------------------------------------------------
    void AskRangeValue(float& number, const QString& prompt, const Preference& preference,
                       QAction* item);

    // ---- Batch run -------------------------------------------------------------
    // Reads MapFileName and checks and applies the keyword values, up to the
    // refresh; a note ends the run. `ready` as for LoadMapFile.
    bool ReadBatchFile(std::optional<DataFileRead> ready = std::nullopt);
    bool DrawBatchPicture();   // a picture that cannot be made ends the run
    enum class BatchOutcome { Done, Stopped, SaveFailed };
    BatchOutcome RunBatch();
    bool SavePicture(const QImage& image, const QString& name);
    // `streamed`: the raster read a band of rows at a time, else the model.
    BatchOutcome SavePictureInBands(const QString& name, const BatchOverlay& overlay,
                                    StreamedRaster* streamed = nullptr);
    BatchOutcome SaveGeoPicture(const QImage* saved, const QString& name,
                                const BatchOverlay& overlay);
    void StopBatch(const QString& note);
    void ShowProgress(qint64 k, qint64 n, const QString& name);
    void EndProgressLine();
    // FRAMES=: one animation of the items or files (tform1_animation.cpp).
    BatchOutcome RunAnimation(const BatchPlan& plan, const AnimationChoice& animation,
                              BatchOverlay& overlay);
    // RANGE=ALL over the items every file of the plan draws, the files read
    // once for it; nullopt when a note has ended the run.
    std::optional<FoundRange> FindRangeOverFiles(const BatchPlan& plan);
    // RANGE=ALL over the file just read: the range of its items drawn.
    FoundRange FoundRangeOfFile() const;
    BatchChoice batchChoice_; // what the last file read was checked to draw

    // ---- The state -------------------------------------------------------------
    MainWindowState state_;
    MapModel model_;                // MapNames, MapValueIndex, Cells, ...
    int exitStatus_ = 0;

    // ---- Components of the form --------------------------------------------
    QMenuBar* MainMenu1 = nullptr;
    QMenu* File1 = nullptr;
    QAction* Load1 = nullptr;
    QAction* Save1 = nullptr;
    QAction* N2 = nullptr;
    QAction* UseScaleSettings1 = nullptr;
    QAction* Multiplier1 = nullptr;
    QAction* NumberScale = nullptr;
    QAction* ScaleTop1 = nullptr;
    QAction* N1 = nullptr;
    QAction* Exit1 = nullptr;
    QMenu* Map1 = nullptr;
    QMenu* ColorScale1 = nullptr;
    QMenu* PixelScale1 = nullptr;
    QAction* InvertColorScale1 = nullptr;   // the last item of the Color Scale menu
    QAction* About = nullptr;
    QAction* NoDataValue1 = nullptr;    // File, "No-data value...", checked while in force
    QAction* NoDataColour1 = nullptr;   // File, "No-data colour..."
    // The Pixel Scale menu's steps, below its nine items: Alt+Plus, Alt+Minus.
    QAction* LargerPixels = nullptr;
    QAction* SmallerPixels = nullptr;
    QMenu* View1 = nullptr;
    QAction* ZoomIn1 = nullptr;
    QAction* ZoomOut1 = nullptr;
    QAction* ZoomFit1 = nullptr;
    QAction* ZoomActual1 = nullptr;
    QAction* Reload1 = nullptr;
    QAction* FramesN = nullptr; // the separator after the Map menu's items
    QAction* NextItem1 = nullptr;
    QAction* PreviousItem1 = nullptr;
    QAction* Play1 = nullptr;
    QMenu* Speed1 = nullptr;
    QAction* RangeOfAllItems1 = nullptr;
    QAction* CopyPicture1 = nullptr;
    QAction* CopyValue1 = nullptr;
    QToolBar* FrameStrip = nullptr; // holds the frame bar, between picture and status line
    FrameBar* Frames = nullptr;
    std::unique_ptr<FrameAhead> Ahead;
    std::unique_ptr<PlayClock> Clock;
    int WaitingFor = 0;    // the item playing waits to be drawn, 0 for none
    int LastStep = 1;      // the direction of the last step, drawn ahead
    QString LastValueText; // the status line's last value, for Copy Value
    QAction* OpenSeries1 = nullptr;
    QAction* PlotCellValues1 = nullptr;
    CellPlot* Plot = nullptr;                 // made at the first plot, kept for the next
    QPoint LastHover{-1, -1};                 // the picture pixel last under the mouse
    bool SwitchingFile = false;               // a series' step is replacing the model
    QStringList SeriesArguments;              // several data files named on the command line
    std::unique_ptr<MapPrefetch> SeriesAhead; // the series' next file, read ahead
    QAction* Overlay1 = nullptr;
    QAction* RemoveOverlays1 = nullptr;
    QMenu* Graticule1 = nullptr;
    QAction* OverlayColour1 = nullptr;
    OverlayLoading* Overlays = nullptr;
    std::optional<OverlayJob> ShownJob;                  // what the overlays shown were read for
    std::shared_ptr<const OverlayGeometry> ShownOverlay; // nullptr: none shown
    QString OverlayNotice;      // the notice's text while it says why no overlay is shown
    QLabel* ZoomText = nullptr; // the zoom at the status line's right end
    std::unique_ptr<GridTiles> Tiles; // a raster too large to hold, read a window at a time
    MapModel TiledStrip;              // its shell but one row: draws and reads the bar strip
    enum class RangeFound : char { None, Reduced, Exact };
    std::vector<RangeFound> TiledRanges; // [1..VarCount]
    std::uint64_t TiledOpening = 0;      // counts the rasters opened tiled, for late ranges
    QLabel* ReadingText = nullptr;       // the status line's note on a reduced reading
    TProfile Profile;
    QTimer* ExecuteFromCommandLine = nullptr;

    StartupEnvironment Environment;
    QString FileArgument;   // the one data file named on the command line, made absolute
    PictureView* View = nullptr;
    QFileSystemWatcher* FileWatch = nullptr;
    QWidget* Notice = nullptr;      // a line over the top of the picture, never modal
    QLabel* NoticeText = nullptr;
    StatusLine* Status = nullptr;
    bool ReadingFile = false;       // a Load or Reload is reading: no other starts
    bool LoadDialogShown = false;   // the first Load opens in the remembered map's folder
    bool PlacedOnScreen = false;    // kept inside the screen at the first show
    // Where the program last moved the window to keep it on the screen; that
    // place is the program's, never stored as the user's.
    std::optional<QPoint> ProgramPlace;
    bool ProgramZooms = false;   // the zoom being set is the program's, not the user's
    bool ViewToReset = false;    // a newly loaded file: 100% when whole, else fitted
    ProgressLine Progress;          // the batch run's line on a terminal
    // The shown file as last read, to tell a change from a neighbour's.
    struct FileStamp {
        qint64 Size = -1;
        qint64 Modified = 0;   // milliseconds since the epoch
        quint64 Inode = 0;
        bool operator==(const FileStamp&) const = default;
    };
    FileStamp ShownStamp;
};

// Whether the command line names several data files and nothing else: the
// window opens them as a series.
bool NamesASeries(const QStringList& arguments);

// The least and greatest value of every item's cells, times `multiplier` as
// the picture compares them with the fixed range, rounded outwards to floats;
// cells without data left out. Found is false when no cell holds a value.
struct RangeOfValues {
    bool Found = false;
    float Bottom = 0.0f;
    float Top = 0.0f;
};
RangeOfValues LeastAndGreatest(const MapModel& model, float multiplier,
                               const NoDataSettings& noData);

// The About text: the program's paragraph, an empty line and two credit lines.
extern const QString AboutText;

} // namespace tv
