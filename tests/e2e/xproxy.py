"""A display of its own in front of an X server on this machine, for the checks and figures that
need to see or hold back what a program sends: every connection is forwarded byte for byte,
without the descriptors a client passes (so that a segment id is all a program can share memory
by), each request is timed as it arrives, and a request may be withheld with all after it."""
import os
import socket
import struct
import threading
import time


class Proxy:
    """Listens as display `number` and forwards to display SERVER (its number). WITHHOLD, a
    (major, minor) opcode pair, stops forwarding a client's requests at the first such request
    (and sets `withheld`). ON_REQUEST(major, minor, monotonic_ns) is called for every request
    forwarded."""

    def __init__(self, server, withhold=None, on_request=None):
        self.server = str(server)
        self.withhold = withhold
        self.on_request = on_request
        self.withheld = threading.Event()
        base = int(self.server)
        self.number = next(n for n in range(base + 100, base + 200)
                           if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        self.path = "/tmp/.X11-unix/X%d" % self.number
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(self.path)
        self.listener.listen(8)
        self.connections = []
        threading.Thread(target=self.accept, daemon=True).start()

    @property
    def display(self):
        return ":%d" % self.number

    def accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            upstream.connect("/tmp/.X11-unix/X" + self.server)
            self.connections += [client, upstream]
            threading.Thread(target=self.requests, args=(client, upstream), daemon=True).start()
            threading.Thread(target=self.replies, args=(upstream, client), daemon=True).start()

    @staticmethod
    def replies(upstream, client):
        try:
            while True:
                data = upstream.recv(65536)
                if not data:
                    break
                client.sendall(data)
        except OSError:
            pass

    def requests(self, client, upstream):
        """The client's side: the connection's setup, then one request at a time (a client of
        this machine's byte order, little-endian)."""
        buffer = bytearray()

        def have(count):
            while len(buffer) < count:
                data = client.recv(65536)
                if not data:
                    return False
                buffer.extend(data)
            return True

        def pad(n):
            return (n + 3) & ~3
        try:
            if not have(12):
                return
            name, data = struct.unpack_from("<HH", buffer, 6)
            size = 12 + pad(name) + pad(data)
            if not have(size):
                return
            upstream.sendall(buffer[:size])
            del buffer[:size]
            while have(4):
                length = struct.unpack_from("<H", buffer, 2)[0]
                if length == 0:  # a big request: the length follows
                    if not have(8):
                        return
                    length = struct.unpack_from("<I", buffer, 4)[0]
                size = length * 4
                if not have(size):
                    return
                at = time.monotonic_ns()
                opcode = (buffer[0], buffer[1])
                if self.withhold == opcode:
                    self.withheld.set()
                    return  # the request and all after it are never forwarded
                upstream.sendall(buffer[:size])
                del buffer[:size]
                if self.on_request:
                    self.on_request(opcode[0], opcode[1], at)
        except OSError:
            pass

    def close(self):
        self.listener.close()
        for connection in self.connections:
            connection.close()
        os.unlink(self.path)
