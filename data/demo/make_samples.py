#!/usr/bin/python3
"""Makes the demo's own samples around Reykjavik, on the demo seabed (UTM
zone 27, WGS 84, the grid of seabed.zelk):

  stations.gdp      twelve survey stations in Faxafloi: glyphs, colours,
                    sizes, labels and two data columns, UTM zone 27 metres
                    from the local origin
  harbour.dxf       a small harbour plan (quays, breakwaters with light
                    blocks at their heads, berths, a dredged channel)
  own-ship.nmea     a GPS log of a ship leaving that harbour: RMC, GGA, VTG
                    and HDT once a second for twelve minutes, the date (ZDA)
                    every ten seconds
  ais-targets.nmea  an AIS log of two ships sailing near it: AIVDM position
                    reports (type 1) every ten seconds and their static and
                    voyage data (type 5), paced by the program's own time
                    records so that a replay releases them in step with the
                    scene clock

Everything is computed here (no input, no network): run it again and the
files come out byte for byte the same.

    /usr/bin/python3 data/demo/make_samples.py [output folder]
"""

import math
import os
import sys

# --- UTM on the WGS 84 ellipsoid (Snyder, Map Projections, 1987) ---

A = 6378137.0
F = 1 / 298.257223563
E2 = F * (2 - F)
EP2 = E2 / (1 - E2)
K0 = 0.9996
ZONE = 27
LON0 = math.radians(-183 + 6 * ZONE)


def meridian_arc(phi):
    e4, e6 = E2 * E2, E2 * E2 * E2
    return A * ((1 - E2 / 4 - 3 * e4 / 64 - 5 * e6 / 256) * phi
                - (3 * E2 / 8 + 3 * e4 / 32 + 45 * e6 / 1024) * math.sin(2 * phi)
                + (15 * e4 / 256 + 45 * e6 / 1024) * math.sin(4 * phi)
                - (35 * e6 / 3072) * math.sin(6 * phi))


def to_utm(lon, lat):
    """Easting and northing in zone 27 of a longitude and latitude."""
    phi, lam = math.radians(lat), math.radians(lon)
    n = A / math.sqrt(1 - E2 * math.sin(phi) ** 2)
    t = math.tan(phi) ** 2
    c = EP2 * math.cos(phi) ** 2
    a = (lam - LON0) * math.cos(phi)
    m = meridian_arc(phi)
    x = K0 * n * (a + (1 - t + c) * a ** 3 / 6
                  + (5 - 18 * t + t * t + 72 * c - 58 * EP2) * a ** 5 / 120)
    y = K0 * (m + n * math.tan(phi) * (a * a / 2 + (5 - t + 9 * c + 4 * c * c) * a ** 4 / 24
                                       + (61 - 58 * t + t * t + 600 * c - 330 * EP2) * a ** 6 / 720))
    return x + 500000.0, y


def from_utm(x, y):
    """Longitude and latitude of an easting and northing in zone 27."""
    m = y / K0
    mu = m / (A * (1 - E2 / 4 - 3 * E2 ** 2 / 64 - 5 * E2 ** 3 / 256))
    e1 = (1 - math.sqrt(1 - E2)) / (1 + math.sqrt(1 - E2))
    phi1 = (mu + (3 * e1 / 2 - 27 * e1 ** 3 / 32) * math.sin(2 * mu)
            + (21 * e1 ** 2 / 16 - 55 * e1 ** 4 / 32) * math.sin(4 * mu)
            + (151 * e1 ** 3 / 96) * math.sin(6 * mu) + (1097 * e1 ** 4 / 512) * math.sin(8 * mu))
    n1 = A / math.sqrt(1 - E2 * math.sin(phi1) ** 2)
    t1 = math.tan(phi1) ** 2
    c1 = EP2 * math.cos(phi1) ** 2
    r1 = A * (1 - E2) / (1 - E2 * math.sin(phi1) ** 2) ** 1.5
    d = (x - 500000.0) / (n1 * K0)
    lat = phi1 - (n1 * math.tan(phi1) / r1) * (
        d * d / 2 - (5 + 3 * t1 + 10 * c1 - 4 * c1 * c1 - 9 * EP2) * d ** 4 / 24
        + (61 + 90 * t1 + 298 * c1 + 45 * t1 * t1 - 252 * EP2 - 3 * c1 * c1) * d ** 6 / 720)
    lon = LON0 + (d - (1 + 2 * t1 + c1) * d ** 3 / 6
                  + (5 - 2 * c1 + 28 * t1 - 3 * c1 * c1 + 8 * EP2 + 24 * t1 * t1) * d ** 5 / 120) / math.cos(phi1)
    return math.degrees(lon), math.degrees(lat)


