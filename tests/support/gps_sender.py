"""A GPS receiver, and other devices, for the end-to-end tests of live
feeds: sends UDP datagrams to 127.0.0.1:PORT, or lines to a serial line (a
pseudo-terminal whose device it names), for each command read on its
standard input.

  gps_sender.py PORT    datagrams to that port
  gps_sender.py pty     lines to a pseudo-terminal left in its default line
                        mode (echo off); its device's path is the first line
                        written to the standard output

  fix SECONDS LATITUDE LONGITUDE   one datagram of NMEA sentences (ZDA, RMC,
                                   GGA, HDT): a fix at that time (seconds
                                   since 1970, UTC) and place (degrees,
                                   north and east positive), heading north
                                   at 5 m/s
  stream SECONDS RATE SATELLITES JUNK LATITUDE LONGITUDE [stamps]
                                   as a receiver that sends each sentence on
                                   its own: for that many seconds RATE fixes
                                   a second (RMC, GGA, VTG and HDT, with GSA
                                   and three GSV when SATELLITES is 1; ZDA
                                   before the first fix of each second), each
                                   at the time it is sent, at that place; and
                                   JUNK datagrams (or lines) a second of what
                                   no receiver sends. Then writes "streamed"
                                   and the count of datagrams (or lines).
                                   With "stamps", first writes "fix", each
                                   fix's time (as its sentences carry it) and
                                   the clock's reading once it is sent
  datagram TEXT                    TEXT as one datagram
  flood SECONDS RATE FROM PORT BYTES
                                   for that many seconds, RATE datagrams a
                                   second from FROM (an address of this
                                   machine, 127.0.0.2 being another host,
                                   with ":port" when a port of its own) to
                                   127.0.0.1:PORT, each the bytes given (in
                                   hexadecimal) or, for "junk", what no
                                   device sends; then writes "flooded" and
                                   the count
  quit                             ends the sender
"""
import os
import random
import socket
import sys
import termios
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


def clock_text(seconds):
    moment = time.gmtime(seconds)
    return "%02d%02d%05.2f" % (moment.tm_hour, moment.tm_min, moment.tm_sec + seconds % 1.0)


def place_text(latitude, longitude):
    north = "N" if latitude >= 0 else "S"
    east = "E" if longitude >= 0 else "W"
    return "%s,%s,%s,%s" % (angle(latitude, 2), north, angle(longitude, 3), east)


def zda(seconds):
    moment = time.gmtime(seconds)
    return checksummed("GPZDA,%s,%02d,%02d,%04d,00,00"
                       % (clock_text(seconds), moment.tm_mday, moment.tm_mon, moment.tm_year))


def fix_sentences(seconds, latitude, longitude, satellites):
    moment = time.gmtime(seconds)
    clock = clock_text(seconds)
    place = place_text(latitude, longitude)
    sentences = [
        checksummed("GPRMC,%s,A,%s,9.7,0.0,%02d%02d%02d,,,A"
                    % (clock, place, moment.tm_mday, moment.tm_mon, moment.tm_year % 100)),
        checksummed("GPGGA,%s,%s,1,09,0.9,0.0,M,64.0,M,," % (clock, place)),
        checksummed("GPVTG,0.0,T,,M,9.7,N,18.0,K,A"),
        checksummed("GPHDT,0.0,T"),
    ]
    if satellites:
        sentences.append(checksummed("GPGSA,A,3,02,05,12,15,18,21,24,25,29,,,,1.6,0.9,1.3"))
        for number in range(1, 4):
            sentences.append(checksummed(
                "GPGSV,3,%d,09,%02d,45,120,40,%02d,30,200,38,%02d,60,300,42,%02d,15,020,35"
                % (number, number * 4, number * 4 + 1, number * 4 + 2, number * 4 + 3)))
    return sentences


