#include "platform/display_probe.h"

#include <cstring>

#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLibraryInfo>

namespace tv {

namespace {

// The X11 client library is what Qt's xcb plugin connects through; asking it
// directly checks the address, the server and its authorisation alike. It is
// loaded at run time so the build needs no X11 headers.
struct XcbLibrary {
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);

    XcbLibrary()
    {
        // Kept loaded: the xcb plugin loads the same library right after.
        void* library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
        if (!library)
            return;
        connect = reinterpret_cast<Connect>(::dlsym(library, "xcb_connect"));
        hasError = reinterpret_cast<HasError>(::dlsym(library, "xcb_connection_has_error"));
        disconnect = reinterpret_cast<Disconnect>(::dlsym(library, "xcb_disconnect"));
    }
    bool Loaded() const { return connect && hasError && disconnect; }

    Connect connect = nullptr;
    HasError hasError = nullptr;
    Disconnect disconnect = nullptr;
};

// Qt's Wayland plugin is a package of its own; without it a Wayland display
// is of no use to us.
bool WaylandPluginInstalled()
{
    QStringList folders{QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms")};
    for (const QString& folder : qEnvironmentVariable("QT_PLUGIN_PATH").split(u':', Qt::SkipEmptyParts))
        folders << folder + QStringLiteral("/platforms");
    const QString platformFolder = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!platformFolder.isEmpty())
        folders << platformFolder;
    for (const QString& folder : folders) {
        if (!QDir(folder).entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

QByteArray Named(const char* variable, const QByteArray& value)
{
    return QByteArray(variable) + '=' + value;
}

} // namespace

bool X11DisplayOpens(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    static const XcbLibrary xcb;
    if (!xcb.Loaded())
        return false;
    // Even a failed connection is an object that must be released.
    void* connection = xcb.connect(name.constData(), nullptr);
    if (!connection)
        return false;
    const bool opened = xcb.hasError(connection) == 0;
    xcb.disconnect(connection);
    return opened;
}

bool WaylandDisplayOpens(const QByteArray& name)
{
    if (name.isEmpty())
        return false;
    QByteArray path = name;
    if (!name.startsWith('/')) {
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    const bool opened =
        ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return opened;
}

DisplayVerdict ProbeDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM").trimmed();
    const QByteArray x11 = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    DisplayVerdict verdict;
    QByteArrayList unreachable;

    if (!platform.isEmpty()) {
        // The caller's choice, possibly a list Qt tries in turn: usable when
        // any entry is. Only the entries that need a display are tried.
        for (const QByteArray& entry : platform.split(';')) {
            // "name:option=value,..." names the plugin before its first colon.
            const qsizetype colon = entry.indexOf(':');
            const QByteArray name = (colon < 0 ? entry : entry.left(colon)).trimmed();
            if (name == "xcb") {
                if (X11DisplayOpens(x11)) {
                    verdict.Usable = true;
                    return verdict;
                }
                unreachable << Named("DISPLAY", x11);
            } else if (name.startsWith("wayland")) {
                const QByteArray socket = wayland.isEmpty() ? QByteArray("wayland-0") : wayland;
                if (WaylandDisplayOpens(socket)) {
                    verdict.Usable = true;
                    return verdict;
                }
                unreachable << Named("WAYLAND_DISPLAY", socket);
            } else if (!name.isEmpty()) {
                verdict.Usable = true;
                return verdict;
            }
        }
        verdict.Unreachable = QString::fromLocal8Bit(unreachable.join(", "));
        return verdict;
    }

    const bool x11Opens = X11DisplayOpens(x11);
    const bool waylandOpens = WaylandDisplayOpens(wayland) && WaylandPluginInstalled();
    if (!x11.isEmpty() && !x11Opens)
        unreachable << Named("DISPLAY", x11);
    if (!wayland.isEmpty() && !waylandOpens)
        unreachable << Named("WAYLAND_DISPLAY", wayland);
    if (!x11Opens && !waylandOpens) {
        verdict.Unreachable = QString::fromLocal8Bit(unreachable.join(", "));
        return verdict;
    }
    // Only what answered is handed to Qt, in the order Qt itself would prefer,
    // so that its plugin never meets a display it cannot open.
    QByteArrayList usable;
    if (waylandOpens)
        usable << "wayland";
    if (x11Opens)
        usable.insert(qgetenv("XDG_SESSION_TYPE") == "wayland" ? usable.size() : 0, "xcb");
    verdict.Usable = true;
    verdict.Platform = usable.join(';');
    return verdict;
}

} // namespace tv