# The harbour plan's origin: its local (0, 0) in the zone, rounded to the
# metre. The ship's track and the plan share it.
HARBOUR = tuple(round(v) for v in to_utm(-21.9400, 64.1530))


def write(folder, name, text):
    path = os.path.join(folder, name)
    with open(path + ".tmp", "w", newline="\n") as out:
        out.write(text)
    os.replace(path + ".tmp", path)
    print("%s: %d bytes" % (path, len(text)))


# --- the survey stations ---

# Name, longitude, latitude, glyph, colour letter, size (m), depth (m),
# temperature (degrees C). The glyph and colour letters are the point
# sets' own (CON cone, CUB cube, CYL cylinder, DIA double pyramid, INV
# inverted cone, SPH sphere; R red, Y yellow, G green, C cyan, B blue,
# M magenta, W white).
STATIONS = [
    ("FX-01 Engey", -21.935, 64.175, "SPH", "R", 700, 18, 7.9),
    ("FX-02 Akurey", -22.010, 64.168, "SPH", "R", 700, 21, 7.8),
    ("FX-03 Grotta", -22.060, 64.160, "CON", "Y", 900, 24, 7.7),
    ("FX-04 Sundin", -21.980, 64.200, "CUB", "G", 800, 29, 7.6),
    ("FX-05 Kjalarnes", -21.880, 64.230, "CYL", "C", 800, 33, 7.5),
    ("FX-06 Hvalfjordur", -21.800, 64.330, "DIA", "M", 1000, 61, 7.1),
    ("FX-07 Akranes", -22.120, 64.300, "INV", "B", 900, 38, 7.3),
    ("FX-08 Flak", -22.300, 64.250, "CUB", "G", 800, 45, 7.2),
    ("FX-09 Mid-bay", -22.500, 64.200, "SPH", "W", 1000, 58, 7.0),
    ("FX-10 Straumsvik", -22.050, 64.060, "CON", "Y", 900, 27, 7.6),
    ("FX-11 Keilir deep", -22.450, 64.080, "DIA", "M", 1000, 64, 6.9),
    ("FX-12 Outer bay", -22.800, 64.250, "INV", "B", 1100, 82, 6.8),
]


def stations_text():
    origin = tuple(round(v, -3) for v in to_utm(-22.2, 64.2))
    lines = [
        "BEGIN DATA_POINTS 1.0",
        "N_RECORDS %d" % len(STATIONS),
        "XYZ",
        "GLYPH COLUMN 4",
        "COLOR CODE 5",
        "SIZE COLUMN 6",
        "TEXT COLUMN 7",
        'DATA COLUMN 8 "depth"',
        'DATA COLUMN 9 "temperature"',
        "DROP_LINE OFF",
        "LOCAL_ORIGIN %.0f %.0f 0" % origin,
    ]
    for name, lon, lat, glyph, colour, size, depth, temperature in STATIONS:
        x, y = to_utm(lon, lat)
        # Each glyph rests on the sea surface.
        lines.append('%.1f %.1f %d %s %s %d "%s" %d %.1f' % (
            x - origin[0], y - origin[1], size // 2, glyph, colour, size, name, depth,
            temperature))
    return "\n".join(lines) + "\n"


# --- the harbour plan ---

class Dxf:
    """An ASCII DXF file of group code and value pairs."""

    def __init__(self):
        self.pairs = []

    def add(self, *pairs):
        for code, value in zip(pairs[::2], pairs[1::2]):
            if isinstance(value, float):
                value = "%.3f" % value
            self.pairs.append("%3d\n%s\n" % (code, value))

    def line(self, layer, a, b, colour=None):
        self.add(0, "LINE", 8, layer)
        if colour is not None:
            self.add(62, colour)
        self.add(10, float(a[0]), 20, float(a[1]), 30, 0.0,
                 11, float(b[0]), 21, float(b[1]), 31, 0.0)

    def lwpolyline(self, layer, points, closed=False):
        self.add(0, "LWPOLYLINE", 8, layer, 90, len(points), 70, 1 if closed else 0, 38, 0.0)
        for x, y in points:
            self.add(10, float(x), 20, float(y))

    def arc(self, layer, centre, radius, start, end):
        self.add(0, "ARC", 8, layer, 10, float(centre[0]), 20, float(centre[1]), 30, 0.0,
                 40, float(radius), 50, float(start), 51, float(end))

    def face(self, layer, corners, height=0.0):
        self.add(0, "3DFACE", 8, layer)
        for i, (x, y) in enumerate(corners):
            self.add(10 + i, float(x), 20 + i, float(y), 30 + i, float(height))

    def insert(self, layer, block, at, rotation=0.0, scale=1.0):
        self.add(0, "INSERT", 8, layer, 2, block, 10, float(at[0]), 20, float(at[1]), 30, 0.0,
                 41, float(scale), 42, float(scale), 43, float(scale), 50, float(rotation))

    def text(self):
        return "".join(self.pairs)


