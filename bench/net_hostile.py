#!/usr/bin/env python3
"""Hostile peers for the network load benchmark (bench/net_load.sh).

  net_hostile.py flood HOST PORT SECONDS   one client that sends test-list
                                           requests as fast as it can and
                                           never reads a reply
  net_hostile.py idle HOST PORT COUNT SECONDS
                                           COUNT connections that never send
                                           anything, held for SECONDS
"""
import resource
import socket
import sys
import time

# mkTestList as one packet: start mark, total 0, single, kind 160, no piece, end mark.
TEST_LIST = bytes([0x02, 0, 0, 0, 0, 0x80, 160, 0, 0, 0x03])


def flood(host, port, seconds):
    s = socket.create_connection((host, port))
    s.setblocking(False)
    burst = TEST_LIST * 1000
    sent = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            sent += s.send(burst)
        except BlockingIOError:
            time.sleep(0.001)  # the server holds our input: nothing more fits
        except OSError:
            break  # the server closed us
    print(f"flooder: {sent} bytes sent in {seconds} s", flush=True)


def idle(host, port, count, seconds):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, count + 64)), hard))
    held = []
    for _ in range(count):
        try:
            held.append(socket.create_connection((host, port)))
        except OSError as e:
            print(f"idle: connection {len(held) + 1} failed: {e}", flush=True)
            break
    print(f"idle: {len(held)} connections open", flush=True)
    time.sleep(seconds)


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "flood":
        flood(sys.argv[2], int(sys.argv[3]), float(sys.argv[4]))
    elif mode == "idle":
        idle(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]))
    else:
        sys.exit(__doc__)
