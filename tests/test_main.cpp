#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
#ifdef TV_RASTER_READER
    // The raster reader of this build, not one installed.
    setenv("TESSAVIEW_RASTER_READER", TV_RASTER_READER, 0);
#endif
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
