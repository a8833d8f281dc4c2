"""Rasters are read by the program's reader, and their values are GDAL's."""

import numpy
import pytest

import tessaview
from conftest import batch_picture

gdal = pytest.importorskip("osgeo.gdal")
osr = pytest.importorskip("osgeo.osr")


@pytest.fixture
def geotiff(tmp_path):
    path = tmp_path / "two bands.tif"
    rows, columns = 30, 40
    dataset = gdal.GetDriverByName("GTiff").Create(str(path), columns, rows, 2, gdal.GDT_Float32)
    dataset.SetGeoTransform((500000.0, 30.0, 0.0, 4100000.0, 0.0, -30.0))
    reference = osr.SpatialReference()
    reference.ImportFromEPSG(32633)
    dataset.SetProjection(reference.ExportToWkt())
    generator = numpy.random.default_rng(7)
    for b in (1, 2):
        band = dataset.GetRasterBand(b)
        values = generator.uniform(0, 3000, (rows, columns)).astype(numpy.float32)
        values[b, :5] = -32768
        band.WriteArray(values)
        band.SetNoDataValue(-32768)
        band.SetDescription("Height %d" % b)
    dataset = None
    return path


def gdal_values(path, band):
    dataset = gdal.Open(str(path))
    raster = dataset.GetRasterBand(band)
    values = raster.ReadAsArray().astype(numpy.float32)
    values[values == raster.GetNoDataValue()] = numpy.nan
    return values


def test_raster_values_are_gdals(geotiff):
    data = tessaview.read(geotiff)
    assert data.items == ["Height 1", "Height 2"]
    assert data.reader == "GTiff"
    for band, item in enumerate(data.items, start=1):
        expected = gdal_values(geotiff, band)
        numpy.testing.assert_array_equal(data.values(item), expected)
        assert data.ranges[band - 1] == (numpy.nanmin(expected), numpy.nanmax(expected))
    dataset = gdal.Open(str(geotiff))
    # The raster's place is GDAL's.
    assert data.geotransform == dataset.GetGeoTransform()
    assert osr.SpatialReference(wkt=data.crs).IsSame(osr.SpatialReference(wkt=dataset.GetProjection()))
    assert data.epsg == 32633


def test_raster_picture_is_the_batch_runs(tmp_path, geotiff):
    expected = batch_picture(tmp_path, load=geotiff, save="height.png", map="Height 2,80%", color="Terrain",
                             invert="NO", pixel=2, range="0,3000", fact=1, unit="m")
    picture = tessaview.draw(tessaview.read(geotiff), "Height 2", 80, "Terrain", pixel=2, range=(0, 3000), unit="M")
    assert picture._repr_png_() == expected
    # The values GDAL reads, drawn as an array, give the same picture.
    values = numpy.stack([gdal_values(geotiff, 1), gdal_values(geotiff, 2)])
    again = tessaview.draw(values, 2, 80, "Terrain", pixel=2, range=(0, 3000), unit="M")
    assert again._repr_png_() == expected
