#!/usr/bin/env python3
"""Remote console of a running server.

    tools/console.py [HOST[:PORT]]        (default 127.0.0.1:26001)

Reads lines from standard input and sends each to the server's game port as
one console line ("/" and the line). The first line is the remote-console
password (asked without echo on a terminal); the lines after it are commands
such as "sv listmaps", "sv finger" or "lo maxplayers" ("sv help" lists them).
Every answer the server sends back is printed as text, one per line.

When the input ends (or on Ctrl-C) the tool logs out, so the server's console
seat is free again at once. A refused login ends the tool with status 1
before any command is sent; on a terminal, a session the server timed out
asks for the password again.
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
LOGOUT_WAIT_SECONDS = 1.0
GRANTED = "Access granted"
LOGOUT_LINE = "logout"
LOGGED_OUT = "Logged out"
TIMED_OUT = "Timed out, please log in again"


def answer_text(packet):
    """The text of a console answer packet, or None for anything else."""
    if len(packet) < HEADER + len(TRAILER) or not packet.startswith(MAGIC):
        return None
    kind, length = struct.unpack_from("<ii", packet, 16)
    if kind != KIND_CONSOLE_TEXT or length < 0 or HEADER + length + len(TRAILER) > len(packet):
        return None
    return packet[HEADER:HEADER + length].decode("latin-1").rstrip("\n")


def receive(sock, timeout):
    """The next answer text within the timeout, "" for another packet, None when none came."""
    sock.settimeout(timeout)
    try:
        packet, _ = sock.recvfrom(65536)
    except socket.timeout:
        return None
    text = answer_text(packet)
    return "" if text is None else text


def collect_answers(sock, first_only=False):
    """Answers until the server has been quiet a while (or the first one)."""
    texts = []
    end = time.monotonic() + LONGEST_WAIT_SECONDS
    while time.monotonic() < end:
        text = receive(sock, QUIET_SECONDS if texts or not first_only else LONGEST_WAIT_SECONDS)
        if text is None:
            break
        if text:
            texts.append(text)
            if first_only:
                break
    return texts


def pending_answers(sock):
    """Answers that came while nothing was asked (a time-out notice)."""
    texts = []
    for _ in range(64):
        text = receive(sock, 0.0001)
        if text is None:
            break
        if text:
            texts.append(text)
    return texts


def send(sock, address, line):
    sock.sendto(("/" + line + "\n").encode("latin-1"), address)


def log_in(sock, address, password):
    """True when the server lets the console in; its answer is printed."""
    send(sock, address, password)
    answers = collect_answers(sock, first_only=True)
    for text in answers:
        print(text, flush=True)
    if not answers:
        print("console.py: no answer from the server", file=sys.stderr)
    return bool(answers) and answers[0].startswith(GRANTED)


def log_out(sock, address):
    send(sock, address, LOGOUT_LINE)
    end = time.monotonic() + LOGOUT_WAIT_SECONDS
    while time.monotonic() < end:
        text = receive(sock, max(end - time.monotonic(), 0.001))
        if text is None or text == LOGGED_OUT:
            return
        if text:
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
        password = getpass.getpass("password: ") if is_terminal else sys.stdin.readline()
    except (EOFError, KeyboardInterrupt):
        return 0
    password = password.rstrip("\r\n")
    if not password or not log_in(sock, address, password):
        return 1
    try:
        while True:
            if is_terminal:
                print("> ", end="", flush=True)
            line = sys.stdin.readline()
            if not line:
                break
            line = line.rstrip("\r\n")
            if line == LOGOUT_LINE:
                break
            timed_out = False
            for text in pending_answers(sock):
                print(text, flush=True)
                timed_out = timed_out or text == TIMED_OUT
            if timed_out:
                # A command now would count as a failed login.
                if not is_terminal or not log_in(sock, address, getpass.getpass("password: ").rstrip("\r\n")):
                    return 1
            send(sock, address, line)
            for text in collect_answers(sock):
                print(text, flush=True)
    except KeyboardInterrupt:
        print()
    log_out(sock, address)
    return 0


if __name__ == "__main__":
    sys.exit(main())
