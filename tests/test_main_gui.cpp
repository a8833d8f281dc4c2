#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

// Widget and picture tests need an application object; they run on the
// offscreen platform so that no display is needed and no dialog waits.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The test discovery runs this during the build, where no runtime folder
    // may be set; the programs the tests start inherit it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", TV_RUNTIME_DIR);
#ifdef TV_RASTER_READER
    // The raster reader of this build, not one installed.
    setenv("TESSAVIEW_RASTER_READER", TV_RASTER_READER, 0);
#endif
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
