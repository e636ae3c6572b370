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
  shut             loses all that comes from now on, as before open;
                   answers "shut"
  views            while shut, passes on the views alone (a slave that
                   has the master's view and none of its files yet);
                   answers "views"
  openround MS     opens at the first datagram that is not a view after
                   MS milliseconds without one (the first of the master's
                   next round of held sets); answers "waiting"
  round            once that round has ended (MS milliseconds without a
                   datagram that is not a view), answers "round T N D":
                   T the wall clock's milliseconds since 1970 when it
                   opened, N the datagrams of the round, D the
                   milliseconds from its first to its last; before,
                   "round none"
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
import time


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
    shut, losing, holding, views = True, False, False, False
    held = []
    passed = lost = 0

    def answer(text):
        sys.stdout.write(text + "\n")
        sys.stdout.flush()

    # Read unbuffered: a line waiting in a buffer would not wake select.
    commands = sys.stdin.fileno()
    pending = b""
    ended = False
    # openround: the quiet it waits for (seconds), when the last datagram
    # that was not a view came, and the round it opened at: when (wall
    # clock), its datagrams, its first and last, and whether it has ended.
    gap = None
    last_held = None
    round_opened = round_first = round_last = None
    round_count = 0
    round_ended = False
    while not ended:
        ready, _, _ = select.select([listener, commands], [], [])
        if listener in ready:
            data, _ = listener.recvfrom(65536)
            view = len(data) > 0 and data[0] == 10
            now = time.monotonic()
            if not view:
                if round_first is not None and not round_ended:
                    if now - round_last < gap:
                        round_last = now
                        round_count += 1
                    else:
                        round_ended = True
                elif (gap is not None and round_first is None and shut and last_held is not None
                      and now - last_held >= gap):
                    shut = False
                    round_opened = time.time()
                    round_first = round_last = now
                    round_count = 1
                last_held = now
            if shut and not (views and view):
                lost += 1
            elif shut:
                pass_on(data)
                passed += 1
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
            elif words[0] == "shut":
                shut = True
                views = False
                answer("shut")
            elif words[0] == "views":
                views = True
                answer("views")
            elif words[0] == "openround" and len(words) == 2:
                gap = int(words[1]) / 1000.0
                round_opened = round_first = round_last = None
                round_count = 0
                round_ended = False
                answer("waiting")
            elif words[0] == "round":
                if round_last is not None and (round_ended or time.monotonic() - round_last >= gap):
                    answer("round %d %d %d" % (round(round_opened * 1000), round_count,
                                               round((round_last - round_first) * 1000)))
                else:
                    answer("round none")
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
