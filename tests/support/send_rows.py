"""Sends a raster row by row as raster-row datagrams, for the Tcl tests of
the raster streams: the time (a double), two bytes not read, row, height and
width (unsigned 16-bit), all little-endian, then the row's elements.

  send_rows.py FROM_HOST FROM_PORT TO_PORT TIME WIDTH HEIGHT R G B A

Every pixel is (R, G, B, A); the rows go to 127.0.0.1:TO_PORT from
FROM_HOST:FROM_PORT.
"""
import socket
import struct
import sys


def main():
    from_host, from_port, to_port = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    time, width, height = float(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    pixel = bytes(int(v) for v in sys.argv[7:11])
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind((from_host, from_port))
    for row in range(height):
        datagram = struct.pack("<dHHHH", time, 0, row, height, width) + pixel * width
        sender.sendto(datagram, ("127.0.0.1", to_port))
    sender.close()


if __name__ == "__main__":
    main()
