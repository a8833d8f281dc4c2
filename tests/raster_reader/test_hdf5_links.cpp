// What an HDF5 or netCDF-4 file may make the HDF5 library open, through the
// program's own reading (the reader program): external links and virtual
// datasets reach regular files in the file's folder or below it, nothing
// else, and chains of files end at their bound.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gdal_priv.h>
#include <hdf5.h>
#include <netcdf.h>

#include "map/data_file.h"
#include "raster_reader/hdf5_links.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Builds small HDF5 and netCDF-4 files in a scratch folder and checks what reading them may open.
// The helpers write files by name relative to that folder: WriteValues makes a plain dataset,
// AddExternalLink puts a link into a file, and WriteVirtual maps a dataset onto another file. The
// tests then ask Hdf5LinkRefusal directly, where an empty string means no objection, and read
// files through ReadDataFile. For the link and virtual dataset cases, an accepted file must give
// the same values as GDAL does in this process, and a refused one must carry the same message from
// both calls.
class Hdf5Links : public ::testing::Test {
protected:
    void SetUp() override
    {
        GDALAllRegister();
        // Turns off HDF5's printing of its error stack, so a failing call shows only in its return
        // value, which the helpers check.
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        // The process id and the test's name keep test runs at the same time out of each other's
        // folders.
        dir = fs::temp_directory_path()
            / ("tv_hdf5_" + std::to_string(::getpid()) + "_"
               + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "data/sub");
        fs::create_directories(dir / "elsewhere");
        // The value ranges do not overlap (1 to 6, 10 to 15, 100 to 105, and 50 to 55 for files
        // made to hold a link), so a wrong value in a failure tells which file it came from.
        ASSERT_TRUE(WriteValues("data/inner.h5", 1));
        ASSERT_TRUE(WriteValues("data/sub/deeper.h5", 10));
        ASSERT_TRUE(WriteValues("elsewhere/far.h5", 100));
    }
    // remove_all deletes a symbolic link itself and does not follow it.
    void TearDown() override { fs::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    // A file of one 2 x 3 dataset /d holding first .. first + 5.
    bool WriteValues(const std::string& name, float first) const
    {
        // H5F_ACC_TRUNC replaces a file already there, so a test can write the same name again and
        // again.
        const hid_t file = H5Fcreate(Path(name).c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t dims[2] = {2, 3};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t set =
            H5Dcreate2(file, "d", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        const float values[6] = {first, first + 1, first + 2, first + 3, first + 4, first + 5};
        const bool ok =
            set >= 0 && H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0;
        // The dataset and the space close before the file, because by default HDF5 holds a file
        // open while objects in it are open.
        H5Dclose(set);
        H5Sclose(space);
        // H5Fclose stands first in the condition so that the file is closed even when ok is
        // already false.
        return H5Fclose(file) >= 0 && ok;
    }

    // A file (made new with a dataset of its own, which GDAL reads: it does
    // not list what an external link reaches, or an HDF5 file there
    // already) with an external link at `where` (groups made on the way) to
    // /d of `target`.
    bool AddExternalLink(const std::string& name, const std::string& where,
                         const std::string& target, bool fresh = true) const
    {
        // A fresh file loses whatever links an earlier call left in it; without fresh the file
        // must already exist and keeps its contents.
        if (fresh && !WriteValues(name, 50))
            return false;
        const hid_t file = H5Fopen(Path(name).c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        const hid_t links = H5Pcreate(H5P_LINK_CREATE);
        // Lets a path such as g/h/ext make the groups g and h; otherwise the link could not be
        // created.
        H5Pset_create_intermediate_group(links, 1);
        // HDF5 stores the target as text and does not open it here, so links to missing files,
        // FIFOs or the file itself can be made.
        const bool ok =
            file >= 0
            && H5Lcreate_external(target.c_str(), "/d", file, where.c_str(), links, H5P_DEFAULT)
                   >= 0;
        H5Pclose(links);
        return H5Fclose(file) >= 0 && ok;
    }

    // A file whose one dataset /vds takes its values from /d of `source`.
    bool WriteVirtual(const std::string& name, const std::string& source) const
    {
        const hid_t file = H5Fcreate(Path(name).c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t dims[2] = {2, 3};
        const hid_t space = H5Screate_simple(2, dims, nullptr);
        const hid_t creation = H5Pcreate(H5P_DATASET_CREATE);
        // The same 2 x 3 space describes both sides, so each element of /vds maps to the element
        // at the same place in /d.
        bool ok = H5Pset_virtual(creation, space, source.c_str(), "/d", space) >= 0;
        // HDF5 takes "." as the file that holds the virtual dataset, so this file needs a /d of
        // its own. Its values run down from 5 to 0.
        if (source == ".") {
            const hid_t set = H5Dcreate2(file, "d", H5T_NATIVE_FLOAT, space, H5P_DEFAULT,
                                         H5P_DEFAULT, H5P_DEFAULT);
            const float values[6] = {5, 4, 3, 2, 1, 0};
            ok = ok && H5Dwrite(set, H5T_NATIVE_FLOAT, H5S_ALL, H5S_ALL, H5P_DEFAULT, values) >= 0;
            H5Dclose(set);
        }
        // The mapping travels in the creation list; without it /vds would be an ordinary dataset.
        const hid_t set =
            H5Dcreate2(file, "vds", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, creation, H5P_DEFAULT);
        ok = ok && set >= 0;
        H5Dclose(set);
        H5Pclose(creation);
        H5Sclose(space);
        return H5Fclose(file) >= 0 && ok;
    }

    // Root of the scratch folder. Files under test go in data, and elsewhere is its sibling, so
    // "../elsewhere" climbs out of data.
    fs::path dir;
};

// Band 1 of the file's first variable as GDAL itself reads it.
std::vector<float> GdalValues(const std::string& path)
{
    // Stays empty when the file cannot be opened or read, which callers must rule out before
    // comparing.
    std::vector<float> values;
    GDALDataset* top = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER);
    if (top == nullptr)
        return values;
    // GDAL may show an HDF5 file as a container without bands that lists its datasets as
    // subdatasets. Then ds becomes the first of them; otherwise ds stays the same object as top.
    GDALDataset* ds = top;
    if (top->GetRasterCount() == 0)
        if (const char* first = top->GetMetadataItem("SUBDATASET_1_NAME", "SUBDATASETS"))
            ds = GDALDataset::Open(first, GDAL_OF_RASTER);
    if (ds != nullptr && ds->GetRasterCount() > 0) {
        const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
        values.resize(std::size_t(w) * std::size_t(h));
        if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, values.data(), w, h, GDT_Float32, 0,
                                           0, nullptr)
            != CE_None)
            values.clear();
    }
    // ds is closed separately only when it is a second dataset, since closing top twice would be
    // an error.
    if (ds != nullptr && ds != top)
        GDALClose(ds);
    GDALClose(top);
    return values;
}

// The model's cells in GDAL's row order. Indexes start at 1 and stop before MaxRow and MaxColumn,
// so a 2 x 3 grid has MaxRow 3 and MaxColumn 4. A missing cell becomes NAN, which equals nothing,
// so the comparison fails.
std::vector<float> ModelValues(const MapModel& m)
{
    std::vector<float> values;
    for (int r = 1; r < m.MaxRow; ++r)
        for (int c = 1; c < m.MaxColumn; ++c)
            values.push_back(m.Cell(r, c) != nullptr ? m.Cell(r, c)[0] : NAN);
    return values;
}

TEST_F(Hdf5Links, LinksAndVirtualDatasetsReachOnlyRegularFilesInTheFolder)
{
    // Opening a FIFO for reading normally blocks until a writer comes, so it has to be refused
    // before it is opened.
    ASSERT_EQ(::mkfifo(Path("data/fifo.h5").c_str(), 0600), 0);
    // The link's name lies in data but its target does not; the refusal expected below shows that
    // the resolved place counts.
    fs::create_symlink(Path("elsewhere/far.h5"), Path("data/link.h5"));
    const std::string far = Path("elsewhere/far.h5");
    const struct {
        const char* name;
        // A function, so the file is made when its case runs and not while the table is built;
        // every case writes the same x.h5.
        std::function<bool()> make; // writes data/x.h5
        std::string error;          // empty: read, and as GDAL reads it
    } cases[] = {
        {"a link to a file beside it",
         [&] { return AddExternalLink("data/x.h5", "ext", "inner.h5"); }, ""},
        {"a link to a file below it",
         [&] { return AddExternalLink("data/x.h5", "ext", "sub/deeper.h5"); }, ""},
        {"a link climbing out",
         [&] { return AddExternalLink("data/x.h5", "ext", "../elsewhere/far.h5"); },
         "x.h5: its external link /ext names \"../elsewhere/far.h5\", which lies outside the "
         "file's folder"},
        {"a link to a file anywhere", [&] { return AddExternalLink("data/x.h5", "g/h/ext", far); },
         "x.h5: its external link /g/h/ext names \"" + far
             + "\", which lies outside the file's "
               "folder"},
        {"a link through a symbolic link",
         [&] { return AddExternalLink("data/x.h5", "ext", "link.h5"); },
         "x.h5: its external link /ext names \"link.h5\", which lies outside the file's folder"},
        {"a link to a FIFO", [&] { return AddExternalLink("data/x.h5", "ext", "fifo.h5"); },
         "x.h5: its external link /ext names \"fifo.h5\", which is not a regular file"},
        {"a link to a missing file", [&] { return AddExternalLink("data/x.h5", "ext", "gone.h5"); },
         "x.h5: its external link /ext names \"gone.h5\", which is not there"},
        {"a link to a file linking out",
         [&] {
             // Passing false adds the link to the inner.h5 already there. The message starts with
             // x.h5, the file asked about, and ends with the file that holds the link.
             return AddExternalLink("data/inner.h5", "out", "../elsewhere/far.h5", false)
                 && AddExternalLink("data/x.h5", "ext", "inner.h5");
         },
         "x.h5: its external link /out names \"../elsewhere/far.h5\", which lies outside the "
         "file's folder (in inner.h5)"},
        {"a virtual dataset of its own values", [&] { return WriteVirtual("data/x.h5", "."); }, ""},
        {"a virtual dataset of a file beside it",
         [&] { return WriteVirtual("data/x.h5", "inner.h5"); }, ""},
        {"a virtual dataset of a file elsewhere", [&] { return WriteVirtual("data/x.h5", far); },
         "x.h5: its virtual dataset /vds takes values from \"" + far
             + "\", which lies outside the file's folder"},
        {"a file linking to itself", [&] { return AddExternalLink("data/x.h5", "ext", "x.h5"); },
         "x.h5: the HDF5 files it links to are nested more than 8 deep (in x.h5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the link that one case adds to inner.h5; left in place, it would make the later
        // virtual dataset of inner.h5 fail too.
        ASSERT_TRUE(WriteValues("data/inner.h5", 1));
        ASSERT_TRUE(c.make()) << "HDF5 cannot make the file";
        EXPECT_EQ(Hdf5LinkRefusal(Path("data/x.h5"), "x.h5"), c.error);
        const DataFileRead data = ReadDataFile(Path("data/x.h5"));
        if (c.error.empty()) {
            ASSERT_EQ(data.read.status, MapReadStatus::Ok) << data.read.error;
            const std::vector<float> gdal = GdalValues(Path("data/x.h5"));
            // Two failed reads would both give empty vectors and compare equal.
            ASSERT_FALSE(gdal.empty());
            EXPECT_EQ(ModelValues(data.read.model), gdal);
        } else {
            EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
            EXPECT_EQ(data.read.error, c.error);
        }
    }
}

TEST_F(Hdf5Links, ANetcdf4FileAndItsVariablesAreCheckedAsHdf5Files)
{
    int nc = -1, y = -1, x = -1, v = -1;
    ASSERT_EQ(nc_create(Path("data/x.nc").c_str(), NC_NETCDF4 | NC_CLOBBER, &nc), NC_NOERR);
    nc_def_dim(nc, "y", 2, &y);
    nc_def_dim(nc, "x", 3, &x);
    const int dims[2] = {y, x};
    nc_def_var(nc, "v", NC_FLOAT, 2, dims, &v);
    // The file must be closed before HDF5 opens it below to add the link.
    ASSERT_EQ(nc_close(nc), NC_NOERR);
    EXPECT_EQ(Hdf5LinkRefusal(Path("data/x.nc"), "x.nc"), "");
    // false keeps the netCDF contents; a fresh file would replace them with a plain HDF5 dataset.
    ASSERT_TRUE(AddExternalLink("data/x.nc", "w", "../elsewhere/far.h5", false));
    const std::string error = "its external link /w names \"../elsewhere/far.h5\", which lies "
                              "outside the file's folder";
    // The plain path and GDAL's two subdataset spellings lead to one file, so none of them may get
    // round the check. Only the middle of the message is compared, whatever name comes before it.
    for (const std::string& name : {Path("data/x.nc"), "NETCDF:\"" + Path("data/x.nc") + "\":v",
                                    "HDF5:\"" + Path("data/x.nc") + "\"://v"}) {
        SCOPED_TRACE(name);
        const DataFileRead data = ReadDataFile(name);
        EXPECT_EQ(data.read.status, MapReadStatus::Malformed);
        EXPECT_NE(data.read.error.find(error), std::string::npos) << data.read.error;
    }
    // Other files are no HDF5 files.
    EXPECT_EQ(Hdf5LinkRefusal(Path("data/none.txt"), "none.txt"), "");
    // A file that is not there and a device both give an empty answer, which therefore says
    // nothing about whether the file can be read.
    EXPECT_EQ(Hdf5LinkRefusal("/dev/null", "null"), "");
}

TEST_F(Hdf5Links, ChainsOfFilesEndAtTheirBound)
{
    // a1.h5 -> a2.h5 -> ... -> aN.h5 -> inner.h5, all in the folder.
    const auto chain = [&](int n) {
        // The last file is written first and points at inner.h5, so chain(n) makes n + 1 files in
        // a row.
        bool ok = AddExternalLink("data/a" + std::to_string(n) + ".h5", "ext", "inner.h5");
        for (int i = n - 1; i >= 1; --i)
            ok = ok
              && AddExternalLink("data/a" + std::to_string(i) + ".h5", "ext",
                                 "a" + std::to_string(i + 1) + ".h5");
        return ok;
    };
    // With the bound of 8 named in the message, this is a1 to a7 and inner.h5: eight files, just
    // allowed.
    ASSERT_TRUE(chain(kMaxHdf5FileDepth - 1));
    EXPECT_EQ(Hdf5LinkRefusal(Path("data/a1.h5"), "a1.h5"), "");
    // One more link: a7 is rewritten to name a8, and inner.h5 becomes the ninth file, where the
    // message says the walk stopped.
    ASSERT_TRUE(chain(kMaxHdf5FileDepth));
    EXPECT_EQ(Hdf5LinkRefusal(Path("data/a1.h5"), "a1.h5"),
              "a1.h5: the HDF5 files it links to are nested more than 8 deep (in inner.h5)");
}

} // namespace
} // namespace tv
