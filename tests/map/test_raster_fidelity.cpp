// Every raster reads as GDAL itself reads it: the driver gdalinfo names,
// side-car metadata, masks and alpha bands as holes, signed bytes, every
// row, what a real cannot hold left out with a note, and every item named
// uniquely. Each case is made here with GDAL, read by the reader in a
// process of its own (raster_read_alone: there it registers only its own
// drivers, as in the program), and compared with GDAL's own reading of the
// same file through its C API.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <gdal_priv.h>
#include <ogr_spatialref.h>

#include "map/data_file.h"
#include "map/raster_process.h"
#include "map/raster_reader.h"
#include "support/as_nobody.h"
#include "support/netcdf_fixtures.h"
#include "support/raster_fixtures.h"

namespace tv {
namespace {

// The model as raster_read_alone prints it.
struct AloneRead {
    // Stays -1 when the program cannot be started or prints no status line, so the check for Ok in
    // the tests fails instead of passing on an empty reading.
    int status = -1;
    std::string error, note, reader;
    // The two maxima are one more than GDAL's counts of columns and rows: a raster of 3 x 2 pixels
    // gives 4 and 3.
    int maxColumn = 0, maxRow = 0, varCount = 0;
    std::vector<std::string> names;
    // Row and column count from 1. A pixel that is a hole in every band must have no entry at all;
    // a hole in some bands is a NaN among the bits.
    std::map<std::pair<int, int>, std::vector<std::uint32_t>> cells; // (row, column): value bits
};

// Makes one shell word of the text. Inside single quotes the shell changes nothing, so just the
// quote itself needs care: it closes the word, adds an escaped quote and opens the word again. The
// text it's becomes 'it'\''s'.
std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the reader through the shell, gathers what it prints to the end, then sorts the lines by
// their first word. Lines with another first word are passed over, and what no line sets keeps its
// default.
AloneRead ReadAlone(const std::string& path)
{
    AloneRead r;
    // popen hands the command to a shell, hence the quoting of both paths, which may hold blanks.
    // Error output is dropped so that messages of the libraries do not fill the test's own.
    std::FILE* pipe =
        ::popen((Quoted(TV_RASTER_READ_ALONE) + " " + Quoted(path) + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return r;
    std::string text;
    char buffer[65536];
    // The output is read in blocks, as bytes; fread gives 0 at its end, or on a failure, and that
    // ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        text.append(buffer, got);
    ::pclose(pipe);
    std::istringstream in(text);
    std::string line;
    // substr throws when its start lies past the end. A bare "error" is 5 characters long and is
    // asked for from 6, so the size is looked at first and the answer is an empty text.
    const auto rest = [&](std::size_t from) {
        return line.size() > from ? line.substr(from) : std::string();
    };
    while (std::getline(in, line)) {
        if (line.rfind("status ", 0) == 0)
            r.status = std::stoi(rest(7));
        else if (line.rfind("error ", 0) == 0 || line == "error")
            r.error = rest(6);
        else if (line.rfind("note ", 0) == 0 || line == "note")
            r.note = rest(5);
        else if (line.rfind("reader ", 0) == 0 || line == "reader")
            r.reader = rest(7);
        else if (line.rfind("grid ", 0) == 0)
            std::istringstream(rest(5)) >> r.maxColumn >> r.maxRow >> r.varCount;
        else if (line.rfind("name ", 0) == 0 || line == "name")
            r.names.push_back(rest(5));
        else if (line.rfind("cell ", 0) == 0) {
            // The line "cell 2 3 40600000" means row 2, column 3 and one item, whose bits in
            // hexadecimal are those of 3.5.
            std::istringstream cell(rest(5));
            int row = 0, column = 0;
            cell >> row >> column;
            // The entry is made here, before any value is read, so a cell line without values
            // still counts as a cell that the reader gave.
            std::vector<std::uint32_t>& bits = r.cells[{row, column}];
            for (std::string hex; cell >> hex;)
                bits.push_back(std::uint32_t(std::stoul(hex, nullptr, 16)));
        }
    }
    return r;
}

// The bits of a float as an integer, copied because reading the float through an integer pointer
// is undefined. Comparing bits tells -0 from 0 and shows a difference in the last place, which a
// comparison with a tolerance would hide.
std::uint32_t Bits(float f)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// The reader's cells against GDAL's pixels: the first that differs is named.
::testing::AssertionResult ReadsAsGdal(const char*, const char*, const AloneRead& ours,
                                       const GdalReading& gdal)
{
    if (!gdal.opened)
        return ::testing::AssertionFailure() << "GDAL cannot read the file itself";
    // The shape comes first, since the loops below take their bounds from GDAL alone. Extra rows,
    // columns or items of the reader's would otherwise go unseen.
    if (ours.maxColumn != gdal.columns + 1 || ours.maxRow != gdal.rows + 1
        || ours.varCount != int(gdal.bands.size()))
        return ::testing::AssertionFailure()
            << "the reader gives " << ours.maxColumn - 1 << " x " << ours.maxRow - 1
            << " pixels of " << ours.varCount << " items; GDAL " << gdal.columns << " x "
            << gdal.rows << " of " << gdal.bands.size() << " bands";
    for (int y = 0; y < gdal.rows; ++y)
        for (int x = 0; x < gdal.columns; ++x) {
            // GDAL's values lie row after row from the top: in a raster of 3 columns, pixel (2, 1)
            // has index 1 * 3 + 2 = 5.
            const std::size_t i = std::size_t(y) * std::size_t(gdal.columns) + std::size_t(x);
            bool any = false;
            for (const std::vector<float>& band : gdal.bands)
                any = any || !std::isnan(band[i]);
            // Pixels count from 0 with x first, cells from 1 with the row first: pixel (2, 0) is
            // looked up as row 1, column 3.
            const auto found = ours.cells.find({y + 1, x + 1});
            if (!any) {
                // An entry that holds nothing but NaN is refused too: a pixel without data must be
                // absent, not present and empty.
                if (found != ours.cells.end())
                    return ::testing::AssertionFailure()
                        << "pixel (" << x << ", " << y
                        << ") is a hole in every band to GDAL, not to the reader";
                continue;
            }
            if (found == ours.cells.end())
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y
                    << ") holds data to GDAL but is empty to the reader";
            for (std::size_t b = 0; b < gdal.bands.size(); ++b) {
                const float want = gdal.bands[b][i];
                const std::uint32_t got = found->second[b];
                float gotValue = 0;
                std::memcpy(&gotValue, &got, sizeof gotValue);
                // A NaN has many bit patterns, so where GDAL has a hole any NaN of the reader's
                // will do. Other values must agree in every bit.
                if (std::isnan(want) ? !std::isnan(gotValue) : got != Bits(want))
                    return ::testing::AssertionFailure()
                        << "pixel (" << x << ", " << y << ") of band " << b + 1 << " is "
                        << ExactText(gotValue) << " to the reader and " << ExactText(want)
                        << " to GDAL";
            }
        }
    return ::testing::AssertionSuccess();
}

// Gives each test an empty folder of its own and removes it afterwards. The functions that make
// the cases' files get the fixture itself, and so write into the folder of the running test.
class RasterFidelity : public ::testing::Test {
public:
    void SetUp() override
    {
        // The fixtures and ReadAsGdal need GDAL's drivers in this process. The call may be
        // repeated, so doing it before each test does no harm.
        GDALAllRegister();
        // The process number and the test's name keep apart tests that run at the same time.
        dir = std::filesystem::temp_directory_path()
            / ("tv_fidelity_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers come round again, so a broken-off run may have left a folder of this
        // name. A stale side-car or .hdr in it could change how GDAL reads a new file.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Binary mode keeps the bytes as given. The stream is a temporary, closed at the end of the
    // statement, so the file is complete when the method returns.
    void WriteText(const std::string& name, const std::string& text) const
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    std::filesystem::path dir;
};

// A raw ENVI header: ENVI reads any same-named file beside it as raw bytes.
const char* const kEnviHeader =
    "ENVI\nsamples = 3\nlines = 2\nbands = 1\nheader offset = 0\n"
    "file type = ENVI Standard\ndata type = 1\ninterleave = bsq\nbyte order = 0\n";

// Three columns by two rows, the top row first, with no two values alike: a reading that is
// flipped, mirrored or shifted cannot pass. The hole is pixel (2, 0). The numbers are exact in
// binary, so they can be compared bit for bit.
RasterGrid Asymmetric()
{
    return {3, 2, {{3.5f, 4.25f, NAN, -2.0f, 6.5f, 25.5f}}, {}};
}

// The same shape in whole numbers from 0 to 255 and without a hole, for the files written as
// GDT_Byte.
RasterGrid Bytes()
{
    return {3, 2, {{3, 4, 9, 2, 6, 25}}, {}};
}

// The driver belongs to GDAL's manager and must not be deleted by the caller. The result is null
// when this GDAL has no driver of that name.
GDALDriver* Driver(const char* name)
{
    return GetGDALDriverManager()->GetDriverByName(name);
}

// Fills a whole band from doubles, which GDAL converts to the band's own type. The values go row
// by row from the top, and there must be width times height of them, since RasterIO takes no count
// to check. The vector is a copy because RasterIO wants a pointer it could write through.
bool Write(GDALDataset* ds, int band, std::vector<double> values)
{
    return ds->GetRasterBand(band)->RasterIO(
               GF_Write, 0, 0, ds->GetRasterXSize(), ds->GetRasterYSize(), values.data(),
               ds->GetRasterXSize(), ds->GetRasterYSize(), GDT_Float64, 0, 0, nullptr)
        == CE_None;
}

// A TIFF of old-style JPEG compression: GDAL's JPEG stream of the image,
// with the tags that point into it. libtiff only reads such files.
bool WriteOldStyleJpegTiff(const std::string& jpegPath, const std::string& tiffPath, int width,
                           int height)
{
    // The file is put together in memory in this order: 8 bytes of header, the JPEG stream, the
    // three sample sizes, the directory of tags. The offsets are worked out beforehand, so a part
    // added or moved must change them as well.
    std::ifstream in(jpegPath, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (jpeg.empty())
        return false;
    // The length is given because the fourth byte is a zero, at which a plain C string would end.
    // "II" announces the low byte first, which u16 and u32 below must keep to.
    std::string out = std::string("II*\0", 4);
    const auto u16 = [&](unsigned v) {
        out += char(v & 0xFF);
        out += char(v >> 8 & 0xFF);
    };
    // The low half goes first, to match u16: 0x01020304 is written as 04 03 02 01.
    const auto u32 = [&](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const std::uint32_t jpegAt = 8;
    // An odd stream is padded by one byte, because TIFF wants its offsets even: 1001 bytes of JPEG
    // put the sample sizes at 8 + 1001 + 1 = 1010.
    const std::uint32_t bitsAt = jpegAt + std::uint32_t(jpeg.size() + jpeg.size() % 2);
    // Three sample sizes of two bytes each lie between bitsAt and the directory.
    const std::uint32_t ifdAt = bitsAt + 6;
    // Bytes 4 to 7 of the header say where the directory is. With them the header is 8 bytes long,
    // which is what jpegAt counts on.
    u32(ifdAt);
    out += jpeg;
    // Adds the padding byte when the stream's size is odd, and nothing otherwise.
    out.resize(bitsAt, '\0');
    u16(8), u16(8), u16(8);
    // One entry of the directory, 12 bytes when written. Type 3 is a 16-bit number and type 4 a
    // 32-bit one; value is the number itself, or the offset of the numbers when four bytes cannot
    // hold them.
    struct Tag {
        unsigned tag, type;
        std::uint32_t count, value;
    };
    // TIFF wants the entries in ascending order of tag. The image is a single strip of all its
    // rows, so the strip (273, 279) and the JPEG stream (513, 514) have the same offset and size.
    const Tag tags[] = {{256, 3, 1, std::uint32_t(width)},
                        {257, 3, 1, std::uint32_t(height)},
                        {258, 3, 3, bitsAt},
                        {259, 3, 1, 6}, // old-style JPEG
                        {262, 3, 1, 6}, // YCbCr
                        {273, 4, 1, jpegAt},
                        {277, 3, 1, 3},
                        {278, 3, 1, std::uint32_t(height)},
                        {279, 4, 1, std::uint32_t(jpeg.size())},
                        {284, 3, 1, 1},
                        {513, 4, 1, jpegAt},
                        {514, 4, 1, std::uint32_t(jpeg.size())},
                        {530, 3, 2, 2u | (2u << 16)}};
    // The count of entries stands before them and is taken from the table, so adding a tag needs
    // no second change here.
    u16(unsigned(std::size(tags)));
    for (const Tag& t : tags) {
        u16(t.tag), u16(t.type), u32(t.count);
        // A lone 16-bit value fills the first two bytes of the field and zeros the rest. Tag 258
        // has three values, 6 bytes in all, and so holds an offset. Tag 530 has two, which fit: 2
        // | 2 << 16 is written as 02 00 02 00, the same bytes as two 16-bit twos.
        if (t.type == 3 && t.count == 1)
            u16(t.value), u16(0);
        else
            u32(t.value);
    }
    // The offset of the next directory; zero says that there is none.
    u32(0);
    std::ofstream(tiffPath, std::ios::binary) << out;
    return true;
}

// One file to read and what must come of it. Empty names or categories leave that check out, but
// an empty note is a claim of its own: the reader must then say nothing.
struct FidelityCase {
    const char* name;
    std::function<bool(RasterFidelity&)> make; // writes the files; false when GDAL cannot
    std::string file;                          // read by the reader
    std::vector<std::string> gdalPaths;        // read by GDAL (default: the file)
    // The reader must name this driver in every case; GDAL's own choice is checked against it just
    // where gdalPaths is empty.
    std::string driver;                        // the driver gdalinfo names
    std::vector<std::string> names;            // the items, when they are the point
    std::string note;                          // what the note holds, when there is one
    std::vector<std::string> categories = {};  // band 1's category names, from a side-car
};

// For each case the files are made, GDAL reads them, then the reader does, first in its own
// process and then in this one. The cells are compared for the reading of the separate process;
// the one in this process is checked for status, driver, categories and an expected note.
TEST_F(RasterFidelity, EveryCaseReadsAsGdalReadsIt)
{
    RasterFidelity& t = *this;
    // GDAL's name for one variable of a netCDF file, with the path in quotes.
    const auto nc = [&](const char* var) { return "NETCDF:\"" + Path("mixed.nc") + "\":" + var; };
    // The first 100 of 1,200 variables: those GDAL reads are on the first one's grid.
    std::vector<std::string> manyPaths, manyNames;
    for (int k = 0; k < 100; ++k) {
        manyNames.push_back("v" + std::to_string(k) + " time=2004-01-01");
        manyNames.push_back("v" + std::to_string(k) + " time=2004-01-02");
        manyPaths.push_back("NETCDF:\"" + Path("many.nc") + "\":v" + std::to_string(k));
    }
    // Each variable has two times and so two bands: the first 100 names run from v0 to v49, which
    // 50 paths cover. The numbers in the note follow in the same way: 1,199 variables on the first
    // one's grid make 2,398 bands, and 2,398 - 100 = 2,298 are left out.
    manyNames.resize(100);
    manyPaths.resize(50);
    const std::vector<FidelityCase> cases = {
        {"a GeoTIFF",
         [](RasterFidelity& f) { return WriteRaster(f.Path("plain.tif"), "GTiff", Asymmetric()); },
         "plain.tif",
         {},
         "GTiff",
         {"Band 1"},
         ""},
        {"a VRT beside a same-named .hdr is a VRT, not raw bytes",
         [](RasterFidelity& f) {
             if (!WriteRaster(f.Path("byte.tif"), "GTiff", Bytes(), GDT_Byte))
                 return false;
             // Declared before the VRT, so it is closed after it: the copy refers to its source
             // for as long as both are open.
             FixtureDataset source(GDALDataset::Open(f.Path("byte.tif").c_str(), GDAL_OF_RASTER),
                                   &CloseGdal);
             FixtureDataset vrt(Driver("VRT")->CreateCopy(f.Path("byte.vrt").c_str(), source.get(),
                                                          FALSE, nullptr, nullptr, nullptr),
                                &CloseGdal);
             f.WriteText("byte.hdr", kEnviHeader);
             return vrt != nullptr;
         },
         "byte.vrt",
         {},
         "VRT",
         {},
         ""},
        {"an Erdas Imagine .img beside a .hdr",
         [](RasterFidelity& f) {
             f.WriteText("grid.hdr", kEnviHeader);
             return WriteRaster(f.Path("grid.img"), "HFA", Asymmetric());
         },
         "grid.img",
         {},
         "HFA",
         {},
         ""},
        {"a PNM beside a .hdr",
         [](RasterFidelity& f) {
             f.WriteText("grid.hdr", kEnviHeader);
             return WriteRaster(f.Path("grid.pnm"), "PNM", Bytes(), GDT_Byte);
         },
         "grid.pnm",
         {},
         "PNM",
         {},
         ""},
        {"no-data value and description in the .aux.xml",
         [](RasterFidelity& f) {
             if (!WriteRaster(f.Path("aux.tif"), "GTiff", Asymmetric()))
                 return false;
             {
                 // WriteRaster leaves a no-data value in the TIFF itself. It is taken out so that
                 // the one in the side-car is what counts. The block closes the dataset before the
                 // side-car is replaced, because GDAL may write to the file or its side-car on
                 // closing.
                 FixtureDataset ds(
                     GDALDataset::Open(f.Path("aux.tif").c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE),
                     &CloseGdal);
                 ds->GetRasterBand(1)->DeleteNoDataValue();
             }
             std::filesystem::remove(f.Path("aux.tif.aux.xml"));
             f.WriteText(
                 "aux.tif.aux.xml",
                 "<PAMDataset><PAMRasterBand band=\"1\"><Description>depth</Description>"
                 "<NoDataValue>-9999</NoDataValue><CategoryNames><Category>water</Category>"
                 "<Category>land</Category></CategoryNames></PAMRasterBand></PAMDataset>\n");
             return true;
         },
         "aux.tif",
         {},
         "GTiff",
         {"depth"},
         "",
         {"water", "land"}},
        {"scale and offset of an ASCII grid in the .aux.xml",
         [](RasterFidelity& f) {
             // In GDAL's terms the real value is the stored one times the scale plus the offset,
             // so the rows 0 1 2 and 3 4 5 stand for 1 3 5 and 7 9 11.
             f.WriteText("scaled.asc",
                         "ncols 3\nnrows 2\nxllcorner 0\nyllcorner 0\ncellsize 1\n0 1 2\n3 4 5\n");
             f.WriteText("scaled.asc.aux.xml",
                         "<PAMDataset><PAMRasterBand band=\"1\"><Offset>1</Offset>"
                         "<Scale>2</Scale></PAMRasterBand></PAMDataset>\n");
             return true;
         },
         "scaled.asc",
         {},
         "AAIGrid",
         {},
         ""},
        {"no-data value and description in an .aux of Erdas Imagine's",
         [](RasterFidelity& f) {
             if (!WriteRaster(f.Path("raw.bil"), "EHdr", Asymmetric()))
                 return false;
             // Any side-car that GDAL wrote with the raster goes, so that the .aux is the one
             // left. Removing a file that is not there is no error here.
             std::filesystem::remove(f.Path("raw.bil.aux.xml"));
             // GDAL takes an .aux file for a raster's side-car when the file it names as dependent
             // is that raster, so this name must match the one written above.
             const char* options[] = {"AUX=YES", "DEPENDENT_FILE=raw.bil", nullptr};
             FixtureDataset aux(Driver("HFA")->Create(f.Path("raw.aux").c_str(), 3, 2, 1,
                                                      GDT_Float32, const_cast<char**>(options)),
                                &CloseGdal);
             if (!aux)
                 return false;
             // 6.5 is the value of pixel (1, 1) in Asymmetric(), so whether the side-car's no-data
             // value counts shows in that pixel.
             aux->GetRasterBand(1)->SetNoDataValue(6.5);
             aux->GetRasterBand(1)->SetDescription("depth");
             return true;
         },
         "raw.bil",
         {},
         "EHdr",
         {},
         ""},
        {"a per-dataset mask",
         [](RasterFidelity& f) {
             FixtureDataset ds(Driver("GTiff")->Create(f.Path("masked.tif").c_str(), 3, 2, 2,
                                                       GDT_Float32, nullptr),
                               &CloseGdal);
             // One mask serves both bands. Its zeros are at pixels (1, 0) and (0, 1), which are
             // then holes in both, although the bands hold numbers there.
             return ds && Write(ds.get(), 1, {1, 2, 3, 4, 5, 6})
                 && Write(ds.get(), 2, {7, 8, 9, 10, 11, 12})
                 && ds->CreateMaskBand(GMF_PER_DATASET) == CE_None
                 && ds->GetRasterBand(1)->GetMaskBand()->RasterIO(
                        GF_Write, 0, 0, 3, 2, std::vector<GByte>{255, 0, 255, 0, 255, 255}.data(),
                        3, 2, GDT_Byte, 0, 0, nullptr)
                        == CE_None;
         },
         "masked.tif",
         {},
         "GTiff",
         {},
         ""},
        {"an alpha band",
         [](RasterFidelity& f) {
             const char* options[] = {"ALPHA=YES", nullptr};
             FixtureDataset ds(Driver("GTiff")->Create(f.Path("alpha.tif").c_str(), 3, 2, 2,
                                                       GDT_Byte, const_cast<char**>(options)),
                               &CloseGdal);
             // The second band is the alpha band. It is 0 at pixels (2, 0) and (0, 1), and 128 at
             // pixel (1, 1), which lets a half-transparent pixel be compared with GDAL's treatment
             // as well.
             return ds && Write(ds.get(), 1, {10, 20, 30, 40, 50, 60})
                 && Write(ds.get(), 2, {255, 255, 0, 0, 128, 255});
         },
         "alpha.tif",
         {},
         "GTiff",
         {},
         ""},
        {"signed bytes with no-data -128",
         [](RasterFidelity& f) {
             const char* options[] = {"PIXELTYPE=SIGNEDBYTE", nullptr};
             FixtureDataset ds(Driver("GTiff")->Create(f.Path("signed.tif").c_str(), 3, 2, 1,
                                                       GDT_Byte, const_cast<char**>(options)),
                               &CloseGdal);
             // Taken as signed bytes, 128, 255 and 200 are -128, -1 and -56: the first pixel is
             // the no-data value, and a reader that took the bytes as unsigned would differ in
             // three places.
             return ds && ds->GetRasterBand(1)->SetNoDataValue(-128) == CE_None
                 && Write(ds.get(), 1, {128, 255, 5, 0, 127, 200});
         },
         "signed.tif",
         {},
         "GTiff",
         {},
         ""},
        {"old-style JPEG in a TIFF: every row once",
         [](RasterFidelity& f) {
             const int w = 40, h = 300;
             FixtureDataset image(Driver("MEM")->Create("", w, h, 3, GDT_Byte, nullptr),
                                  &CloseGdal);
             // Each row is shifted against the one before by 7, 8 or 9, depending on the band, so
             // a row lost or read twice shows. In band 1, pixel (2, 40) is (40 * 7 + 2 * 3) % 256
             // = 30.
             for (int b = 1; b <= 3; ++b) {
                 std::vector<double> v(std::size_t(w) * h);
                 for (int y = 0; y < h; ++y)
                     for (int x = 0; x < w; ++x)
                         v[std::size_t(y) * w + std::size_t(x)] =
                             double((y * (6 + b) + x * 3) % 256);
                 if (!Write(image.get(), b, v))
                     return false;
             }
             FixtureDataset jpeg(Driver("JPEG")->CreateCopy(f.Path("image.jpg").c_str(),
                                                            image.get(), FALSE, nullptr, nullptr,
                                                            nullptr),
                                 &CloseGdal);
             // The size goes along because the tags must state it; it is not taken from the JPEG
             // stream.
             return jpeg && WriteOldStyleJpegTiff(f.Path("image.jpg"), f.Path("old.tif"), w, h);
         },
         "old.tif",
         {},
         "GTiff",
         {},
         ""},
        {"GRIB2 packed with JPEG-2000, bands of one description",
         [](RasterFidelity& f) {
             // The bands get no description here, so GDAL gives the three the same one. The reader
             // has to add #2 and #3 to the later two, since items need unique names.
             FixtureDataset source = MemoryRaster(
                 {3, 2, {{1, 2, 3, 4, 5, 6.5f}, {7, 8, 9, 10, 11, 12}, {0, 0, 1, 1, 2, 2}}, {}});
             OGRSpatialReference wgs84;
             wgs84.importFromEPSG(4326);
             source->SetSpatialRef(&wgs84);
             for (int b = 1; b <= 3; ++b)
                 source->GetRasterBand(b)->DeleteNoDataValue();
             const char* options[] = {"DATA_ENCODING=JPEG2000", nullptr};
             FixtureDataset grib(
                 Driver("GRIB")->CreateCopy(f.Path("packed.grb2").c_str(), source.get(), FALSE,
                                            const_cast<char**>(options), nullptr, nullptr),
                 &CloseGdal);
             return grib != nullptr;
         },
         "packed.grb2",
         {},
         "GRIB",
         {"0[-] RESERVED=\"Reserved\"", "0[-] RESERVED=\"Reserved\" #2",
          "0[-] RESERVED=\"Reserved\" #3"},
         ""},
        {"a BAG survey grid: elevation and uncertainty, north up",
         [](RasterFidelity& f) {
             // The hole is at pixel (2, 1) in both bands, so the reader must have no cell there at
             // all.
             FixtureDataset source = MemoryRaster(
                 {3, 2, {{1, 2, 3, 4, 5, NAN}, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, NAN}}, {}});
             OGRSpatialReference utm;
             utm.importFromEPSG(32633);
             source->SetSpatialRef(&utm);
             for (int b = 1; b <= 2; ++b)
                 source->GetRasterBand(b)->SetNoDataValue(kFixtureNoData);
             FixtureDataset bag(Driver("BAG")->CreateCopy(f.Path("survey.bag").c_str(),
                                                          source.get(), FALSE, nullptr, nullptr,
                                                          nullptr),
                                &CloseGdal);
             return bag != nullptr;
         },
         "survey.bag",
         {},
         "BAG",
         {"elevation", "uncertainty"},
         ""},
        {"netCDF: variables of one grid and type, read as GDAL reads each of them",
         [](RasterFidelity& f) {
             // Where tas has its hole, pr holds 2.5: the cell must exist, with a NaN for tas
             // alone.
             return WriteNetcdf(f.Path("same.nc"),
                                {{"tas", 3, 2, {}, {{1, 2, 3, 4, 5, NAN}}, "", false},
                                 {"pr", 3, 2, {}, {{0, 0.5f, 1, 1.5f, 2, 2.5f}}, "", false}});
         },
         "same.nc",
         {"NETCDF:\"" + Path("same.nc") + "\":tas", "NETCDF:\"" + Path("same.nc") + "\":pr"},
         "netCDF",
         {"tas", "pr"},
         ""},
        {"an HDF5 file (netCDF-4 named .h5), its variables in GDAL's order",
         [](RasterFidelity& f) {
             // The file is written with tas first, but the paths below begin with pr. ReadsAsGdal
             // pairs the bands by position, so their order is checked along with their values.
             return WriteNetcdf(f.Path("grid.h5"),
                                {{"tas", 3, 2, {}, {{1, 2, 3, 4, 5, NAN}}, "", false},
                                 {"pr", 3, 2, {}, {{0, 0.5f, 1, 1.5f, 2, 2.5f}}, "", false}});
         },
         "grid.h5",
         {"HDF5:\"" + Path("grid.h5") + "\"://pr", "HDF5:\"" + Path("grid.h5") + "\"://tas"},
         "HDF5",
         {},
         ""},
        {"netCDF: 1,200 variables, one on another grid, listed without GDAL's own list",
         [](RasterFidelity& f) {
             return WriteManyVariables(f.Path("many.nc"),
                                       Many(1200, [](ManyVariables& s) { s.timed = true; }));
         },
         "many.nc", manyPaths, "netCDF", manyNames,
         "many.nc holds 2398 bands; the Map menu takes the first 100 (v0 time=2004-01-01 to v49 "
         "time=2004-01-02) and leaves out the other 2298."},
        {"an HDF4 image",
         [](RasterFidelity& f) {
             return WriteRaster(f.Path("grid.hdf"), "HDF4Image", Asymmetric());
         },
         "grid.hdf",
         {},
         "HDF4Image",
         {},
         ""},
        {"an ENVI raster",
         [](RasterFidelity& f) { return WriteRaster(f.Path("grid.dat"), "ENVI", Asymmetric()); },
         "grid.dat",
         {},
         "ENVI",
         {},
         ""},
        {"netCDF: a complex variable and one too large for a real left out, the others read",
         [](RasterFidelity& f) {
             FixtureDataset ds(Driver("netCDF")->CreateMultiDimensional(f.Path("mixed.nc").c_str(),
                                                                        nullptr, nullptr),
                               &CloseGdal);
             if (!ds)
                 return false;
             auto root = ds->GetRootGroup();
             auto y = root->CreateDimension("lat", "", "", 2);
             auto x = root->CreateDimension("lon", "", "", 3);
             const GUInt64 start[2] = {0, 0};
             const std::size_t count[2] = {2, 3};
             // Makes one array of 2 latitudes by 3 longitudes and fills it from doubles, which
             // GDAL converts to the array's type. The complex one is given no values: resize makes
             // the 12 doubles that its 6 pairs need.
             const auto variable = [&](const char* name, GDALDataType type,
                                       std::vector<double> values) {
                 auto array = root->CreateMDArray(name, {y, x}, GDALExtendedDataType::Create(type));
                 if (type == GDT_CFloat32)
                     values.resize(12, 1.0); // real and imaginary parts
                 return array
                     && array->Write(start, count, nullptr, nullptr,
                                     GDALExtendedDataType::Create(
                                         type == GDT_CFloat32 ? GDT_CFloat64 : GDT_Float64),
                                     values.data());
             };
             // 1e300 is far beyond the largest 32-bit real, about 3.4e38, so z is left out as a
             // whole for one value. The variable i comes after both that are dropped, which shows
             // that the reader goes on past them.
             return variable("a", GDT_Float32, {1, 2, 3, 4, 5, 6})
                 && variable("c", GDT_CFloat32, {})
                 && variable("z", GDT_Float64, {1, 2, 1e300, 4, 5, 6})
                 && variable("i", GDT_Int16, {7, 8, 9, 10, 11, 12});
         },
         "mixed.nc",
         {nc("a"), nc("i")},
         "netCDF",
         {"a", "i"},
         "mixed.nc leaves out what a 32-bit real cannot hold: c holds CFloat32 values; z holds "
         "1.0000000000000001e+300 "
         "at pixel 2, 1."}, // GDAL puts the file's first latitude at the bottom
    };
    for (const FidelityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An ASSERT ends the whole test, so no later case runs after a file that could not be
        // made. A failed EXPECT lets the loop go on.
        ASSERT_TRUE(c.make(t)) << "GDAL cannot make the file";
        std::vector<std::string> gdalPaths = c.gdalPaths;
        if (gdalPaths.empty())
            gdalPaths.push_back(Path(c.file));
        const GdalReading gdal = ReadAsGdal(gdalPaths);
        ASSERT_TRUE(gdal.opened);
        // Opened by the path of a variable, a dataset can have another driver than its file: GDAL
        // reads the variables of an HDF5 file with HDF5Image. The comparison is therefore kept to
        // files opened by their own path.
        if (c.gdalPaths.empty()) {
            EXPECT_EQ(gdal.driver, c.driver) << "the fixture is not what the case says";
        }
        const AloneRead ours = ReadAlone(Path(c.file));
        ASSERT_EQ(ours.status, int(RasterReadStatus::Ok)) << ours.error;
        EXPECT_EQ(ours.reader, c.driver);
        // This form of check calls ReadsAsGdal with the source text of both arguments ahead of
        // their values, hence its two unnamed parameters.
        EXPECT_PRED_FORMAT2(ReadsAsGdal, ours, gdal);
        if (!c.names.empty()) {
            EXPECT_EQ(ours.names, c.names);
        }
        // In the test process, with every driver of GDAL's, the same.
        const DataFileRead inProcess = ReadDataFile(Path(c.file));
        ASSERT_EQ(inProcess.read.status, MapReadStatus::Ok) << inProcess.read.error;
        EXPECT_EQ(inProcess.read.model.Source.Reader, c.driver);
        if (!c.categories.empty()) {
            // Items count from 1 here, so the list is one longer than the names, and band 1's
            // categories are at index 1.
            ASSERT_EQ(inProcess.read.model.Source.Categories.size(), ours.names.size() + 1);
            EXPECT_EQ(inProcess.read.model.Source.Categories[1], c.categories);
        }
        if (c.note.empty()) {
            EXPECT_EQ(ours.note, "");
        } else {
            // The whole text must match, not just a part of it.
            EXPECT_EQ(inProcess.note, c.note);
        }
    }
}

TEST_F(RasterFidelity, DriversAreTriedInGdalsOwnOrder)
{
    // `gdalinfo --formats` lists GDAL's drivers in the order it registers them.
    std::FILE* pipe = ::popen("gdalinfo --formats 2>/dev/null", "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> gdalOrder;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream words(line);
        std::string name;
        // Reads the first word of each line, past the blanks before it. The heading begins with
        // "Supported" and is left out; blank lines give no word.
        if (words >> name && name != "Supported")
            gdalOrder.push_back(name);
    }
    ::pclose(pipe);
    ASSERT_FALSE(gdalOrder.empty()) << "gdalinfo (gdal-bin) is needed here";
    std::vector<std::string> ours;
    // Both lists are cut down to the drivers they share, so the comparison is of order alone. With
    // ours A, X, B and GDAL's B, C, A, it sets A, B against B, A and fails.
    for (const std::string& name : RasterDriverOrder())
        if (std::find(gdalOrder.begin(), gdalOrder.end(), name) != gdalOrder.end())
            ours.push_back(name);
    std::vector<std::string> theirs;
    for (const std::string& name : gdalOrder)
        if (std::find(ours.begin(), ours.end(), name) != ours.end())
            theirs.push_back(name);
    EXPECT_EQ(ours, theirs);
    // A driver missing from our list drops out of both sides above and would go unnoticed, so
    // these are asked for by name.
    for (const char* needed :
         {"GTiff", "netCDF", "HDF5", "GRIB", "BAG", "VRT", "ENVI", "EHdr", "HFA", "PNM"})
        EXPECT_NE(std::find(ours.begin(), ours.end(), needed), ours.end()) << needed;
}

TEST_F(RasterFidelity, PicturesBesideAHeaderAreNotReadAsRawBytes)
{
    // GDAL names the picture's own driver, which is not read: the file is
    // none of the formats read, as it is without the .hdr, never a raster
    // of its compressed bytes.
    for (const char* driver : {"PNG", "GIF"}) {
        SCOPED_TRACE(driver);
        const std::string name = std::string("picture.") + driver;
        FixtureDataset mem(Driver("MEM")->Create("", 4, 3, 1, GDT_Byte, nullptr), &CloseGdal);
        ASSERT_TRUE(mem && Write(mem.get(), 1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
        FixtureDataset picture(Driver(driver)->CreateCopy(Path(name).c_str(), mem.get(), FALSE,
                                                          nullptr, nullptr, nullptr),
                               &CloseGdal);
        ASSERT_TRUE(picture);
        // Closes the picture, so that the file is complete on disk before it is read.
        picture.reset();
        WriteText("picture.hdr", kEnviHeader);
        const GdalReading gdal = ReadAsGdal({Path(name)});
        ASSERT_TRUE(gdal.opened);
        // Makes sure of the premise: with the .hdr beside it, GDAL itself still takes the file for
        // a picture.
        EXPECT_EQ(gdal.driver, driver);
        const AloneRead ours = ReadAlone(Path(name));
        EXPECT_EQ(ours.status, int(RasterReadStatus::NotRaster)) << ours.reader;
        EXPECT_NE(ours.error.find("none of the formats read"), std::string::npos) << ours.error;
    }
    // A raw raster with its .hdr still reads.
    ASSERT_TRUE(WriteRaster(Path("raw.bil"), "EHdr", Asymmetric()));
    // Without this, a reader that refused each file with a .hdr beside it would pass the checks
    // above.
    EXPECT_EQ(ReadAlone(Path("raw.bil")).reader, "EHdr");
}

// Every file of a folder with its size and modification time.
std::set<std::string> Listing(const std::filesystem::path& dir)
{
    // A file is one text of path, size and time, so comparing two sets finds files that were
    // added, removed, resized or rewritten. Subfolders are listed as well.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        // The nanoseconds are not padded with zeros; the texts are compared for equality and never
        // read back as times.
        files.insert(entry.path().string() + " " + std::to_string(info.st_size) + " "
                     + std::to_string(info.st_mtim.tv_sec) + "."
                     + std::to_string(info.st_mtim.tv_nsec));
    }
    return files;
}

TEST_F(RasterFidelity, ReadingWritesNothingBesideTheFileWritableFolderOrNot)
{
    // Files of each kind, with side-cars GDAL reads and would update.
    ASSERT_TRUE(WriteRaster(Path("a.tif"), "GTiff", Asymmetric()));
    ASSERT_TRUE(WriteRaster(Path("b.img"), "HFA", Asymmetric()));
    ASSERT_TRUE(WriteRaster(Path("c.bil"), "EHdr", Asymmetric()));
    ASSERT_TRUE(WriteNetcdf(
        Path("d.nc"),
        {{"tas", 3, 2, {60, 61}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}, "", false}}));
    WriteText("e.asc", "ncols 3\nnrows 1\nxllcorner 0\nyllcorner 0\ncellsize 1\n0 1 2\n");
    WriteText(
        "e.asc.aux.xml",
        "<PAMDataset><PAMRasterBand band=\"1\"><Scale>2</Scale></PAMRasterBand></PAMDataset>\n");
    const std::vector<std::string> files = {"a.tif", "b.img", "c.bil", "d.nc", "e.asc"};
    // Taken once the last fixture is written, so that a later difference can come from reading
    // alone.
    const std::set<std::string> before = Listing(dir);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        // Both ways of reading are tried: this process has all of GDAL's drivers registered, the
        // separate one just the reader's.
        EXPECT_EQ(ReadDataFile(Path(file)).read.status, MapReadStatus::Ok);
        EXPECT_EQ(ReadAlone(Path(file)).status, int(RasterReadStatus::Ok));
    }
    EXPECT_EQ(Listing(dir), before);
    // A folder the reader may not write: nothing tried, nothing said.
    ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
    const int status = test::ExitStatusAsNobody([&] {
        // Nobody may not reach a reader built in a private folder (a
        // checkout under /root): nothing to learn here then.
        const std::string reader = RasterReaderProgram();
        if (reader.empty() || ::access(reader.c_str(), X_OK) != 0)
            _exit(99);
        bool ok = true;
        for (const std::string& file : files) {
            const DataFileRead data = ReadDataFile(Path(file));
            // The file is read before ok is looked at, so one failure stays on record while the
            // remaining files are still read.
            ok = ok && data.read.status == MapReadStatus::Ok && data.note.empty();
        }
        return ok;
    });
    if (status == -1)
        GTEST_SKIP() << "cannot run as nobody here";
    EXPECT_EQ(status, 0);
    // Compared with the same first listing, so this also covers what the reading as nobody might
    // have left behind.
    EXPECT_EQ(Listing(dir), before);
}

} // namespace
} // namespace tv
