// A netCDF file of very many variables is listed without GDAL's own list,
// which grows with the square of their number; the list made here must be
// GDAL's to the letter (the same names in the same order, the same sizes),
// and where it might not be, GDAL lists the file itself.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gdal.h>

#include "map/raster_netcdf.h"
#include "support/netcdf_fixtures.h"

namespace tv::raster {
namespace {

// Writes netCDF files of a thousand or so variables and compares the list OwnNetcdfListing makes
// with the one GDAL reports in its SUBDATASETS metadata. The fixture gives the files a directory
// and registers GDAL's drivers, without which GDALOpenEx could open nothing. One test wants both
// lists equal, entry by entry; the other wants an empty optional, which leaves the listing to
// GDAL.
class NetcdfListing : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = std::filesystem::temp_directory_path()
             / ("tv_netcdf_listing_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        GDALAllRegister();
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

private:
    std::filesystem::path dir_;
};

// Takes the bracketed sizes at the front of a description: "[30x40] v" has its ']' at 6, so five
// characters from 1 on give "30x40", then {30, 40}. Text that is no number makes stoull throw,
// which fails the test.
std::vector<unsigned long long> Sizes(std::string description)
{
    std::vector<unsigned long long> sizes;
    description = description.substr(1, description.find(']') - 1);
    for (std::size_t from = 0; from <= description.size();) {
        // The last number has no 'x' after it, so find gives npos and min turns that into the end
        // of the text; from then passes the size and the loop ends.
        const std::size_t x = std::min(description.find('x', from), description.size());
        sizes.push_back(std::stoull(description.substr(from, x - from)));
        from = x + 1;
    }
    return sizes;
}

// GDAL's own list of the file's variables.
std::vector<Listed> GdalsListing(const std::string& path)
{
    std::vector<Listed> listed;
    GDALDatasetH ds =
        GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr);
    if (ds == nullptr)
        return listed;
    // Entries come in pairs, SUBDATASET_n_NAME then SUBDATASET_n_DESC.
    for (char** item = GDALGetMetadata(ds, "SUBDATASETS"); item != nullptr && *item != nullptr;
         ++item) {
        const std::string entry(*item);
        const std::size_t equals = entry.find('=');
        const std::string key = entry.substr(0, equals), value = entry.substr(equals + 1);
        // A name opens a new entry and the description after it fills that entry's sizes, so this
        // relies on the pairs staying in order.
        if (key.size() > 5 && key.substr(key.size() - 5) == "_NAME")
            listed.push_back({value, {}});
        else if (!listed.empty())
            listed.back().sizes = Sizes(value);
    }
    GDALClose(ds);
    return listed;
}

TEST_F(NetcdfListing, IsGdalsOwnList)
{
    const struct {
        const char* name;
        ManyVariables layout;
    } cases[] = {
        {"classic, 2-D, the last on another grid", Many(1200)},
        {"netCDF-4, on time, y and x, the last on another grid",
         Many(1100, [](ManyVariables& s) { s.mode = NC_NETCDF4 | NC_CLOBBER, s.timed = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases write to one path, so the second must replace the first; its mode keeps
        // NC_CLOBBER for that.
        const std::string path = Path("many.nc");
        ASSERT_TRUE(WriteManyVariables(path, c.layout));
        const std::optional<std::vector<Listed>> ours = OwnNetcdfListing(path);
        ASSERT_TRUE(ours.has_value());
        const std::vector<Listed> gdal = GdalsListing(path);
        // Equal lengths are asserted first because the loop indexes our list by the length of
        // GDAL's.
        ASSERT_EQ(ours->size(), gdal.size());
        for (std::size_t i = 0; i < gdal.size(); ++i) {
            ASSERT_EQ((*ours)[i].name, gdal[i].name) << "entry " << i;
            ASSERT_EQ((*ours)[i].sizes, gdal[i].sizes) << gdal[i].name;
        }
    }
}

TEST_F(NetcdfListing, LeavesToGdalWhatItMightListOtherwise)
{
    // The test above has a list made for 1200 variables, so in the cases of 1200 here it is the
    // one changed setting that must cause the refusal.
    const struct {
        const char* name;
        ManyVariables layout;
    } cases[] = {
        {"fewer variables than it takes", Many(999)},
        {"all on one grid: bands of one dataset",
         Many(1200, [](ManyVariables& s) { s.oddOne = false; })},
        {"a variable naming its coordinates",
         Many(1200, [](ManyVariables& s) { s.attribute = "coordinates"; })},
        {"a variable naming its bounds",
         Many(1200, [](ManyVariables& s) { s.attribute = "bounds"; })},
        {"a name GDAL quotes", Many(1200, [](ManyVariables& s) { s.firstName = "v 0"; })},
        {"a group",
         Many(1200, [](ManyVariables& s) { s.mode = NC_NETCDF4 | NC_CLOBBER, s.group = true; })},
        {"a text variable", Many(1200, [](ManyVariables& s) { s.textVariable = true; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Path("many.nc");
        ASSERT_TRUE(WriteManyVariables(path, c.layout));
        EXPECT_FALSE(OwnNetcdfListing(path).has_value());
    }
    // Starts with the letters of a classic netCDF file, but no header follows: the first bytes
    // alone must not be enough.
    std::ofstream(Path("not.nc")) << "CDF but no netCDF file\n";
    EXPECT_FALSE(OwnNetcdfListing(Path("not.nc")).has_value());
    EXPECT_FALSE(OwnNetcdfListing(Path("missing.nc")).has_value());
}

} // namespace
} // namespace tv::raster
