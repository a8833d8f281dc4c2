// The Python module's native part: reading, drawing and saving through the
// program's own reader, drawing and picture writer. The Python package
// (python/tessaview/__init__.py) checks the arguments and documents them;
// here the work is done with the GIL released, on the program's own threads.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <QGuiApplication>
#include <QImage>

#include "array_model.h"
#include "batch/batch_options.h"
#include "batch/picture_saving.h"
#include "batch/png_stream.h"
#include "map/data_file.h"
#include "map/map_picture.h"
#include "map/perceptual_scales.h"
#include "platform/console.h"
#include "platform/file_names.h"
#include "platform/picture_font.h"
#include "platform/text_decoding.h"
#include "platform/text_rules.h"

namespace py = pybind11;

namespace tv::python {
namespace {

// A file that cannot be opened or written: OSError, with errno where known
// (so a missing file is FileNotFoundError).
struct OsFailure {
    // An errno value, or 0 where none is known; with 0 the translator below raises a plain OSError
    // with the message alone and leaves fileName out.
    int error = 0;
    std::string message;
    // The name's bytes just as Python gave them, handed back as bytes, so a name that is not valid
    // UTF-8 comes through unchanged.
    std::string fileName;
};

// A read model is never changed, so any number of threads may draw it.
struct Data {
    // Copies of a Data share this one model; a model made over a NumPy array also holds the
    // reference to that array until the last copy goes.
    std::shared_ptr<const MapModel> model;
    // Empty when the read left nothing to tell; Python then sees None.
    std::string note;
};

// A drawn picture, never changed after: Format_RGB32, as the program saves it.
struct Picture {
    QImage image;
};

// pybind11 decodes a std::string as UTF-8 when it makes a str, so Qt's text is turned into UTF-8
// before it goes into a message or a list.
std::string Utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// For messages only. An OsFailure carries the untouched bytes of the name beside this text.
std::string ShownName(const std::string& path)
{
    return Utf8(ShownFileName(FileNameText(QByteArray::fromStdString(path))));
}

// Why a file the reader could not open cannot be opened, for the errno.
int OpenError(const std::string& path)
{
    // O_NONBLOCK keeps this from hanging on a named pipe that nobody writes to, and O_CLOEXEC
    // keeps the descriptor out of any program started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        // The file opens now although the reader could not open it, so the cause is not known. A
        // general input error keeps the number from being 0, and the exception keeps its errno and
        // file name.
        return EIO;
    }
    return errno;
}

// Takes the path as bytes, since a file name on Linux need not be text. A malformed file becomes
// ValueError with the reader's own message, and one that cannot be opened becomes OsFailure.
Data Read(const py::bytes& pathBytes)
{
    // Copied out of the Python object while the GIL is held, so the read below touches no Python
    // memory.
    const std::string path = pathBytes;
    // Declared outside the block so that the result outlives it: the GIL is held again before
    // anything is thrown or returned to Python.
    DataFileRead got;
    {
        py::gil_scoped_release release;
        got = ReadDataFile(path);
    }
    switch (got.read.status) {
    case MapReadStatus::Ok:
        return Data{std::make_shared<const MapModel>(std::move(got.read.model)),
                    std::move(got.note)};
    case MapReadStatus::Malformed:
        throw py::value_error(got.read.error);
    case MapReadStatus::CannotOpen:
        break;
    }
    // The batch run's words for it on standard error.
    throw OsFailure{OpenError(path), "cannot open " + ShownName(path), path};
}

// A C-ordered float32 array arrives as it is; another one arrives as a converted copy, if NumPy
// can make it. Whichever array that is, the keeper holds it, so the model never points into freed
// memory.
Data FromArray(const py::array_t<float, py::array::c_style>& values,
               const std::vector<std::string>& names)
{
    // Checked before the shape is read, as shape(1) and shape(2) do not exist for an array of
    // fewer dimensions.
    if (values.ndim() != 3)
        throw py::value_error("the values must be bands x rows x columns");
    const ArrayShape shape{std::size_t(values.shape(0)), std::size_t(values.shape(1)),
                           std::size_t(values.shape(2))};
    const float* data = values.data();
    // The model may use the array's memory in place: it holds a reference
    // to the array, let go (under the GIL) with the last copy of the model.
    PyObject* held = py::object(values).release().ptr();
    // The last copy of the model may go on any thread, even one that has released the GIL, so the
    // deleter takes it before touching the reference count. Taking it again on a thread that
    // already has it does no harm.
    const std::shared_ptr<const void> keeper(held, [](const void* array) {
        py::gil_scoped_acquire gil;
        Py_DECREF(static_cast<PyObject*>(const_cast<void*>(array)));
    });
    // Holds either the model or the message saying why there is none; the message is thrown as
    // ValueError only after the GIL is back.
    std::variant<MapModel, std::string> made;
    {
        py::gil_scoped_release release;
        made = ModelOfArray(data, shape, names, keeper);
    }
    if (const std::string* why = std::get_if<std::string>(&made))
        throw py::value_error(*why);
    return Data{std::make_shared<const MapModel>(std::move(std::get<MapModel>(made))),
                std::string()};
}

const MapModel& ModelOf(const Data& data)
{
    return *data.model;
}

// Turns a map item, counted from 1, into its value position. Item 0, a negative item and one above
// VarCount raise ValueError with the program's own note.
int PositionOf(const MapModel& m, int item)
{
    if (item < 1 || item > m.VarCount)
        throw py::value_error(Utf8(MapNotFoundNote));
    return m.MapValueIndex[std::size_t(item)];
}

// Builds a new float32 array of rows x columns for one item, with NaN wherever the cell has no
// data.
py::array_t<float> ValuesOf(const Data& data, int item)
{
    const MapModel& m = ModelOf(data);
    // A slot below 0 means that no cell holds this position, and the whole result becomes NaN.
    const int slot = m.ValueSlot(PositionOf(m, item));
    // MaxRow and MaxColumn are one more than the last row and column: a MaxRow of 5 means rows 1
    // to 4.
    const py::ssize_t rows = m.MaxRow - 1, columns = m.MaxColumn - 1;
    py::array_t<float> out(std::vector<py::ssize_t>{rows, columns});
    // The pointer is fetched while the GIL is held. No Python code has seen the new array yet, so
    // it can be filled with the GIL released.
    float* o = out.mutable_data();
    {
        py::gil_scoped_release release;
        for (int r = 1; r <= rows; ++r) {
            // The output pointer advances once a cell and is not reset between rows, which matches
            // the array's C order: in a grid of 2 x 3, cell (2, 1) goes to o[3].
            for (int c = 1; c <= columns; ++c, ++o) {
                const float* cell = m.Cell(r, c);
                *o = cell && slot >= 0 ? cell[slot] : std::numeric_limits<float>::quiet_NaN();
            }
        }
    }
    return out;
}

// The model's names are counted from 1 and the Python list from 0, so item n stands at index n -
// 1.
py::list ItemNames(const Data& data)
{
    const MapModel& m = ModelOf(data);
    py::list names;
    for (int n = 1; n <= m.VarCount; ++n)
        names.append(py::str(Utf8(TextOfBytes(m.MapNames[std::size_t(n)]))));
    return names;
}

// Ordered by value position and not by map item: the range of item n is found at index
// PositionOf(n) - 1 of this list.
py::list Ranges(const Data& data)
{
    const MapModel& m = ModelOf(data);
    py::list ranges;
    for (int p = 1; p <= m.VarCount; ++p)
        ranges.append(py::make_tuple(m.VarMinimum[std::size_t(p)], m.VarMaximum[std::size_t(p)]));
    return ranges;
}

// An empty WKT string means that no reference system is known and becomes None, which Python code
// can test for directly.
py::object Crs(const Data& data)
{
    const std::string& wkt = ModelOf(data).Source.CrsWkt;
    return wkt.empty() ? py::object(py::none()) : py::object(py::str(wkt));
}

py::object GeoTransform(const Data& data)
{
    const DataSource& source = ModelOf(data).Source;
    if (!source.HasGeoTransform)
        return py::none();
    const auto& g = source.GeoTransform;
    return py::make_tuple(g[0], g[1], g[2], g[3], g[4], g[5]);
}

// The "_draw" binding fills this by position in a braced list, so a field added, removed or moved
// here must be changed there in the same way. That binding gives every field, so these defaults do
// not reach Python callers.
struct DrawRequest {
    int item = 1;
    int percent = 90;
    int scale = 9;
    bool inverted = false;
    int pixel = 1;
    bool fixedRange = false;
    float bottom = 0.0f;
    float top = 1.0f;
    float multiplier = 1.0f;
    std::string unit;
    bool noDataInForce = false;
    float noDataValue = 0.0f;
    std::uint32_t noDataColor = NoDataSettings::kWhite;
};

// Copies the request into a ViewSettings, leaving what the request does not name at its default,
// and draws with the GIL released. A picture that cannot be drawn raises ValueError with the
// drawing code's message.
Picture Draw(const Data& data, const DrawRequest& request)
{
    const MapModel& m = ModelOf(data);
    // Called only for its check: an item out of range raises ValueError before any drawing starts.
    PositionOf(m, request.item);
    ViewSettings view;
    view.CurrentMap = request.item;
    view.CentralPercent = request.percent;
    view.PixelScale = request.pixel;
    view.Inverted = request.inverted;
    view.ColorScaleIndex = request.scale;
    view.FixedRange = request.fixedRange;
    view.RangeBottom = request.bottom;
    view.RangeTop = request.top;
    view.Multiplier = request.multiplier;
    view.UnitText = CutToLength(QString::fromStdString(request.unit));
    view.NoData.InForce = request.noDataInForce;
    view.NoData.Value = request.noDataValue;
    view.NoData.Color = request.noDataColor;
    Picture picture;
    QString error;
    bool drawn = false;
    {
        py::gil_scoped_release release;
        drawn = DrawMapPicture(m, view, picture.image, &error);
    }
    if (!drawn)
        throw py::value_error(Utf8(error));
    return picture;
}

// SaveBitmapCopy reports a failure as text without an errno, so the failure carries 0 and Python
// gets a plain OSError.
void Save(const Picture& picture, const py::bytes& nameBytes)
{
    const std::string name = nameBytes;
    const QString fileName = FileNameText(QByteArray::fromStdString(name));
    QString error;
    bool saved = false;
    {
        py::gil_scoped_release release;
        saved = SaveBitmapCopy(picture.image, fileName, &error);
    }
    if (!saved)
        throw OsFailure{0, Utf8(error), name};
}

// The bytes a saved PNG file holds.
py::bytes PngBytes(const Picture& picture)
{
    const QImage& image = picture.image;
    std::string bytes;
    bool written = false;
    bool outOfMemory = false;
    {
        py::gil_scoped_release release;
        // The stream hands over its output in pieces, which the callback gathers in a string of
        // its own. It takes size and resolution from the picture itself.
        PngStream stream(image.width(), image.height(), image.dotsPerMeterX(),
                         image.dotsPerMeterY(),
                         [&bytes](const unsigned char* data, std::size_t size) {
                             bytes.append(reinterpret_cast<const char*>(data), size);
                             return true;
                         });
        written = stream.Begin() && stream.Add(image, 0, image.height(), &outOfMemory);
    }
    if (!written)
        throw std::bad_alloc();
    // Making the Python object copies the string and needs the GIL, so it waits until the release
    // above has ended.
    return py::bytes(bytes);
}

// Height x width x 3 bytes, red, green, blue, straight over the picture's
// own pixels: in memory each RGB32 pixel is blue, green, red, unused, so the
// view starts at the red byte and steps back one byte a colour.
py::buffer_info PixelView(const Picture& picture)
{
    const QImage& image = picture.image;
    // constBits() gives the shared pixels, where bits() could make a copy of them first. The cast
    // is needed only because buffer_info takes a plain pointer; the last argument below marks the
    // view read-only.
    auto* bits = const_cast<uchar*>(image.constBits());
    // Colour c of pixel (y, x) lies at bits + 2 + y * bytesPerLine + 4 * x - c. In the first row,
    // the green (c = 1) of pixel 1 is byte 2 + 4 - 1 = 5.
    return py::buffer_info(
        bits + 2, 1, py::format_descriptor<std::uint8_t>::format(), 3,
        {py::ssize_t(image.height()), py::ssize_t(image.width()), py::ssize_t(3)},
        {py::ssize_t(image.bytesPerLine()), py::ssize_t(4), py::ssize_t(-1)}, true);
}

// The picture font needs a QGuiApplication. Without one in the process the
// module makes its own on Qt's offscreen platform (never a display), kept for
// the life of the process; the C locale Python runs with is left as it was.
void EnsureGuiApplication()
{
    // An application the process already has is used as it stands, with its own platform and
    // message handler left alone.
    if (QCoreApplication::instance())
        return;
    // Qt's chatter (a missing runtime folder) is nothing a Python user can
    // act on; critical and fatal messages still reach standard error.
    qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                WriteConsoleLine(qFormatLogMessage(type, context, message));
        });
    // QGuiApplication keeps referring to argc and argv for as long as it lives and may take out
    // the options it recognises. They are therefore static and writable, and argc must match the
    // number of strings in argv.
    static int argc = 3;
    static char name[] = "tessaview", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // Copied into a string, because a later setlocale call may overwrite the text this pointer
    // leads to.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // Never destroyed: Python may still draw while its interpreter ends.
    new QGuiApplication(argc, argv);
    // Qt sets the process's locale from the environment when the application is made; this puts
    // the earlier one back, so number parsing and printing in other C code stays the same.
    std::setlocale(LC_ALL, locale.c_str());
    // The font is loaded once here, not first by several threads at once.
    PictureTextHeight();
}

} // namespace
} // namespace tv::python

