#pragma once
// The raster reader kept open on one file for the program's requests
// (map/raster_session.h): started as
//   tessaview-raster-reader --session MEMORY PARENT BANDS FILE SHOWN-NAME
// with the request channel, a socket the program made, as descriptor 3.

namespace tv {

// The reader's exit status: 0 once the program has closed the channel.
int RunRasterSession(int argc, char** argv);

} // namespace tv
