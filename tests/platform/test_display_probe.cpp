// Telling a display that can be opened from one that cannot, before Qt
// would abort on it.

#include <cstdlib>
#include <cstring>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/display_probe.h"
#include "support/dead_display.h"

namespace tv {
namespace {

// Sets the display variables for one case and puts the old ones back.
class DisplayEnvironment {
public:
    explicit DisplayEnvironment(const std::vector<std::pair<const char*, QByteArray>>& values)
    {
        // Every listed variable is cleared first, so the display of the machine running the tests
        // cannot affect a case.
        for (const char* name : kNames) {
            // qgetenv returns an empty array both for an unset variable and for an empty one, so
            // the flag is needed to restore the right state.
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        for (const auto& [name, value] : values)
            qputenv(name, value);
    }
    ~DisplayEnvironment()
    {
        for (const auto& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

private:
    // A case may set only variables named here; the destructor would not put any other back.
    static constexpr const char* kNames[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY",
                                             "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
};

// A socket that accepts connections, as a compositor's does.
class ListeningSocket {
public:
    explicit ListeningSocket(const QByteArray& path)
    {
        // If this fails, bind fails on the -1 and Listening returns false.
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The zeroed address supplies the terminator, provided the path is shorter than sun_path.
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        // Nothing calls accept: the kernel completes a connection to a listening socket while its
        // queue has room, and that is enough for a probe.
        listening_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
                     && ::listen(fd_, 4) == 0;
    }
    ~ListeningSocket() { ::close(fd_); }
    bool Listening() const { return listening_; }

private:
    int fd_ = -1;
    bool listening_ = false;
};

TEST(DisplayProbe, ADisplayWithNoServerCountsAsNone)
{
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray folder = QFile::encodeName(runtime.path());
    // Declared after the temporary folder, the socket is closed before the folder and the socket's
    // file in it are removed.
    const ListeningSocket compositor(folder + "/wayland-live");
    ASSERT_TRUE(compositor.Listening());
    const QByteArray dead = DeadX11Display();

    // With nothing set there is no display but also none to name as unreachable. Wayland asked for
    // without a socket name is reported under the default, wayland-0. In the list xcb;offscreen
    // the dead first entry is passed over and leaves no complaint, since the second one works.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QByteArray>> environment;
        bool usable;
        const char* unreachable;
    } cases[] = {
        {"nothing set", {}, false, ""},
        {"dead X display", {{"DISPLAY", dead}}, false, "DISPLAY="},
        {"dead X display asked for by name", {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", dead}}, false, "DISPLAY="},
        {"dead Wayland socket", {{"XDG_RUNTIME_DIR", folder}, {"WAYLAND_DISPLAY", "wayland-9"}}, false,
         "WAYLAND_DISPLAY=wayland-9"},
        {"Wayland asked for, no runtime folder", {{"QT_QPA_PLATFORM", "wayland"}}, false,
         "WAYLAND_DISPLAY=wayland-0"},
        {"Wayland asked for and listening",
         {{"QT_QPA_PLATFORM", "wayland"}, {"XDG_RUNTIME_DIR", folder}, {"WAYLAND_DISPLAY", "wayland-live"}},
         true, ""},
        {"absolute Wayland socket", {{"QT_QPA_PLATFORM", "wayland-egl"}, {"WAYLAND_DISPLAY", folder + "/wayland-live"}},
         true, ""},
        {"offscreen needs no display", {{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", dead}}, true, ""},
        {"a list is usable when one entry is", {{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", dead}}, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The object has to outlive the probe; the old variables return at the end of each round.
        const DisplayEnvironment environment(c.environment);
        const DisplayVerdict verdict = ProbeDisplay();
        EXPECT_EQ(verdict.Usable, c.usable);
        if (*c.unreachable) {
            // Only the start is compared, because the dead display's name is chosen at run time.
            EXPECT_TRUE(verdict.Unreachable.startsWith(QLatin1String(c.unreachable)))
                << verdict.Unreachable.toStdString();
        } else {
            EXPECT_TRUE(verdict.Unreachable.isEmpty()) << verdict.Unreachable.toStdString();
        }
        // An unusable verdict must not name a platform, even when the case asked for one.
        if (!c.usable) {
            EXPECT_TRUE(verdict.Platform.isEmpty());
        }
    }
}

} // namespace
} // namespace tv
