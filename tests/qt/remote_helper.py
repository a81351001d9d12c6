#!/usr/bin/env python3
"""Helpers of remote_test.sh that the shell has no words for.

await-file PATH [TEXT...]   waits (on inotify) until the file exists and holds
                            every TEXT; the time limit only catches a hang
socket-garbage SOCKET       bytes that are no message, and messages the
                            player must refuse, each answered with an error
socket-flood SOCKET N       N commands sent at once on one connection; every
                            one is carried out and answered, in order
json-check JSON KEY=VALUE.. the status object has these values
history FILE                the play history (UTF-16LE list file), one row a line
"""
import ctypes
import json
import os
import select
import socket
import struct
import sys
import time

LIMIT = 60  # seconds; only a hang takes this long

IN_MODIFY, IN_CLOSE_WRITE, IN_MOVED_TO, IN_CREATE = 0x2, 0x8, 0x80, 0x100


def await_file(path, texts):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_CLOEXEC)
    folder = os.path.dirname(path) or "."
    if fd < 0 or libc.inotify_add_watch(fd, folder.encode(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0:
        sys.exit("cannot watch " + folder)

    def holds():
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return False
        return all(t.encode() in data for t in texts)

    deadline = time.monotonic() + LIMIT
    # Watched first, then looked at: no change falls between the two.
    while not holds():
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            sys.exit("%s never held %s" % (path, texts))
        os.read(fd, 65536)


def frame(strings):
    payload = struct.pack("<I", len(strings))
    for s in strings:
        b = s if isinstance(s, bytes) else s.encode()
        payload += struct.pack("<I", len(b)) + b
    return struct.pack("<I", len(payload)) + payload


def read_frame(sock, buffer):
    """One frame's strings, or None when the player hung up first."""
    while True:
        if len(buffer) >= 4:
            (length,) = struct.unpack_from("<I", buffer)
            if len(buffer) >= 4 + length:
                payload, rest = buffer[4 : 4 + length], buffer[4 + length :]
                buffer[:] = rest
                (count,) = struct.unpack_from("<I", payload)
                at, out = 4, []
                for _ in range(count):
                    (size,) = struct.unpack_from("<I", payload, at)
                    out.append(payload[at + 4 : at + 4 + size].decode())
                    at += 4 + size
                return out
        chunk = sock.recv(65536)
        if not chunk:
            return None
        buffer += chunk


def connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.settimeout(LIMIT)
    s.connect(path)
    return s


def socket_garbage(path):
    failures = []
    # Bytes that are no frame: an error, then the end of the connection.
    for garbage in (b"GET / HTTP/1.1\r\n\r\n", struct.pack("<I", 8) + b"\xff" * 8, b"\x00" * 4):
        s = connect(path)
        s.sendall(garbage)
        buffer = bytearray()
        reply = read_frame(s, buffer)
        if not reply or reply[0] != "error":
            failures.append("garbage %r answered %r" % (garbage, reply))
        elif read_frame(s, buffer) is not None:
            failures.append("the connection stayed open after %r" % garbage)
        s.close()
    # Whole frames with wrong calls: refused, and the connection goes on.
    s = connect(path)
    buffer = bytearray()
    for call in (["Seek", "soon"], ["Open", "relative.mp3"], ["SetVolume", "500"], ["Launch"],
                 ["Open", b"/m/\xff.mp3"], ["Raise", "a", "b"], ["Play", "now"]):
        s.sendall(frame(call))
        reply = read_frame(s, buffer)
        if not reply or reply[0] != "error" or not reply[1].startswith("org.freedesktop.DBus.Error."):
            failures.append("%r answered %r" % (call, reply))
    s.sendall(frame(["Status"]))
    reply = read_frame(s, buffer)
    if not reply or reply[0] != "ok":
        failures.append("Status after the refusals answered %r" % (reply,))
    s.close()
    if failures:
        sys.exit("\n".join(failures))


# Every command of the interface that leaves the playlist alone, in a cycle
# that ends playing; one Next in ten, as a start costs the player a lot more
# than the rest.
CYCLE = [["Next"], ["SetVolume", "30"], ["Seek", "500000"], ["Pause"], ["Play"], ["SetVolume", "70"],
         ["Seek", "-500000"], ["PlayPause"], ["PlayPause"], ["Status"]]


def socket_flood(path, n):
    """n calls sent at once on one connection: all carried out, in order."""
    calls = [CYCLE[i % len(CYCLE)] for i in range(n)]
    s = connect(path)
    s.sendall(b"".join(frame(c) for c in calls))
    buffer = bytearray()
    for i, call in enumerate(calls):
        reply = read_frame(s, buffer)
        if not reply or reply[0] != "ok":
            sys.exit("call %d of %d, %r, answered %r" % (i + 1, n, call, reply))
    s.close()


def json_check(text, pairs):
    status = json.loads(text)
    for pair in pairs:
        key, want = pair.split("=", 1)
        got = status.get(key)
        if str(got) != want:
            sys.exit("%s is %r, not %r, in %s" % (key, got, want, text))


def history(path):
    with open(path, "rb") as f:
        text = f.read().decode("utf-16")
    print("\n".join(line for line in text.splitlines() if line.strip()))


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "await-file":
        await_file(args[0], args[1:])
    elif command == "socket-garbage":
        socket_garbage(args[0])
    elif command == "socket-flood":
        socket_flood(args[0], int(args[1]))
    elif command == "json-check":
        json_check(args[0], args[1:])
    elif command == "history":
        history(args[0])
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