# Layer name and colour number (1 red, 2 yellow, 3 green, 4 cyan, 5 blue,
# 7 white).
LAYERS = [("QUAYS", 7), ("BREAKWATERS", 2), ("BERTHS", 3), ("CHANNEL", 4),
          ("NAVAIDS", 1), ("GRID", 5)]

# The plan in local metres: x east, y north from HARBOUR. The basin opens
# to the north-west between the heads of two breakwaters.
QUAY = [(-250, -150), (350, -150), (350, 150), (200, 150), (200, 60), (-100, 60),
        (-100, 150), (-250, 150)]
NORTH_BREAKWATER = [(350, 150), (350, 420), (-120, 420)]
WEST_BREAKWATER = [(-250, 150), (-250, 330), (-330, 330)]
NORTH_HEAD = (-120, 420)
WEST_HEAD = (-330, 330)
CHANNEL = [(-230, 300), (-520, 480), (-900, 700)]


def harbour_text():
    d = Dxf()
    extent_min, extent_max = (-1000, -200), (400, 800)
    d.add(0, "SECTION", 2, "HEADER",
          9, "$ACADVER", 1, "AC1009",
          9, "$EXTMIN", 10, float(extent_min[0]), 20, float(extent_min[1]), 30, 0.0,
          9, "$EXTMAX", 10, float(extent_max[0]), 20, float(extent_max[1]), 30, 20.0,
          9, "$ANGDIR", 70, 0,
          0, "ENDSEC")
    d.add(0, "SECTION", 2, "TABLES", 0, "TABLE", 2, "LAYER", 70, len(LAYERS))
    for name, colour in LAYERS:
        d.add(0, "LAYER", 2, name, 70, 0, 62, colour, 6, "CONTINUOUS")
    d.add(0, "ENDTAB", 0, "ENDSEC")

    # The light at a breakwater head: a tower (a square with its
    # diagonals) and the arc of its sector, 40 m across.
    d.add(0, "SECTION", 2, "BLOCKS", 0, "BLOCK", 8, "0", 2, "LIGHT", 70, 0,
          10, 0.0, 20, 0.0, 30, 0.0, 3, "LIGHT")
    square = [(-10, -10), (10, -10), (10, 10), (-10, 10)]
    for i in range(4):
        d.line("NAVAIDS", square[i], square[(i + 1) % 4], colour=1)
    d.line("NAVAIDS", square[0], square[2], colour=1)
    d.line("NAVAIDS", square[1], square[3], colour=1)
    d.arc("NAVAIDS", (0, 0), 20, 200, 340)
    d.add(0, "ENDBLK", 8, "0", 0, "ENDSEC")

    d.add(0, "SECTION", 2, "ENTITIES")
    # Quays and the basin's outline.
    d.lwpolyline("QUAYS", QUAY, closed=True)
    # Breakwaters with round heads.
    for arm, head in ((NORTH_BREAKWATER, NORTH_HEAD), (WEST_BREAKWATER, WEST_HEAD)):
        for a, b in zip(arm, arm[1:]):
            d.line("BREAKWATERS", a, b)
        d.arc("BREAKWATERS", head, 15, 0, 360)
        d.insert("NAVAIDS", "LIGHT", head)
    # Berths: pads along the quays, each a face.
    for x in range(-230, 330, 80):
        d.face("BERTHS", [(x, -140), (x + 60, -140), (x + 60, -100), (x, -100)], 1.0)
    for x in (-90, 10, 110):
        d.face("BERTHS", [(x, 50), (x + 80, 50), (x + 80, 20), (x, 20)], 1.0)
    # The dredged channel: its centre line and both edges.
    d.lwpolyline("CHANNEL", CHANNEL)
    for a, b in zip(CHANNEL, CHANNEL[1:]):
        dx, dy = b[0] - a[0], b[1] - a[1]
        length = math.hypot(dx, dy)
        nx, ny = -dy / length * 60, dx / length * 60
        d.line("CHANNEL", (a[0] + nx, a[1] + ny), (b[0] + nx, b[1] + ny))
        d.line("CHANNEL", (a[0] - nx, a[1] - ny), (b[0] - nx, b[1] - ny))
    # A 200 m reference grid over the plan.
    for x in range(-1000, 401, 200):
        d.line("GRID", (x, extent_min[1]), (x, extent_max[1]))
    for y in range(-200, 801, 200):
        d.line("GRID", (extent_min[0], y), (extent_max[0], y))
    d.add(0, "ENDSEC", 0, "EOF")
    return d.text()


