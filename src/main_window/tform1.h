#pragma once
// TForm1: the main window. It owns the map model, the picture, the settings
// component and every preference, wires the menus to the commands, and runs
// start-up, the batch run and the Exit command.

#include <array>
#include <cstdint>
#include <optional>

#include <QImage>
#include <QMainWindow>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "batch/batch_options.h"
#include "batch/command_line.h"
#include "map/data_file.h"
#include "map/map_model.h"
#include "map/map_picture.h"
#include "map/map_reader.h"
#include "support/position.h"
#include "support/profile.h"

class QAction;
class QMenu;
class QMenuBar;
class QPainter;
class QTimer;

namespace tv {

class PictureArea;
class PictureView;
class StatusLine;
struct Preference;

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
    int ExitStatus = 0;

    // ---- Main window state -------------------------------------------------
    QString LastDirectory;
    QString MapFileName;
    QString UnitText;
    MapModel Model;                                // MapNames, MapValueIndex, Cells, ...
    std::array<std::int32_t, kMaxMapItems + 1> CentralPercent{};   // [1..100]
    float RangeBottom = 0.0f;
    float RangeTop = 0.0f;
    float Multiplier = 0.0f;
    QImage Picture;
    std::int32_t ColorScaleIndex = 0;
    std::int32_t PixelScale = 0;
    std::int32_t CurrentMap = 0;
    std::int32_t VarCount = 0;
    bool Inverted = false;
    bool MapLoaded = false;
    bool SkipPercentPrompt = false;
    PositionOffset DialogOffset;
    PositionOffset AboutOffset;
    std::int16_t SavedLeft = 0;
    std::int16_t SavedTop = 0;
    bool BatchMode = false;
    BatchOptionTexts BatchOptions;
    int Tag = 0;                                   // 1 once start-up has finished
    NoDataSettings NoData;                         // the no-data value and colour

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
    QAction* About = nullptr;
    // Not in the menus: Ctrl+Plus and Ctrl+Minus step the pixel scale.
    QAction* LargerPixels = nullptr;
    QAction* SmallerPixels = nullptr;
    TProfile Profile;
    QTimer* ExecuteFromCommandLine = nullptr;

    // ---- Perceptual scales and cells without data (no_data_commands.cpp) ----
    QAction* NoDataValue1 = nullptr;    // File, "No-data value...", checked while in force
    QAction* NoDataColour1 = nullptr;   // File, "No-data colour..."
    // Checked: switches the value off. Unchecked: asks for it; OK puts it in force.
    void NoDataValue1Click();
    void NoDataColour1Click();
    // The Color Scale menu position of scale n (1..25): the eighteen stand at
    // 1..18, the seven tables at 22..28 after the Invert item
    // and their own separator.
    static int ColorScaleMenuPosition(int n);

    // ---- Map data file -----------------------------------------------------
    // Reads MapFileName and composes, then reports a malformed file.
    void ReadMapFile();
    void FreeMapData();
    void Load1Click();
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
    // What a read left out of a file (bands beyond the Map menu's 100 items).
    void TellLeftOut(const QString& note);
    // Shows what LoadMapFile left: the selected item, or the empty picture.
    void ShowLoadedMap();

    // ---- Picture, menus and caption ----------------------------------------
    // Refreshes, draws and shows; reports a picture that cannot be made and
    // returns false then.
    bool ComposePicture();
    // The five refreshes: menus' marks, Map captions, window caption and the
    // stored preferences.
    void RefreshState();
    struct DrawOutcome {
        bool Drawn = true;
        QString Message;   // why the picture could not be made
    };
    // Draws Picture from the state when a map is loaded, and shows it.
    DrawOutcome DrawPicture();
    // The view settings of the state in force.
    ViewSettings CurrentView() const;
    void SyncColorScaleMenu();
    void SyncPixelScaleMenu();
    void SyncInvertItem();
    void SyncMapMenu();
    void UpdateCaption();
    void PaintPicture();            // fits the central area to Picture and repaints
    void FormPaint(QPainter& painter);   // draws Picture at the top-left corner
    // Stores the window's place (also when moved and at exit), unless the
    // program chose it.
    void FormResize();
    bool FixedRangeInForce() const;
    // With no map the picture is white, 300 by 20 pixels, as at start-up.
    void ShowEmptyPicture();
    // The status line: what lies under pixel `pixel` of the picture.
    void ShowProbe(QPoint pixel);
    // Keeps the window, frame included, inside its screen's available area.
    void KeepWindowInside();

    // ---- Commands ------------------------------------------------------------
    void MapParamClick(QAction* item);
    void ColorRangeSelectClick(QAction* item);
    void PixelCellClick(QAction* item);
    void InvertColorScale1Click();
    void UseScaleSettings1Click();
    void NumberScaleClick();
    void ScaleTop1Click();
    void Multiplier1Click();
    void AboutClick();
    void Save1Click();
    void Exit1Click();
    // One step up or down the Pixel Scale menu, as choosing that item does.
    void StepPixelScale(int step);

    // ---- Batch run -------------------------------------------------------------
    bool ReadCommandLine();
    // Reads MapFileName and checks and applies the keyword values, up to the
    // refresh; a note ends the run. `ready` as for LoadMapFile.
    bool ReadBatchFile(std::optional<DataFileRead> ready = std::nullopt);
    bool DrawBatchPicture();   // a picture that cannot be made ends the run
    void ApplyBatchChoice(const BatchChoice& choice);
    void ExecuteFromCommandLineTimer();

    // The item of `menu` at 1-based position n, or nullptr.
    static QAction* ItemAt(QMenu* menu, int n);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateMenus();
    // The steps of start-up, in their order.
    bool AcceptCommandLine();
    bool PlaceSettingsFile();
    void EnterWorkingFolder();
    void ReadViewPreferences();
    void ReadFixedRange();
    void PlaceWindow();
    void StartPicture();
    void BuildPixelScaleMenu();
    void BuildColorScaleMenu();
    void BuildPerceptualScaleItems();
    void BuildNoDataItems();
    void ReadNoDataPreferences();
    void LoadRememberedMap();
    void OpenFileArgument();

    void SetRangeCaptions();
    void AskRangeValue(float& number, const QString& prompt, const Preference& preference,
                       QAction* item);
    enum class BatchOutcome { Done, Stopped, SaveFailed };
    BatchOutcome RunBatch();
    bool SavePicture(const QImage& image, const QString& name);
    void StopBatch(const QString& note);
    void ShowProgress(qint64 k, qint64 n, const QString& name);
    void EndProgressLine();

    void RefreshProbe();

    StartupEnvironment Environment;
    QString FileArgument;   // the one data file named on the command line, made absolute
    PictureArea* Area = nullptr;
    PictureView* View = nullptr;
    StatusLine* Status = nullptr;
    bool LoadDialogShown = false;   // the first Load opens in the remembered map's folder
    bool PlacedOnScreen = false;    // kept inside the screen at the first show
    // Where the program last moved the window to keep it on the screen; that
    // place is the program's, never stored as the user's.
    std::optional<QPoint> ProgramPlace;
    bool ProgressShown = false;
};

// The About text: the program's paragraph, an empty line and two credit lines.
extern const QString AboutText;

} // namespace tv
