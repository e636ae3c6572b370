#!/bin/sh
# Makes seabed.zelk, the demo's terrain grid, from ETOPO5 (5-minute global
# relief, NOAA/NGDC, public domain) as Debian's ferret-datasets ships it:
# the part from 40 W to 0 and 50 N to 70 N, reprojected to UTM zone 27 at
# 5 km (x -200 to 1280 km, y 5760 to 7760 km: 296 x 400 cells), stored as
# height + 5000 m with LOCAL_ORIGIN z -5000 so that every cell holds data
# and the colour table sees true heights. Needs gdal-bin and Debian's python3-gdal (/usr/bin/python3).
#
#   apt-get install -y --no-install-recommends ferret-datasets gdal-bin
#   sh data/demo/make_seabed.sh [etopo5.cdf] [output.zelk]
set -eu
source=${1:-/usr/share/ferret-vis/data/etopo5.cdf}
out=${2:-$(dirname "$0")/seabed.zelk}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The grid runs from 0 to 360 east: take 320..360 and call it -40..0.
gdal_translate -q -of GTiff -projwin 320 70.05 360 49.95 "NETCDF:$source:ROSE" "$work/cut.tif"
set -- $(/usr/bin/python3 - "$work/cut.tif" <<'PY'
import sys
from osgeo import gdal
d = gdal.Open(sys.argv[1])
x0, dx, _, y0, _, dy = d.GetGeoTransform()
print(x0 - 360, y0, x0 - 360 + dx * d.RasterXSize, y0 + dy * d.RasterYSize)
PY
)
gdal_translate -q -a_srs EPSG:4326 -a_ullr "$1" "$2" "$3" "$4" "$work/cut.tif" "$work/geo.tif"
gdalwarp -q -t_srs EPSG:32627 -te -200000 5760000 1280000 7760000 -tr 5000 5000 \
    -ot Float32 -dstnodata -99999 "$work/geo.tif" "$work/utm.tif"

/usr/bin/python3 - "$work/utm.tif" "$out" <<'PY'
import os, struct, sys
from osgeo import gdal
d = gdal.Open(sys.argv[1])
cols, rows = d.RasterXSize, d.RasterYSize
band = d.GetRasterBand(1)
values = band.ReadRaster(0, 0, cols, rows, buf_type=gdal.GDT_Float32)
grid = struct.unpack("<%df" % (cols * rows), values)
low, high = min(grid), max(grid)
if low <= -5000 or cols != 296 or rows != 400:
    sys.exit("unexpected grid: %d x %d, %g to %g" % (cols, rows, low, high))
# GDAL's first row is the northern one; ZELK's row 0 is the southern one.
data = bytearray()
for r in range(rows - 1, -1, -1):
    row = grid[r * cols:(r + 1) * cols]
    data += struct.pack("<%df" % cols, *[v + 5000.0 for v in row])
header = ("BEGIN ZELK 1.1\nCOLS_ROWS %d %d\nCELLSIZE 5000\nSHAPE FULLGRID\nBINARY\n"
          "LOCAL_ORIGIN -200000 5760000 -5000\n" % (cols, rows))
tmp = sys.argv[2] + ".tmp"
with open(tmp, "wb") as f:
    f.write(header.encode())
    f.write(data)
os.replace(tmp, sys.argv[2])
print("%s: %d x %d cells, %.0f to %.0f m" % (sys.argv[2], cols, rows, low, high))
PY