// Runs when the module is first imported. Names with a leading underscore are meant for the Python
// package, which wraps them.
PYBIND11_MODULE(_tessaview, module)
{
    using namespace tv;
    using namespace tv::python;
    module.doc() = "Tessaview's reader, drawing and picture writer; use the tessaview package.";

    // Comes first, so that a failure to start Qt stops the import and no drawing can be asked for
    // without the font.
    tv::python::EnsureGuiApplication();

    // Only OsFailure is caught here; any other exception leaves the lambda again, and pybind11
    // offers it to its remaining translators.
    py::register_exception_translator([](std::exception_ptr failure) {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const OsFailure& e) {
            // Python's OSError picks its own subclass when called with an errno and a message:
            // ENOENT gives a FileNotFoundError. With the message alone it stays OSError.
            const py::object error =
                e.error ? py::module_::import("builtins")
                              .attr("OSError")(e.error, e.message, py::bytes(e.fileName))
                        : py::module_::import("builtins").attr("OSError")(e.message);
            // The type is asked of the finished object, since it may be a subclass of OSError.
            PyErr_SetObject(error.get_type().ptr(), error.ptr());
        }
    });

    // The program's own messages under short keys, so that Python code can raise the same words as
    // the program.
    py::dict notes;
    notes["file"] = Utf8(FileNotFoundNote);
    notes["map"] = Utf8(MapNotFoundNote);
    notes["color"] = Utf8(ColorNotFoundNote);
    notes["pixel_range"] = Utf8(PixelOutOfRangeNote);
    notes["pixel_whole"] = Utf8(PixelNotWholeNote);
    notes["range"] = Utf8(RangeNotNumbersNote);
    notes["fact"] = Utf8(FactorNotNumberNote);
    notes["nodata"] = Utf8(NoDataNotNumberNote);
    notes["nodata_color"] = Utf8(NoDataColorNote);
    module.attr("_notes") = notes;

    // Scales are numbered from 1, so the name of scale n is at index n - 1.
    py::list scales;
    for (int n = 1; n <= kAllColorScaleCount; ++n)
        scales.append(py::str(ScaleName(n)));
    module.attr("_scales") = scales;

    // No constructor is bound, so calling Data() from Python raises TypeError; objects come from
    // _read and _from_array below.
    py::class_<Data>(module, "Data", R"(What a data file or an array holds, as the program reads it.

Made by tessaview.read(path), or by tessaview.draw() from an array. Never
changed once made, so several threads may draw it at once.)")
        .def_property_readonly("items", &ItemNames, "The map items' names, item 1 first.")
        .def_property_readonly(
            "ranges", &Ranges,
            "(bottom, top) of each value position, position 1 first: the ranges\n"
            "the window draws with until a fixed range is set.")
        .def_property_readonly(
            "shape",
            [](const Data& d) {
                return py::make_tuple(d.model->MaxRow - 1, d.model->MaxColumn - 1);
            },
            "(rows, columns) of the grid.")
        .def_property_readonly("crs", &Crs,
                               "The raster's coordinate reference system as WKT, or None.")
        .def_property_readonly(
            "epsg",
            [](const Data& d) {
                // A code of 0 stands for no known code and becomes None.
                return d.model->Source.Epsg ? py::object(py::int_(d.model->Source.Epsg))
                                            : py::object(py::none());
            },
            "The CRS's EPSG code where known, or None.")
        .def_property_readonly("geotransform", &GeoTransform,
                               "The raster's geotransform in GDAL's order (x0, dx/column, dx/row,\n"
                               "y0, dy/column, dy/row), or None.")
        .def_property_readonly(
            "reader",
            [](const Data& d) {
                const std::string& reader = d.model->Source.Reader;
                return reader.empty() ? py::object(py::none()) : py::object(py::str(reader));
            },
            "Which reader took the file: \"map data file\", GDAL's driver name\n"
            "(\"GTiff\", ...) or \"array\"; None where the reader does not say.")
        .def_property_readonly(
            "note",
            [](const Data& d) {
                return d.note.empty() ? py::object(py::none()) : py::object(py::str(d.note));
            },
            "What a successful read left out (bands beyond the 100 items), or None.")
        .def("_position", [](const Data& d, int item) { return PositionOf(*d.model, item); })
        .def("_values", &ValuesOf);

    // py::buffer_protocol() is what lets def_buffer work. A NumPy array made over the pixels keeps
    // this Picture alive while it is in use.
    py::class_<Picture>(module, "Picture", py::buffer_protocol(),
                        R"(A drawn picture: the grid, the colour bar, its ticks and labels.

numpy.asarray(picture) is a read-only uint8 array of height x width x 3
(red, green, blue) over the picture's own pixels, made without a copy.
save() writes the file a batch run writes; in Jupyter the picture shows
itself (_repr_png_). Never changed once drawn.)")
        .def_buffer(&PixelView)
        .def_property_readonly(
            "width", [](const Picture& p) { return p.image.width(); }, "Width in pixels.")
        .def_property_readonly(
            "height", [](const Picture& p) { return p.image.height(); }, "Height in pixels.")
        .def_property_readonly(
            "shape",
            [](const Picture& p) { return py::make_tuple(p.image.height(), p.image.width(), 3); },
            "(height, width, 3), the shape of numpy.asarray(picture).")
        .def("_save", &Save)
        .def("_repr_png_", &PngBytes,
             "The picture as the bytes of a PNG file, as save(\"x.png\") writes them.")
        .def("__repr__", [](const Picture& p) {
            return "<tessaview.Picture " + std::to_string(p.image.width()) + " x "
                 + std::to_string(p.image.height()) + ">";
        });

    module.def("_read", &Read);
    module.def("_from_array", &FromArray);
    // For tests: where a Data's values lie, and whether they are another's.
    module.def("_values_address", [](const Data& data) {
        return py::make_tuple(reinterpret_cast<std::uintptr_t>(ModelOf(data).Values.data()),
                              ModelOf(data).Values.Borrowed());
    });
    // The arguments have neither names nor defaults here, so a caller must pass all of them in
    // this order.
    module.def("_draw", [](const Data& data, int item, int percent, int scale, bool inverted,
                           int pixel, bool fixedRange, float bottom, float top, float multiplier,
                           const std::string& unit, bool noDataInForce, float noDataValue,
                           std::uint32_t noDataColor) {
        return Draw(data,
                    DrawRequest{item, percent, scale, inverted, pixel, fixedRange, bottom, top,
                                multiplier, unit, noDataInForce, noDataValue, noDataColor});
    });
    module.def("_color_of_hex", [](const std::string& text) -> py::object {
        // Text that is no colour gives None and raises nothing, which leaves the error to the
        // caller. The test is on whether there is a result, not on its number, so a colour of 0
        // still comes back as 0.
        const auto color = ColorOfHexText(QString::fromStdString(text));
        return color ? py::object(py::int_(*color)) : py::object(py::none());
    });
}
