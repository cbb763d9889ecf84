"""Asking an X window to close, as a window manager's close button does: a
WM_PROTOCOLS / WM_DELETE_WINDOW client message, spoken over the X protocol
directly (no window manager runs here, and `xdotool windowclose` destroys the
window instead of asking)."""
from __future__ import annotations

import os
import socket
import struct


def _recv_exact(sock: socket.socket, n: int) -> bytes:
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise ConnectionError("X server closed the connection")
        data += chunk
    return data


def _display_socket() -> str:
    display = os.environ.get("DISPLAY", "")
    if not display.startswith(":"):
        raise RuntimeError(f"only local displays are supported, DISPLAY={display!r}")
    number = display[1:].split(".", 1)[0]
    return f"/tmp/.X11-unix/X{number}"


def _reply(sock: socket.socket) -> bytes:
    head = _recv_exact(sock, 32)
    if head[0] == 0:
        raise RuntimeError(f"X error code {head[1]} (resource 0x{struct.unpack('<I', head[4:8])[0]:x})")
    extra = struct.unpack("<I", head[4:8])[0] * 4 if head[0] == 1 else 0
    return head + (_recv_exact(sock, extra) if extra else b"")


def _intern_atom(sock: socket.socket, name: bytes) -> int:
    pad = (4 - len(name) % 4) % 4
    sock.sendall(struct.pack("<BBHHH", 16, 0, 2 + (len(name) + pad) // 4, len(name), 0)
                 + name + b"\0" * pad)
    return struct.unpack("<I", _reply(sock)[8:12])[0]


def request_close(window: int) -> None:
    """Send WM_DELETE_WINDOW to `window` and wait until the server has processed it."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
        sock.settimeout(10)
        sock.connect(_display_socket())
        sock.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))   # no authorisation
        head = _recv_exact(sock, 8)
        rest = _recv_exact(sock, struct.unpack("<H", head[6:8])[0] * 4)
        if head[0] != 1:
            raise RuntimeError(f"X connection refused: {rest[:head[1]]!r}")
        protocols = _intern_atom(sock, b"WM_PROTOCOLS")
        delete = _intern_atom(sock, b"WM_DELETE_WINDOW")
        event = struct.pack("<BBHII5I", 33, 32, 0, window, protocols, delete, 0, 0, 0, 0)
        sock.sendall(struct.pack("<BBHII", 25, 0, 11, window, 0) + event)   # SendEvent
        sock.sendall(struct.pack("<BxH", 43, 1))                            # GetInputFocus
        _reply(sock)   # a reply (not an error) means the SendEvent went through