# --- the ship's GPS log ---

# 12 June 2024, 10:00:00 UTC, in seconds since 1970.
START = 1718186400
DURATION = 720


def checksummed(body):
    """The sentence with its start character, body and checksum."""
    total = 0
    for ch in body[1:]:
        total ^= ord(ch)
    return "%s*%02X" % (body, total)


def nmea_angle(value, degree_digits):
    hemisphere = 0 if value >= 0 else 1
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60.0
    return "%0*d%07.4f" % (degree_digits, degrees, minutes), hemisphere


def track():
    """(seconds from the start, easting, northing) of the ship once a second:
    out of the basin, through the mouth and along the channel, then north
    past Engey."""
    legs = [(0, -60), (-60, 280), (-230, 300), (-520, 480), (-900, 700), (-1500, 1500),
            (-1700, 3000)]
    speeds = [2.0, 3.0, 4.0, 5.0, 6.0, 6.5]  # metres per second on each leg
    points = []
    t = 0.0
    leg = 0
    along = 0.0
    x, y = legs[0]
    while t <= DURATION:
        points.append((t, HARBOUR[0] + x, HARBOUR[1] + y))
        step = speeds[min(leg, len(speeds) - 1)]
        while step > 0 and leg < len(legs) - 1:
            (ax, ay), (bx, by) = legs[leg], legs[leg + 1]
            length = math.hypot(bx - ax, by - ay)
            take = min(step, length - along)
            along += take
            step -= take
            if along >= length - 1e-9:
                leg += 1
                along = 0.0
        if leg < len(legs) - 1:
            (ax, ay), (bx, by) = legs[leg], legs[leg + 1]
            length = math.hypot(bx - ax, by - ay)
            x = ax + (bx - ax) * along / length
            y = ay + (by - ay) * along / length
        t += 1.0
    return points


def bearing(lon1, lat1, lon2, lat2):
    p1, p2 = math.radians(lat1), math.radians(lat2)
    dl = math.radians(lon2 - lon1)
    b = math.degrees(math.atan2(math.sin(dl) * math.cos(p2),
                                math.cos(p1) * math.sin(p2) - math.sin(p1) * math.cos(p2) * math.cos(dl)))
    return b % 360.0


