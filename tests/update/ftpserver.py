#!/usr/bin/python3
"""FTP server for the update tests: one account, a root folder, optional faults.

Prints the listening port on the first line of stdout, then serves until killed.
  --truncate NAME      RETR of NAME sends only the first half of the file and still
                       ends with 226, so only the size tells the transfer was short
  --send NAME:HOW      RETR of NAME sends, instead of the file: "half" (its first
                       half), "+N" (the file, then N more bytes) or "endless" (the
                       file, then filler until the client gives up); ends with 226
  --nosize             SIZE is refused for every file (no 213 reply)
  --size NAME:TEXT     SIZE of NAME answers "213 TEXT", whatever the file holds
  --list-before N      NLST sends N bytes of filler names before the real names
  --list-endless       NLST sends the real names, then filler names without end
Names compare without regard to case. The options may be repeated.
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

CHUNK = 65536


class Producer:
    """Data of one transfer: a head, then `tail` filler bytes (None = endless)."""

    def __init__(self, head, tail, filler):
        self.head = head
        self.left = tail
        self.filler = filler * (CHUNK // len(filler) + 1)

    def more(self):
        if self.head:
            data, self.head = self.head[:CHUNK], self.head[CHUNK:]
            return data
        if self.left is not None and self.left <= 0:
            return b""
        n = CHUNK if self.left is None else min(CHUNK, self.left)
        if self.left is not None:
            self.left -= n
        return self.filler[:n]


# Listings from the fault switches end their lines with LF alone, so that their
# size is the same whether or not the client turns CR LF into LF.
FILLER_LINE = b"filler-" + b"f" * 56 + b"\n"


def filler_names(size):
    """Exactly `size` bytes of 64-byte names that match no product, the last one
    shorter (made of "g") when `size` is no multiple of 64."""
    whole, rest = divmod(size, len(FILLER_LINE))
    if rest == 1:  # too short for a name of its own: lengthen the last whole line
        whole -= 1
        rest += len(FILLER_LINE)
    data = FILLER_LINE * whole
    if rest:
        data += b"g" * (rest - 1) + b"\n"
    return data


def split_switches(switches):
    result = {}
    for switch in switches:
        name, _, how = switch.rpartition(":")
        result[name.lower()] = how
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--truncate", action="append", default=[])
    parser.add_argument("--send", action="append", default=[])
    parser.add_argument("--nosize", action="store_true")
    parser.add_argument("--size", action="append", default=[])
    parser.add_argument("--list-before", type=int, default=0)
    parser.add_argument("--list-endless", action="store_true")
    args = parser.parse_args()
    sends = split_switches(args.send)
    sends.update({name.lower(): "half" for name in args.truncate})
    sizes = split_switches(args.size)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    def base_name(path):
        return path.replace("\\", "/").rsplit("/", 1)[-1].lower()

    class Handler(FTPHandler):
        def ftp_SIZE(self, path):
            if args.nosize:
                self.respond("550 SIZE not available.")
                return
            if base_name(path) in sizes:
                self.respond("213 %s" % sizes[base_name(path)])
                return
            return FTPHandler.ftp_SIZE(self, path)

        def ftp_RETR(self, file):
            how = sends.get(base_name(file))
            if how is None:
                return FTPHandler.ftp_RETR(self, file)
            with open(file, "rb") as f:
                data = f.read()
            if how == "half":
                producer = Producer(data[: len(data) // 2], 0, b"-")
            elif how == "endless":
                producer = Producer(data, None, b"\x7fELF-filler-")
            else:
                producer = Producer(data, int(how), b"+")
            self.push_dtp_data(producer, isproducer=True, cmd="RETR")
            return file

        def ftp_NLST(self, path):
            if not (args.list_before or args.list_endless):
                return FTPHandler.ftp_NLST(self, path)
            names = sorted(self.run_as_current_user(self.fs.listdir, path))
            real = "".join(n + "\n" for n in names).encode("utf8")
            head = filler_names(args.list_before) + real
            producer = Producer(head, None if args.list_endless else 0, FILLER_LINE)
            self.push_dtp_data(producer, isproducer=True, cmd="NLST")
            return path

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
