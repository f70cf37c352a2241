#!/usr/bin/python3
"""FTP server for the update tests: one account, a root folder, optional faults.

Prints the listening port on the first line of stdout, then serves until killed.
  --truncate NAME   RETR of NAME sends only the first half of the file and still
                    ends with 226, so only the size tells the transfer was short
  --nosize          SIZE is refused for every file (no 213 reply)
"""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--truncate", default="")
    parser.add_argument("--nosize", action="store_true")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr")

    class Handler(FTPHandler):
        def ftp_SIZE(self, path):
            if args.nosize:
                self.respond("550 SIZE not available.")
                return
            return FTPHandler.ftp_SIZE(self, path)

        def ftp_RETR(self, file):
            name = file.replace("\\", "/").rsplit("/", 1)[-1]
            if not args.truncate or name.lower() != args.truncate.lower():
                return FTPHandler.ftp_RETR(self, file)
            with open(file, "rb") as f:
                data = f.read()
            self.push_dtp_data(data[: len(data) // 2], cmd="RETR")
            return file

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    server = FTPServer(("127.0.0.1", 0), Handler)
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
