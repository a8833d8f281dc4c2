#pragma once
// One file of many pictures: an animated PNG written by our own PNG stream,
// or an H.264 video made by the ffmpeg program from the frames piped to it
// as raw RGB. Frames are handed over as they are drawn and written at once,
// nothing of them kept; an animated PNG stores a frame that changes only in
// part as its changed rectangle. The file is put in place by Commit and is
// otherwise never seen, not even in part.

#include <cstdint>
#include <memory>
#include <optional>

#include <QImage>
#include <QRect>
#include <QString>

namespace tv {

enum class AnimationKind { Png, Mp4 };

// By the name's ending, in any letter case: ".png" or ".mp4"; else nullopt.
std::optional<AnimationKind> AnimationKindOfName(const QString& fileName);

// Whether a program named "ffmpeg" can be run from PATH.
bool FfmpegOnPath();

// The note for a video asked for where ffmpeg is not there.
extern const QString FfmpegMissingNote;

// The smallest rectangle holding every pixel in which `a` and `b` (same size,
// Format_RGB32) differ; an empty one when they are the same.
QRect ChangedRectangle(const QImage& a, const QImage& b);

class AnimationFile {
public:
    // `delayMs` is how long each frame is shown; the animated PNG plays for
    // ever, the video at 1000 / delayMs frames a second.
    AnimationFile(const QString& fileName, AnimationKind kind, int delayMs);
    ~AnimationFile(); // a file not committed leaves nothing behind
    AnimationFile(const AnimationFile&) = delete;
    AnimationFile& operator=(const AnimationFile&) = delete;

    // The next frame (Format_RGB32). Every frame has the first one's size.
    // `changed` is where it differs from the frame before (ChangedRectangle;
    // the whole frame when not given, always for the first); a video takes
    // every frame whole. Errors are worded as a picture's that cannot be saved:
    //   Cannot create file "<full name>". <reason>
    bool AddFrame(const QImage& frame, QString* error, std::optional<QRect> changed = std::nullopt);
    bool Commit(QString* error);

    std::int64_t Frames() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tv
