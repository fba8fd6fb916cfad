#!/usr/bin/env python3
"""Remote console of a running server.

    tools/console.py [HOST[:PORT]]        (default 127.0.0.1:26001)

Reads lines from standard input and sends each to the server's game port as
one console line ("/" and the line). The first line is the remote-console
password (asked without echo on a terminal); the lines after it are commands
such as "sv listmaps", "sv finger" or "lo maxplayers". Every answer the
server sends back is printed as text, one per line.
"""
import getpass
import socket
import struct
import sys
import time

MAGIC = b"\xde\xad\xbe\xef"
TRAILER = b"\xba\xde\xab\xee"
KIND_CONSOLE_TEXT = 8
HEADER = 24  # magic, 12 bytes, kind (int32 LE), text length (int32 LE)
QUIET_SECONDS = 0.5  # an answer is complete after this long without a packet
LONGEST_WAIT_SECONDS = 3.0


def answer_text(packet):
    """The text of a console answer packet, or None for anything else."""
    if len(packet) < HEADER + len(TRAILER) or not packet.startswith(MAGIC):
        return None
    kind, length = struct.unpack_from("<ii", packet, 16)
    if kind != KIND_CONSOLE_TEXT or length < 0 or HEADER + length + len(TRAILER) > len(packet):
        return None
    return packet[HEADER:HEADER + length].decode("latin-1").rstrip("\n")


def print_answers(sock):
    end = time.monotonic() + LONGEST_WAIT_SECONDS
    sock.settimeout(QUIET_SECONDS)
    while time.monotonic() < end:
        try:
            packet, _ = sock.recvfrom(4096)
        except socket.timeout:
            return
        text = answer_text(packet)
        if text is not None:
            print(text, flush=True)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else "127.0.0.1:26001"
    if len(sys.argv) > 2 or target in ("-h", "--help"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    host, _, port = target.partition(":")
    address = (host, int(port or 26001))
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    is_terminal = sys.stdin.isatty()
    try:
        line = getpass.getpass("password: ") if is_terminal else sys.stdin.readline()
    except EOFError:
        return 0
    while line:
        line = line.rstrip("\r\n")
        sock.sendto(("/" + line + "\n").encode("latin-1"), address)
        print_answers(sock)
        if is_terminal:
            print("> ", end="", flush=True)
        line = sys.stdin.readline()
    return 0


if __name__ == "__main__":
    sys.exit(main())
