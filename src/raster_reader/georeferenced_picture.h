#pragma once
// The raster reader's other work: a picture the program drew, with the
// raster's CRS and its place, made into a GeoTIFF or a KMZ in GDAL's memory
// files and handed back as bytes (map/geo_picture_wire.h). The program
// checks them and writes the file itself.

namespace tv {

// Reads the request from `requestFd` and the picture's rows from `rowsFd`,
// writes the answer into `answerFd`. False when the answer could not be
// written; a picture GDAL cannot make is an answer saying why.
bool MakeGeoreferencedPicture(int requestFd, int rowsFd, int answerFd);

} // namespace tv
