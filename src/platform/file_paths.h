#pragma once
// Folders and paths by their bytes: the current folder read and changed
// without a round trip through the locale's encoding and without a fixed
// buffer, and the system's limits on a path checked before a name is used,
// so that a name is never cut short.

#include <optional>

#include <QString>

namespace tv {

// The longest path the system takes, in bytes (PATH_MAX without its NUL),
// and the longest single name in a folder (NAME_MAX).
inline constexpr int kMaxPathBytes = 4095;
inline constexpr int kMaxNameBytes = 255;

// The current folder, whatever its length; bytes that are not UTF-8 are kept
// as FileNameText keeps them. Empty when it cannot be read (removed since).
QString CurrentFolder();

// Makes `folder` current; false when it is empty or cannot be entered.
bool EnterFolder(const QString& folder);
// Makes the folder of `fileName` current, as a confirmed file dialog does; a
// name without a folder leaves the current one. False when it cannot be entered.
bool EnterFolderOf(const QString& fileName);

// `path` names a regular file (after following links). A FIFO or a device
// is not one: opening it could block, or read for ever.
bool IsRegularFile(const QString& path);
// Something of that name exists (after following links).
bool PathExists(const QString& path);

// What is wrong with `path` for the system, for a message, e.g.
//   the name "abc...xyz.BMP" has 300 bytes; at most 255 are allowed
// (a long name shown with "..." in its middle)
//   the path has 5000 bytes; at most 4095 are allowed
// nullopt when it is within the limits.
std::optional<QString> PathLimitProblem(const QString& path);

// The settings file's name for the executable `programPath`: its file name
// with the extension replaced by ".INI" ("tessaview" gives "tessaview.INI").
QString SettingsFileName(const QString& programPath);
// The settings file in `folder`, named whole.
QString SettingsFilePath(const QString& folder, const QString& programPath);

// `name` made absolute against `folder`, as a file dialog gives it: "." parts
// and doubled "/" dropped. ".." stays, since a link before it decides where
// it leads.
QString AbsoluteName(const QString& folder, const QString& name);

} // namespace tv
