"""A GPS receiver on the network, for the end-to-end tests of live feeds:
sends one UDP datagram of NMEA sentences (ZDA, RMC, GGA, HDT) for each
command read on its standard input, to 127.0.0.1:PORT.

  gps_sender.py PORT

  fix SECONDS LATITUDE LONGITUDE   a fix at that time (seconds since 1970,
                                   UTC) and place (degrees, north and east
                                   positive), heading north at 5 m/s
  quit                             ends the sender
"""
import socket
import sys
import time


def checksummed(body):
    total = 0
    for character in body:
        total ^= ord(character)
    return "$%s*%02X" % (body, total)


def angle(value, degree_digits):
    degrees = int(abs(value))
    minutes = (abs(value) - degrees) * 60.0
    return "%0*d%07.4f" % (degree_digits, degrees, minutes)


def datagram(seconds, latitude, longitude):
    moment = time.gmtime(seconds)
    clock = "%02d%02d%05.2f" % (moment.tm_hour, moment.tm_min, moment.tm_sec + seconds % 1.0)
    north = "N" if latitude >= 0 else "S"
    east = "E" if longitude >= 0 else "W"
    place = "%s,%s,%s,%s" % (angle(latitude, 2), north, angle(longitude, 3), east)
    sentences = [
        checksummed("GPZDA,%s,%02d,%02d,%04d,00,00"
                    % (clock, moment.tm_mday, moment.tm_mon, moment.tm_year)),
        checksummed("GPRMC,%s,A,%s,9.7,0.0,%02d%02d%02d,,,A"
                    % (clock, place, moment.tm_mday, moment.tm_mon, moment.tm_year % 100)),
        checksummed("GPGGA,%s,%s,1,09,0.9,0.0,M,64.0,M,," % (clock, place)),
        checksummed("GPHDT,0.0,T"),
    ]
    return "".join(sentence + "\r\n" for sentence in sentences).encode()


def main():
    port = int(sys.argv[1])
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "fix" and len(words) == 4:
            seconds, latitude, longitude = (float(word) for word in words[1:])
            sender.sendto(datagram(seconds, latitude, longitude), ("127.0.0.1", port))
    sender.close()


if __name__ == "__main__":
    main()
