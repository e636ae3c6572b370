"""The network between a master and its slaves, for the end-to-end tests
of slave screens: a UDP relay on 127.0.0.1 that takes what the master
sends to its port and passes it on to each slave's port (as a broadcast
reaches every slave), losing or holding up what it is told to. It starts shut, as a network to a slave that is not
running yet: everything that comes is lost. It reads commands on its
standard input and answers each on its standard output.

  sync_relay.py PORT SLAVE_PORT...  listens on PORT, passes on to each
                                    SLAVE_PORT; writes "ready PORT" once
                                    it listens

  open             passes on all that comes from now on; answers "open"
  lose             also loses the next datagram that is not a view (the
                   first byte of a view is 10); answers "losing"
  hold             holds the next datagram that is not a view until
                   release; answers "holding"
  release          passes on the datagram held (when one is); answers
                   "released N", N the datagrams passed on then
  send HEX         sends these bytes to the slaves from the relay's own
                   socket (on 127.0.0.1, as the master's host); answers
                   "sent"
  count            answers "passed P lost L held H"
  quit             ends the relay
"""
import os
import select
import socket
import sys


def main():
    port = int(sys.argv[1])
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 8 << 20)
    listener.bind(("127.0.0.1", port))
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sender.bind(("127.0.0.1", 0))
    slaves = [("127.0.0.1", int(word)) for word in sys.argv[2:]]

    def pass_on(data):
        for slave in slaves:
            sender.sendto(data, slave)

    print("ready %d" % listener.getsockname()[1], flush=True)
    shut, losing, holding = True, False, False
    held = []
    passed = lost = 0

    def answer(text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    # Read unbuffered: a line waiting in a buffer would not wake select.
    commands = sys.stdin.fileno()
    pending = b""
    ended = False
    while not ended:
        ready, _, _ = select.select([listener, commands], [], [])
        if listener in ready:
            data, _ = listener.recvfrom(65536)
            view = len(data) > 0 and data[0] == 10
            if shut:
                lost += 1
            elif losing and not view:
                losing = False
                lost += 1
            elif holding and not view:
                holding = False
                held.append(data)
            else:
                pass_on(data)
                passed += 1
        if commands not in ready:
            continue
        chunk = os.read(commands, 65536)
        if not chunk:
            break
        pending += chunk
        while b"\n" in pending:
            line, pending = pending.split(b"\n", 1)
            words = line.decode().split()
            if not words:
                continue
            if words[0] == "quit":
                ended = True
                break
            if words[0] == "open":
                shut = False
                answer("open")
            elif words[0] == "lose":
                losing = True
                answer("losing")
            elif words[0] == "hold":
                holding = True
                answer("holding")
            elif words[0] == "release":
                for data in held:
                    pass_on(data)
                    passed += 1
                answer("released %d" % len(held))
                held = []
            elif words[0] == "send" and len(words) == 2:
                pass_on(bytes.fromhex(words[1]))
                answer("sent")
            elif words[0] == "count":
                answer("passed %d lost %d held %d" % (passed, lost, len(held)))
            else:
                answer("unknown command")


if __name__ == "__main__":
    main()