def datagram(seconds, latitude, longitude):
    sentences = [zda(seconds)] + fix_sentences(seconds, latitude, longitude, False)
    # As the single-datagram sender always did: ZDA, RMC, GGA, HDT.
    sentences = [sentences[0], sentences[1], sentences[2], sentences[4]]
    return "".join(sentence + "\r\n" for sentence in sentences).encode()


def junk(generator):
    """What no receiver sends: printable noise of a line's length."""
    return bytes(generator.randrange(33, 127) for _ in range(generator.randrange(20, 70)))


class Output:
    """Where sentences go: datagrams to a port, or lines to a terminal."""

    def __init__(self, target):
        self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.terminal = None
        self.port = None
        if target == "pty":
            self.terminal, self.device = os.openpty()
            # The line mode a serial line has by default, without the echo
            # that a device on the other end would not read back.
            attributes = termios.tcgetattr(self.device)
            attributes[3] &= ~termios.ECHO
            termios.tcsetattr(self.device, termios.TCSANOW, attributes)
            print(os.ttyname(self.device), flush=True)
        else:
            self.port = int(target)

    def send(self, data):
        if self.terminal is not None:
            os.write(self.terminal, data.rstrip(b"\r\n") + b"\r\n")
        else:
            self.udp.sendto(data, ("127.0.0.1", self.port))


def stream(output, seconds, rate, satellites, junk_rate, latitude, longitude, stamps=False):
    generator = random.Random(85)
    # Each event at its time: fixes every 1/rate s, junk every 1/junk_rate s.
    begun = time.time()
    next_fix = begun
    next_junk = begun if junk_rate > 0 else None
    last_second = None
    count = 0
    while True:
        now = time.time()
        if now - begun >= seconds:
            break
        due = next_fix if next_junk is None else min(next_fix, next_junk)
        if due > now:
            time.sleep(due - now)
            continue
        if next_junk is not None and next_junk <= next_fix:
            output.send(junk(generator))
            count += 1
            next_junk += 1.0 / junk_rate
            continue
        stamp = round(time.time(), 2)
        if int(stamp) != last_second:
            last_second = int(stamp)
            output.send((zda(stamp) + "\r\n").encode())
            count += 1
        for sentence in fix_sentences(stamp, latitude, longitude, satellites):
            output.send((sentence + "\r\n").encode())
            count += 1
        if stamps:
            # When it was sent, read after the sends: a sender the machine
            # holds back between reading its stamp and sending sends late.
            print("fix %.2f %.3f" % (stamp, time.time()), flush=True)
        next_fix += 1.0 / rate
    print("streamed %d" % count, flush=True)


def flood(seconds, rate, origin, port, payload):
    generator = random.Random(85)
    host, _, own_port = origin.partition(":")
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((host, int(own_port) if own_port else 0))
    begun = time.time()
    count = 0
    while time.time() - begun < seconds:
        due = begun + count / rate
        now = time.time()
        if due > now:
            time.sleep(due - now)
        sender.sendto(junk(generator) if payload == "junk" else bytes.fromhex(payload),
                      ("127.0.0.1", port))
        count += 1
    sender.close()
    print("flooded %d" % count, flush=True)


def main():
    output = Output(sys.argv[1])
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "quit":
            break
        if words[0] == "fix" and len(words) == 4:
            seconds, latitude, longitude = (float(word) for word in words[1:])
            output.send(datagram(seconds, latitude, longitude))
        elif words[0] == "stream" and len(words) in (7, 8):
            stream(output, float(words[1]), float(words[2]), words[3] == "1", float(words[4]),
                   float(words[5]), float(words[6]), words[7:] == ["stamps"])
        elif words[0] == "datagram" and len(words) == 2:
            output.send(words[1].encode())
        elif words[0] == "flood" and len(words) == 6:
            flood(float(words[1]), float(words[2]), words[3], int(words[4]), words[5])
    output.udp.close()


if __name__ == "__main__":
    main()
