/*
 * Writes drawn pictures, one frame at a time, as an animated PNG or as an MP4 video. AddFrame
 * holds every frame to the size of the first, then passes it to PngStream, which writes into an
 * AtomicFile, or sends its rows over a socket to an ffmpeg process started with the first frame.
 * Commit comes after the last frame: it fills in the PNG's frame count, or waits for ffmpeg and
 * renames its temporary file. The first failure goes through State::Stop, which cleans up and
 * keeps the reason, and later calls only repeat it.
 */
#include "batch/animation_file.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include <QFileInfo>

#include "batch/png_stream.h"
#include "platform/atomic_file.h"
#include "platform/file_names.h"

// POSIX leaves this declaration to the program; posix_spawn below passes it on, so ffmpeg runs
// with this process's environment.
extern char** environ;

namespace tv {

const QString FfmpegMissingNote = QStringLiteral(
    "SAVE= names an MP4 video, which is made by the ffmpeg program, and ffmpeg is not on PATH. "
    "Install it (Debian's package ffmpeg), or save an animated PNG (SAVE=name.png).");

namespace {

// Always returns false, so a caller can report and leave in one statement. The error pointer may
// be null.
bool Fail(const QString& fileName, const QString& reason, QString* error)
{
    if (error) {
        *error = QStringLiteral("Cannot create file \"%1\". %2")
                     .arg(ShownFileName(QFileInfo(fileName).absoluteFilePath()), reason);
    }
    return false;
}

// strerror gives text in the locale's encoding, hence fromLocal8Bit and not fromUtf8.
QString ReasonOf(int errorNumber)
{
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// The resolution a new bitmap gets, as every saved PNG carries it.
int DefaultDotsPerMeter()
{
    // Worked out once, on first use. A fresh image that reports no resolution gets the fixed
    // number instead.
    static const int dotsPerMeter = [] {
        const QImage fresh(1, 1, QImage::Format_RGB32);
        return fresh.dotsPerMeterX() ? fresh.dotsPerMeterX() : 2834;
    }();
    return dotsPerMeter;
}

// Searches the folders of PATH in order and gives the first regular file this process may execute,
// or an empty string if there is none.
std::string ExecutableOnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The comparison is <= so that a colon at the very end still yields one last, empty entry,
    // which means the current folder. For "/a::/b" the entries are "/a", "" (taken as ".") and
    // "/b"; start is then 7, beyond the size of 6, and the loop ends.
    while (start <= folders.size()) {
        // find gives npos when no colon is left; the smaller of that and the size makes the last
        // entry end with the text.
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + program;
        struct stat info {};
        // The file type is tested as well, because a folder called ffmpeg would also pass the
        // access test.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

} // namespace

// Goes by the ending alone, in capitals or small letters; a name with neither ending gives no
// kind.
std::optional<AnimationKind> AnimationKindOfName(const QString& fileName)
{
    if (fileName.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        return AnimationKind::Png;
    if (fileName.endsWith(QStringLiteral(".mp4"), Qt::CaseInsensitive))
        return AnimationKind::Mp4;
    return std::nullopt;
}

// Lets a caller ask before any frame is drawn. StartVideo searches again for itself.
bool FfmpegOnPath()
{
    return !ExecutableOnPath("ffmpeg").empty();
}

// The smallest rectangle holding every pixel whose colour differs, or an empty one if none does.
// Both images must have the same size and 32-bit pixels, since the loops take the size from the
// first and read both as QRgb.
QRect ChangedRectangle(const QImage& a, const QImage& b)
{
    const int width = a.width();
    const int height = a.height();
    // These starting values describe an empty span, with left beyond the last column and right
    // before the first, so the first changed row sets both.
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        // A quick test that passes over equal rows. It also compares the unused top byte of each
        // pixel, so a row that gets past it may still hold equal colours; the masks below leave
        // that byte out.
        if (std::memcmp(rowA, rowB, std::size_t(width) * sizeof(QRgb)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int x = 0;
        // Looks only left of the edge found so far, since later rows can only widen the span. If
        // one row changes columns 3 to 7 and a later one only column 5, this stops at 3, the loop
        // from the right stops at 7, and the span stays 3 to 7.
        while (x < left && (rowA[x] & 0xFFFFFFu) == (rowB[x] & 0xFFFFFFu))
            ++x;
        left = std::min(left, x);
        int z = width - 1;
        while (z > right && (rowA[z] & 0xFFFFFFu) == (rowB[z] & 0xFFFFFFu))
            --z;
        right = std::max(right, z);
    }
    // Rows that differ only in the unused byte set top but leave left at the width and right at
    // -1; that counts as no change.
    if (top < 0 || right < left)
        return QRect();
    // A QRect made from two points includes both, so columns 3 to 7 give a width of 5.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// ---- The two kinds of file ----------------------------------------------------

struct AnimationFile::State {
    State(const QString& name, AnimationKind k, int delay)
        : fileName(name), kind(k), delayMs(delay), file(FileNameBytes(name))
    {
    }
    // An animation dropped before Commit ends here: ffmpeg is stopped and its temporary file
    // deleted. After a finished video only the error file is left to close.
    ~State() { StopVideo(); }

    // The one way out for a failure: it keeps the reason, cancels the PNG file, stops ffmpeg and
    // returns false.
    bool Stop(const QString& reason, QString* error)
    {
        // Only the first reason is kept, as later ones tend to be its consequences. An empty
        // reason is replaced, because an empty failure text means that nothing has failed.
        if (failure.isEmpty())
            failure = reason.isEmpty() ? QStringLiteral("The file could not be written.") : reason;
        file.Cancel();
        StopVideo();
        return Fail(fileName, failure, error);
    }

    // ---- Animated PNG
    bool AddPng(const QImage& frame, std::optional<QRect> changed, QString* error);
    // The error kept from a write comes first; the file's general error is the fallback.
    QString PngWriteFailure() const
    {
        const QString kept = file.WriteError();
        return kept.isEmpty() ? file.Error() : kept;
    }

    // ---- Video through ffmpeg
    bool StartVideo(QString* error);
    bool SendVideoFrame(const QImage& frame, QString* error);
    bool FinishVideo(QString* error);
    void StopVideo();
    QString FfmpegSays() const;

    QString fileName;
    AnimationKind kind;
    int delayMs;
    AtomicFile file;
    std::unique_ptr<PngStream> stream;
    // Frames added in full. While it is 0, the next frame counts as the first and opens the
    // output.
    std::int64_t frames = 0;
    // Set by the first frame and binding for the rest.
    int width = 0, height = 0;
    // Once this holds text, AddFrame and Commit do nothing but report it.
    QString failure;
    bool committed = false;

    std::string temporary; // the video as ffmpeg writes it, renamed at the end
    // -1 when no ffmpeg is running. It must be reset as soon as the process has been waited for,
    // since the system may give its number to another process, which StopVideo would then signal.
    pid_t child = -1;
    // This side's end of the socket, or -1. Closing it is how ffmpeg learns that there are no more
    // frames.
    int toChild = -1;
    // A nameless temporary file that takes ffmpeg's error output. Nothing has to read it while
    // ffmpeg runs, whereas a full pipe would make ffmpeg wait.
    std::FILE* childErrors = nullptr;
    std::vector<unsigned char> rows; // a few rows as RGB, padded to even sizes
};

// Stores the first frame whole, and of each later one only the given rectangle. The caller answers
// for that rectangle: a change outside it is not stored.
bool AnimationFile::State::AddPng(const QImage& frame, std::optional<QRect> given, QString* error)
{
    bool outOfMemory = false;
    const auto tooLarge = [&] {
        return QStringLiteral("The picture of %1 x %2 pixels is too large to encode.")
            .arg(width)
            .arg(height);
    };
    // The file is opened with the first frame, so nothing is opened for an animation that never
    // gets one.
    if (frames == 0) {
        if (!file.Open())
            return Stop(file.Error(), error);
        stream = std::make_unique<PngStream>(
            width, height, DefaultDotsPerMeter(), DefaultDotsPerMeter(),
            [this](const unsigned char* data, std::size_t bytes) {
                // A short write counts as a failure, and so does an error the file has kept from
                // an earlier write, as buffered data may fail only later.
                QIODevice& device = *file.Device();
                return device.write(reinterpret_cast<const char*>(data), static_cast<qint64>(bytes))
                        == static_cast<qint64>(bytes)
                    && file.WriteError().isEmpty();
            });
        // The count is put in place at the end, once known.
        if (!stream->Begin(true, 0, 0) || !stream->BeginFrame(0, 0, width, height, delayMs))
            return Stop(PngWriteFailure(), error);
        if (!stream->Add(frame, 0, height, &outOfMemory))
            return Stop(outOfMemory ? tooLarge() : PngWriteFailure(), error);
    } else {
        // Only what changed is stored; a frame like the one before is one
        // unchanged pixel, as a frame must have one.
        QRect changed = given ? given->intersected(frame.rect()) : frame.rect();
        if (changed.isEmpty())
            changed = QRect(0, 0, 1, 1);
        if (!stream->BeginFrame(changed.x(), changed.y(), changed.width(), changed.height(),
                                delayMs))
            return Stop(PngWriteFailure(), error);
        // Add is told only the rows to take; the columns of the rectangle went to BeginFrame.
        if (!stream->Add(frame, changed.y(), changed.height(), &outOfMemory))
            return Stop(outOfMemory ? tooLarge() : PngWriteFailure(), error);
    }
    return true;
}

// ---- ffmpeg -----------------------------------------------------------------

bool AnimationFile::State::StartVideo(QString* error)
{
    const std::string ffmpeg = ExecutableOnPath("ffmpeg");
    if (ffmpeg.empty())
        return Stop(FfmpegMissingNote, error);
    // ffmpeg writes a temporary beside the file, which takes its place once
    // the video is complete.
    const QByteArray target = FileNameBytes(fileName);
    // The temporary goes into the same folder, because rename works only within one file system.
    // "out/a.mp4" gives "out/.a.mp4.XXXXXX", and a bare "a.mp4" gives "./.a.mp4.XXXXXX".
    const int slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : target.left(slash + 1);
    const QByteArray base = slash < 0 ? target : target.mid(slash + 1);
    std::string pattern =
        folder.toStdString() + (slash < 0 ? "/." : ".") + base.toStdString() + ".XXXXXX";
    // mkstemp puts the chosen letters into the pattern itself and creates the file, which reserves
    // the name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return Stop(ReasonOf(errno), error);
    ::close(fd);
    // From here on StopVideo deletes the file if anything fails.
    temporary = pattern;

    childErrors = std::tmpfile();
    int pair[2];
    // A socket and not a pipe, so that send can be told not to raise SIGPIPE. Close-on-exec
    // matters too: if ffmpeg inherited this side's end, it would never see the end of its input.
    if (!childErrors || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return Stop(ReasonOf(errno), error);
    toChild = pair[0];

    // Even sizes for the video's chroma; the padding is white.
    const int paddedWidth = width + width % 2;
    const int paddedHeight = height + height % 2;
    const std::string size = std::to_string(paddedWidth) + "x" + std::to_string(paddedHeight);
    // A fraction keeps the rate exact: a delay of 40 ms gives 1000/40, or 25 frames a second. The
    // delay must be above 0.
    const std::string rate = "1000/" + std::to_string(delayMs);
    // "-y" is needed because mkstemp has already created the output file, and "-f mp4" because its
    // name does not end in .mp4. The "file:" prefix keeps a colon in the name from being read as a
    // protocol. The pixel format must match the three bytes a pixel that SendVideoFrame sends.
    std::vector<std::string> arguments = {"ffmpeg",
                                          "-hide_banner",
                                          "-loglevel",
                                          "error",
                                          "-y",
                                          "-f",
                                          "rawvideo",
                                          "-pixel_format",
                                          "rgb24",
                                          "-video_size",
                                          size,
                                          "-framerate",
                                          rate,
                                          "-i",
                                          "pipe:0",
                                          "-an",
                                          "-c:v",
                                          "libx264",
                                          "-pix_fmt",
                                          "yuv420p",
                                          "-movflags",
                                          "+faststart",
                                          "-f",
                                          "mp4",
                                          "file:" + temporary};
    std::vector<char*> argv;
    // The pointers lead into the strings of arguments, which must stay unchanged until posix_spawn
    // has returned.
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy made as descriptor 0 does not have close-on-exec set, so it is the end of the
    // socket that ffmpeg keeps.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fileno(childErrors), 2);
    // Returns the error number itself and does not report through errno, which is why ReasonOf
    // gets spawned below.
    const int spawned =
        ::posix_spawn(&child, ffmpeg.c_str(), &actions, nullptr, argv.data(), environ);
    // The child's end of the socket is closed here as well: while this process held it open, send
    // would not fail after ffmpeg had gone.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        // The process number is not defined after a failed spawn, and StopVideo must not signal
        // whatever it holds.
        child = -1;
        return Stop(QStringLiteral("ffmpeg cannot be started: ") + ReasonOf(spawned), error);
    }
    return true;
}

// What ffmpeg wrote to its error output, trimmed. The file position is shared with ffmpeg, so this
// is called only after the process has been waited for.
QString AnimationFile::State::FfmpegSays() const
{
    if (!childErrors)
        return {};
    std::fflush(childErrors);
    std::rewind(childErrors);
    std::string text;
    char buffer[4096];
    std::size_t got;
    // Keeps at most 16384 bytes, four full buffers, so that a flood of messages does not end up in
    // one error text.
    while ((got = std::fread(buffer, 1, sizeof buffer, childErrors)) > 0 && text.size() < 16384)
        text.append(buffer, got);
    return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// Sends the frame as rows of red, green and blue bytes, a chunk at a time. It waits whenever
// ffmpeg is behind, so frames do not pile up in memory.
bool AnimationFile::State::SendVideoFrame(const QImage& frame, QString* error)
{
    const int paddedWidth = width + width % 2;
    const int paddedHeight = height + height % 2;
    const std::size_t rowBytes = std::size_t(paddedWidth) * 3;
    constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
    // As many rows as fit in a chunk, but at least one for very wide pictures. A width of 1000
    // takes 3000 bytes a row, so 1048576 / 3000 gives 349 rows.
    const int rowsAChunk = static_cast<int>(std::max<std::size_t>(1, kChunkBytes / rowBytes));
    try {
        // The size is the same for every frame, so memory is allocated only for the first.
        rows.resize(rowBytes * std::size_t(rowsAChunk));
    } catch (const std::bad_alloc&) {
        return Stop(QStringLiteral("The picture of %1 x %2 pixels is too large to encode.")
                        .arg(width)
                        .arg(height),
                    error);
    }
    for (int y0 = 0; y0 < paddedHeight; y0 += rowsAChunk) {
        const int inChunk = std::min(rowsAChunk, paddedHeight - y0);
        // Filled with white before the pixels go in; the added column and row are never written
        // over and so stay white.
        std::fill(rows.begin(), rows.begin() + std::ptrdiff_t(rowBytes * std::size_t(inChunk)),
                  0xFF);
        // Stops at the real height: for a picture of 3 rows padded to 4, the fourth is sent but
        // never read from the frame.
        for (int r = 0; r < inChunk && y0 + r < height; ++r) {
            const auto* in = reinterpret_cast<const QRgb*>(frame.constScanLine(y0 + r));
            unsigned char* out = rows.data() + rowBytes * std::size_t(r);
            for (int x = 0; x < width; ++x) {
                // A QRgb holds red, green and blue from bit 16 downwards; each cast keeps only the
                // lowest byte.
                out[0] = static_cast<unsigned char>(in[x] >> 16);
                out[1] = static_cast<unsigned char>(in[x] >> 8);
                out[2] = static_cast<unsigned char>(in[x]);
                out += 3;
            }
        }
        const unsigned char* at = rows.data();
        std::size_t left = rowBytes * std::size_t(inChunk);
        // send may take only part of the data, so the loop goes on from where it stopped.
        while (left > 0) {
            // Without MSG_NOSIGNAL, writing after ffmpeg has ended would raise SIGPIPE, which by
            // default ends the whole process.
            const ssize_t sent = ::send(toChild, at, left, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0) {
                // ffmpeg has stopped; what it said is the reason.
                const int why = errno;
                ::close(toChild);
                toChild = -1;
                int status = 0;
                ::waitpid(child, &status, 0);
                child = -1;
                // Read after the wait above, when the message is complete. ffmpeg's own words are
                // preferred, as the errno says only that the connection broke.
                const QString says = FfmpegSays();
                return Stop(says.isEmpty() ? QStringLiteral("ffmpeg stopped: ") + ReasonOf(why)
                                           : QStringLiteral("ffmpeg: ") + says,
                            error);
            }
            at += sent;
            left -= std::size_t(sent);
        }
    }
    return true;
}

// The socket must be closed before the wait: ffmpeg finishes the video only at the end of its
// input, and otherwise each side would wait for the other.
bool AnimationFile::State::FinishVideo(QString* error)
{
    ::close(toChild);
    toChild = -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Reset before the status is judged, so that Stop does not signal a process that is already
    // gone.
    child = -1;
    // Death by a signal counts as a failure just like an exit code other than 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const QString says = FfmpegSays();
        return Stop(says.isEmpty() ? QStringLiteral("ffmpeg did not finish the video.")
                                   : QStringLiteral("ffmpeg: ") + says,
                    error);
    }
    // The mode a new file gets, or the one the file it replaces had.
    const QByteArray target = FileNameBytes(fileName);
    struct stat info {};
    mode_t mode;
    if (::stat(target.constData(), &info) == 0) {
        // Keeps the permission bits and drops the file type that st_mode also holds.
        mode = info.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is set to 0 and put back at once. With a
        // mask of 022 the mode becomes 0644; the chmod is needed because mkstemp creates its file
        // as 0600.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(temporary.c_str(), mode);
    // Puts the finished video in place in one step, over any older file. If this fails, temporary
    // still holds the name and Stop deletes the file.
    if (::rename(temporary.c_str(), target.constData()) != 0)
        return Stop(ReasonOf(errno), error);
    // The name no longer belongs to a temporary file, so StopVideo has nothing to delete.
    temporary.clear();
    return true;
}

// May be called at any stage and more than once, as each part is checked and then reset. ffmpeg is
// ended and waited for before its file is deleted, so it cannot still be writing there.
void AnimationFile::State::StopVideo()
{
    if (toChild >= 0) {
        ::close(toChild);
        toChild = -1;
    }
    if (child > 0) {
        ::kill(child, SIGTERM);
        int status = 0;
        // Waiting also removes the ended process from the system's table; a signal arriving here
        // only starts the wait again.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        child = -1;
    }
    if (!temporary.empty()) {
        ::unlink(temporary.c_str());
        temporary.clear();
    }
    if (childErrors) {
        std::fclose(childErrors);
        childErrors = nullptr;
    }
}

// ---- The file -----------------------------------------------------------------

AnimationFile::AnimationFile(const QString& fileName, AnimationKind kind, int delayMs)
    : state_(std::make_unique<State>(fileName, kind, delayMs))
{
}

// Defined here because the unique_ptr needs the complete State to delete it, and the header has
// only its declaration.
AnimationFile::~AnimationFile() = default;

std::int64_t AnimationFile::Frames() const
{
    return state_->frames;
}

// The rectangle is used for a PNG only; a video gets each frame whole. Any failure here is final
// for the animation, even a single frame of the wrong size.
bool AnimationFile::AddFrame(const QImage& frame, QString* error, std::optional<QRect> changed)
{
    State& s = *state_;
    if (!s.failure.isEmpty())
        return Fail(s.fileName, s.failure, error);
    // The rows are read as 32-bit QRgb values further on, so no other pixel format can be let
    // through.
    if (frame.format() != QImage::Format_RGB32 || frame.isNull())
        return s.Stop(QStringLiteral("A frame is not a drawn picture."), error);
    // Runs for one frame only: if that frame fails, the failure text set by Stop turns later calls
    // away before they get here.
    if (s.frames == 0) {
        s.width = frame.width();
        s.height = frame.height();
        if (s.kind == AnimationKind::Mp4 && !s.StartVideo(error))
            return false;
    } else if (frame.width() != s.width || frame.height() != s.height) {
        return s.Stop(
            QStringLiteral(
                "Frame %1 is %2 x %3 pixels, the first %4 x %5; an animation's frames are "
                "all of one size.")
                .arg(s.frames + 1)
                .arg(frame.width())
                .arg(frame.height())
                .arg(s.width)
                .arg(s.height),
            error);
    }
    const bool ok = s.kind == AnimationKind::Png ? s.AddPng(frame, changed, error)
                                                 : s.SendVideoFrame(frame, error);
    if (ok)
        ++s.frames;
    return ok;
}

// Called once, after the last frame. An animation without frames is a failure, as neither kind of
// file has been started.
bool AnimationFile::Commit(QString* error)
{
    State& s = *state_;
    if (!s.failure.isEmpty())
        return Fail(s.fileName, s.failure, error);
    if (s.frames == 0)
        return s.Stop(QStringLiteral("An animation needs at least one frame."), error);
    if (s.kind == AnimationKind::Mp4) {
        if (!s.FinishVideo(error))
            return false;
        s.committed = true;
        return true;
    }
    // The frame count, known only now, goes into the control chunk.
    const auto control = PngStream::AnimationControl(static_cast<std::uint32_t>(s.frames), 0);
    // End comes first, because it completes the stream through the same file; the control chunk
    // written at the start is then overwritten in its place with the real count.
    if (!s.stream->End()
        || !s.file.WriteAt(static_cast<qint64>(PngStream::kAnimationControlAt),
                           reinterpret_cast<const char*>(control.data()), control.size()))
        return s.Stop(s.PngWriteFailure(), error);
    if (!s.file.Commit())
        return s.Stop(s.file.Error(), error);
    s.committed = true;
    return true;
}

} // namespace tv