def own_ship_text():
    points = track()
    lines = []
    for i, (t, x, y) in enumerate(points):
        lon, lat = from_utm(x, y)
        nxt = points[min(i + 1, len(points) - 1)]
        prev = points[max(i - 1, 0)]
        lon2, lat2 = from_utm(nxt[1], nxt[2])
        lon1, lat1 = from_utm(prev[1], prev[2])
        course = bearing(lon1, lat1, lon2, lat2) if (lon1, lat1) != (lon2, lat2) else 300.0
        speed = math.hypot(nxt[1] - prev[1], nxt[2] - prev[2]) / max(nxt[0] - prev[0], 1.0)
        knots = speed / 0.514444
        heading = (course + 2.0 * math.sin(t / 40.0)) % 360.0  # a little yaw
        seconds = START + int(t)
        hh, mm, ss = (seconds // 3600) % 24, (seconds // 60) % 60, seconds % 60
        stamp = "%02d%02d%02d.00" % (hh, mm, ss)
        lat_text, south = nmea_angle(lat, 2)
        lon_text, west = nmea_angle(lon, 3)
        ns, ew = "NS"[south], "EW"[west]
        # The date (ZDA) every ten seconds: RMC's date is not read, and the
        # first ZDA dates the fixes that follow.
        if int(t) % 10 == 0:
            lines.append(checksummed("$GPZDA,%s,12,06,2024,00,00" % stamp))
        lines.append(checksummed("$GPRMC,%s,A,%s,%s,%s,%s,%.1f,%.1f,120624,,,A"
                                 % (stamp, lat_text, ns, lon_text, ew, knots, course)))
        lines.append(checksummed("$GPGGA,%s,%s,%s,%s,%s,1,09,0.9,12.0,M,64.0,M,,"
                                 % (stamp, lat_text, ns, lon_text, ew)))
        lines.append(checksummed("$GPVTG,%.1f,T,,M,%.1f,N,%.1f,K,A" % (course, knots, knots * 1.852)))
        lines.append(checksummed("$GPHDT,%.1f,T" % heading))
    return "\n".join(lines) + "\n"


# --- the AIS log ---

def six_bit_payload(fields):
    """The armoured payload and its fill bits of (value, width) fields."""
    bits = "".join(format(value & ((1 << width) - 1), "0%db" % width) for value, width in fields)
    fill = (6 - len(bits) % 6) % 6
    bits += "0" * fill
    chars = []
    for i in range(0, len(bits), 6):
        v = int(bits[i:i + 6], 2)
        chars.append(chr(v + 48 if v < 40 else v + 56))
    return "".join(chars), fill


def six_bit_text(text, length):
    text = text.upper().ljust(length, "@")[:length]
    return [((ord(c) - 64) if ord(c) >= 64 else ord(c), 6) for c in text]


def position_report(mmsi, lon, lat, sog, cog, heading, second):
    fields = [(1, 6), (0, 2), (mmsi, 30), (0, 4), (0, 8), (round(sog * 10), 10), (1, 1),
              (round(lon * 600000), 28), (round(lat * 600000), 27), (round(cog * 10), 12),
              (round(heading) % 360, 9), (second % 60, 6), (0, 2), (0, 3), (0, 1), (0, 19)]
    return six_bit_payload(fields)


def static_data(mmsi, imo, call_sign, name, ship_type, destination):
    fields = [(5, 6), (0, 2), (mmsi, 30), (0, 2), (imo, 30)] + six_bit_text(call_sign, 7) \
        + six_bit_text(name, 20) + [(ship_type, 8), (60, 9), (15, 9), (6, 6), (6, 6), (1, 4),
                                    (6, 4), (12, 5), (14, 5), (0, 6), (52, 8)] \
        + six_bit_text(destination, 20) + [(0, 1), (0, 1)]
    return six_bit_payload(fields)


def vdm_sentences(payload, fill, sequence):
    """One or two !AIVDM sentences carrying the payload."""
    parts = [payload[i:i + 60] for i in range(0, len(payload), 60)]
    sentences = []
    for n, part in enumerate(parts, 1):
        seq = "" if len(parts) == 1 else str(sequence)
        bits = fill if n == len(parts) else 0
        sentences.append(checksummed("!AIVDM,%d,%d,%s,A,%s,%d" % (len(parts), n, seq, part, bits)))
    return sentences


# MMSI, IMO, call sign, name, ship type, destination, start (local x, y
# from HARBOUR), course over ground (degrees), speed (knots).
TARGETS = [
    (251234560, 9234561, "TFAB", "GRIMSEY", 30, "AKRANES", (-2600, 2600), 120.0, 9.0),
    (251987650, 9876542, "TFXY", "VIDEY", 70, "REYKJAVIK", (-3200, 400), 60.0, 7.0),
]


def ais_text():
    # The time offset: the scene time (the ship's GPS time) at which the
    # log starts; each time record is seconds after it.
    lines = ["@TQTOF,%f" % START]
    sequence = 1
    for t in range(0, DURATION + 1, 10):
        for i, (mmsi, imo, call, name, kind, dest, start, cog, knots) in enumerate(TARGETS):
            metres = knots * 0.514444 * t
            x = HARBOUR[0] + start[0] + metres * math.sin(math.radians(cog))
            y = HARBOUR[1] + start[1] + metres * math.cos(math.radians(cog))
            lon, lat = from_utm(x, y)
            payload, fill = position_report(mmsi, lon, lat, knots, cog, cog, START + t + i)
            lines.append("@TQTIM,%.3f" % (t + i))
            lines.extend(vdm_sentences(payload, fill, 0))
            # Static and voyage data after the first report, then every
            # six minutes.
            if t % 360 == 0:
                payload, fill = static_data(mmsi, imo, call, name, kind, dest)
                lines.append("@TQTIM,%.3f" % (t + i + 0.5))
                lines.extend(vdm_sentences(payload, fill, sequence))
                sequence = sequence % 9 + 1
    return "\n".join(lines) + "\n"


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    write(folder, "stations.gdp", stations_text())
    write(folder, "harbour.dxf", harbour_text())
    write(folder, "own-ship.nmea", own_ship_text())
    write(folder, "ais-targets.nmea", ais_text())


if __name__ == "__main__":
    main()
