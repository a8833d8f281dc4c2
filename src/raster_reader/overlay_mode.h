#pragma once
// The reader program's second kind of request: an overlay's vector files
// read and a graticule made onto a raster's grid (map/overlay_request.h).

namespace tv {

// Runs `tessaview-raster-reader --overlay ...`; its exit status, as the
// raster read's (0 result written, 2 bad arguments, 3 out of memory,
// 4 no sandbox, 5 the result not written).
int RunOverlayMode(int argc, char** argv);

} // namespace tv
