#!/usr/bin/env python3
"""Opens N idle TCP connections to 127.0.0.1:PORT, says "ready" on standard output once
they all stand, and holds them until standard input closes."""
import resource
import socket
import sys


def main():
    port, count = int(sys.argv[1]), int(sys.argv[2])
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    if soft < count + 64:
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, count + 64), hard))
    held = []
    for _ in range(count):
        held.append(socket.create_connection(("127.0.0.1", port)))
    print("ready", flush=True)
    sys.stdin.read()
    for connection in held:
        connection.close()


if __name__ == "__main__":
    main()
