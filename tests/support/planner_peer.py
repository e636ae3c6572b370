"""A mission planner for the end-to-end runs, on the loopback only.

  planner_peer.py port
      prints a free UDP port of 127.0.0.1.
  planner_peer.py OWN PLAN HEARD STOP
      from 127.0.0.1:OWN sends each line of its standard input as a
      datagram to 127.0.0.1:PLAN, then writes
      every datagram it hears to the file HEARD, one a line, as it comes,
      until the file STOP exists or 90 seconds have passed.
"""
import os
import socket
import sys
import time


def main():
    if sys.argv[1] == "port":
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        probe.bind(("127.0.0.1", 0))
        print(probe.getsockname()[1])
        return
    own, plan = int(sys.argv[1]), int(sys.argv[2])
    heard_path, stop_path = sys.argv[3], sys.argv[4]
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    peer.bind(("127.0.0.1", own))
    peer.settimeout(0.2)
    for text in sys.stdin.read().splitlines():
        if text.strip():
            peer.sendto(text.encode(), ("127.0.0.1", plan))
    ends = time.monotonic() + 90
    with open(heard_path, "a") as heard:
        while time.monotonic() < ends and not os.path.exists(stop_path):
            try:
                data = peer.recv(1500)
            except socket.timeout:
                continue
            heard.write(data.decode(errors="replace").replace("\n", " ") + "\n")
            heard.flush()


if __name__ == "__main__":
    main()
