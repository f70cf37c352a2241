#!/usr/bin/python3
"""Generates a sample lab in a program folder, so that the program shows a working
lab when it is started from there.

    make-demo-lab.py FOLDER

FOLDER (created when missing, must be empty otherwise) receives what the program
keeps beside its executable (Settings.ini, Groups.ini, the record folders, the
database folders, ClientUpdates) plus:
  lab/      the UNCRoot: one folder per lab computer holding its share VURUREV_PGM
  ORVA/     the suite's server folder with KEZ.INI
  bin/sqlcmd  a stand-in SQL Server client that only reports what it was asked
  tmp/      the generator's temporary files, removed when it is done
The lab: three rooms, two classes, twelve computers (most online with a client
program and starters carrying real version resources, some offline, one never
seen), a few users, server, client and available databases. The executables are
built with tests/fixtures/make_pe.sh (mingw-w64 binutils).
"""

import datetime
import os
import shutil
import subprocess
import sys

INSTANCE = "DEMO\\SQLEXPRESS"
ROOMS = ["EDV-Saal 1", "EDV-Saal 2", "Werkstatt"]
CLASSES = ["2AK", "4BK"]
CLIENT_VERSION = "2024.17.18.0"
STARTER_VERSION = "2024.17.18.0"
NET_STARTER_VERSION = "2024.17.2.0"

# name, room, state ("online", "offline", "never"), client program version,
# starter version on the computer, school-book login, local databases, login database
COMPUTERS = [
    ("PC101", 1, "online", CLIENT_VERSION, STARTER_VERSION, True, ["KLASSE_2AK"], INSTANCE + ":SCHULE"),
    ("PC102", 1, "online", CLIENT_VERSION, STARTER_VERSION, True, ["KLASSE_2AK"], INSTANCE + ":SCHULE"),
    ("PC103", 1, "online", "2024.16.3.0", "2024.12.1.0", False, [], ""),
    ("PC104", 1, "offline", None, None, False, ["KLASSE_2AK"], ""),
    ("PC201", 2, "online", CLIENT_VERSION, STARTER_VERSION, False, ["KLASSE_4BK", "UEBUNG_LOKAL"],
     "LOCAL-INSTANCE:KLASSE_4BK"),
    ("PC202", 2, "online", CLIENT_VERSION, STARTER_VERSION, False, ["KLASSE_4BK"], INSTANCE + ":UEBUNG"),
    ("PC203", 2, "online", CLIENT_VERSION, STARTER_VERSION, True, [], INSTANCE + ":UEBUNG"),
    ("PC204", 2, "offline", None, None, False, [], ""),
    ("PC301", 3, "online", CLIENT_VERSION, STARTER_VERSION, False, [], INSTANCE + ":SCHULE"),
    ("PC302", 3, "online", "2024.16.3.0", STARTER_VERSION, False, ["UEBUNG_LOKAL"], ""),
    ("PC303", 3, "online", CLIENT_VERSION, None, False, [], ""),
    ("PC304", 3, "never", None, None, False, [], ""),
]
USERS = [("Berger", 1), ("Gruber", 1), ("Huber", 1), ("Moser", 2), ("Wagner", 2)]
SERVER_DBS = ["SCHULE", "UEBUNG", "PRUEFUNG_2026"]
ALLOWED_DBS = ["SCHULE", "UEBUNG"]  # PRUEFUNG_2026 comes up denied
CLIENT_DBS = ["KLASSE_2AK", "KLASSE_4BK"]
AVAILABLE_DBS = ["VORLAGE", "ARCHIV_2025"]

SQLCMD_STAND_IN = """#!/bin/sh
# Stand-in for the SQL Server command-line client of the sample lab: it runs
# nothing and shows what it was asked, so the batch log tells what would happen.
echo "SQLCMD stand-in called with: $*"
script=""; prev=""
for a in "$@"; do [ "$prev" = "-i" ] && script="$a"; prev="$a"; done
if [ -f "$script" ]; then
  echo "Script $script:"
  tr -d '\\r' < "$script" | sed 's/^/    /'
fi
echo "(sample lab: no SQL Server, nothing was changed)"
"""


def write(path, text, encoding="cp1252"):
    """Writes a Windows text file: CR LF line ends, ANSI unless told otherwise."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.replace("\r\n", "\n").replace("\n", "\r\n").encode(encoding))


def ini(sections):
    lines = []
    for name, keys in sections:
        lines.append("[%s]" % name)
        lines.extend("%s=%s" % kv for kv in keys)
    return "\n".join(lines) + "\n"


class PeMaker:
    """Executables with a version resource, each version built once."""

    def __init__(self, source, tmp):
        self.script = os.path.join(source, "tests", "fixtures", "make_pe.sh")
        self.tmp = tmp
        self.built = {}

    def copy(self, version, target):
        if version not in self.built:
            out = os.path.join(self.tmp, "pe-%s.exe" % version)
            env = dict(os.environ, TMPDIR=self.tmp)  # its work folder stays in ours
            subprocess.run(["bash", self.script, out, version], check=True, env=env)
            self.built[version] = out
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(self.built[version], target)


def make_settings(prog, root):
    win = lambda sub: prog + "\\" + sub  # ProgramDir is a host path on this host
    general = [
        ("NetworkTimeout", "200"),
        ("LocalUpdatePath", win("ClientUpdates")),
        ("LocalSWUpdatePath", win("ORVAUpdate")),
        ("LocalDataUpdatePath", win("DataUpdate")),
        ("LocalDBPath", win("DBs")),
        ("LocalClientDBPath", win("ClientDBs")),
        ("LocalServerDBPath", win("ServerDBs")),
        ("ComputersPath", win("Computers")),
        ("UsersPath", win("Users")),
        ("ClientORVAPath", "VURUREV_PGM"),
        ("ClientDBPath", "VURUREV_PGM\\LokalDBs"),
        ("ClientSchoolBookPath", "VURUREV_PGM\\KEZData"),
        ("ServerInstance", INSTANCE),
        ("LoginName", "kez"),
        ("LoginPWD", "zqy"),
        ("SQLCmd", os.path.join(root, "bin", "sqlcmd")),
        ("ORVAServerPfad", win("ORVA")),
        ("UNCRoot", os.path.join(root, "lab")),
    ]
    write(os.path.join(root, "Settings.ini"), ini([("GENERAL", general)]))
    rooms = [("Room%d" % (i + 1), n) for i, n in enumerate(ROOMS)]
    classes = [("Class%d" % (i + 1), n) for i, n in enumerate(CLASSES)]
    write(os.path.join(root, "Groups.ini"), ini([("Rooms", rooms), ("Classes", classes)]))


def make_databases(root):
    for folder, names in (("ServerDBs", SERVER_DBS), ("ClientDBs", CLIENT_DBS), ("DBs", AVAILABLE_DBS)):
        for name in names:
            base = os.path.join(root, folder, name)
            os.makedirs(base)
            for suffix, size in (("_DATA.MDF", 64 * 1024), ("_LOG.LDF", 16 * 1024)):
                with open(os.path.join(base, name + suffix), "wb") as f:
                    f.write(b"\0" * size)
    aliases = [("ALIAS%d" % i, INSTANCE + ":" + n) for i, n in enumerate(ALLOWED_DBS)]
    kez = ini([("KEZ\\KEZSETUPINFO", [("DBINSTANCE", INSTANCE)]), ("KEZ\\ALIASNAMES", aliases)])
    write(os.path.join(root, "ORVA", "KEZ.INI"), kez)


def make_computer(root, pe, seen, entry):
    name, room, state, client, starter, school_book, local, login = entry
    keys = [("Room", str(room))]
    if state != "never":
        keys.append(("LastTimeOnline", seen))
    if local:
        keys.append(("PossibleDBs", ";".join(local)))
    write(os.path.join(root, "Computers", name + ".ini"), ini([(name, keys)]))
    if state != "online":
        return  # no share under the UNCRoot: the computer does not answer
    share = os.path.join(root, "lab", name, "VURUREV_PGM")
    pe.copy(client, os.path.join(share, "VURUREV.exe"))
    if starter:
        pe.copy(starter, os.path.join(share, "DEZEVUROVE.exe"))
        write(os.path.join(share, "WORK", "OK.TXT"), "")
    os.makedirs(os.path.join(share, "WORK"), exist_ok=True)
    os.makedirs(os.path.join(share, "LokalDBs", "DBs2Attach"), exist_ok=True)
    os.makedirs(os.path.join(share, "KEZData"), exist_ok=True)
    status = [("ActiveAlias", login)] if login else []
    status.append(("PossibleDBs", ";".join(local)))
    write(os.path.join(share, "WORK", "QuendalStatus.ini"), ini([("GENERAL", status)]))
    if local:
        write(os.path.join(share, "WORK", "LocalDBs.ini"), "\n".join(local) + "\n")
    if school_book:
        write(os.path.join(share, "KEZSchoolbookLessons.xml"), "<Lessons/>\n", "utf-8")


def make_lab(root, source):
    tmp = os.path.join(root, "tmp")
    os.makedirs(tmp)
    pe = PeMaker(source, tmp)
    make_settings(root, root)
    make_databases(root)
    for folder in ("Computers", "Users", "ORVAUpdate", "DataUpdate", "lab"):
        os.makedirs(os.path.join(root, folder), exist_ok=True)
    updates = os.path.join(root, "ClientUpdates")
    pe.copy(STARTER_VERSION, os.path.join(updates, "DEZEVUROVE.exe"))
    pe.copy(NET_STARTER_VERSION, os.path.join(updates, "DEZEVUROVENetDBH.exe"))
    write(os.path.join(updates, "OK.txt"), "")
    seen = (datetime.datetime.now() - datetime.timedelta(days=1)).strftime("%H:%M %d.%m.%Y")
    for entry in COMPUTERS:
        make_computer(root, pe, seen, entry)
    for name, klass in USERS:
        write(os.path.join(root, "Users", name + ".ini"), ini([(name, [("Class", str(klass))])]))
    os.makedirs(os.path.join(root, "bin"))
    with open(os.path.join(root, "bin", "sqlcmd"), "w", encoding="utf-8") as f:
        f.write(SQLCMD_STAND_IN)  # a shell script: LF line ends
    os.chmod(os.path.join(root, "bin", "sqlcmd"), 0o755)
    shutil.rmtree(tmp)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.realpath(argv[1])
    if os.path.exists(root) and (not os.path.isdir(root) or os.listdir(root)):
        sys.stderr.write("%s: not an empty folder\n" % root)
        return 1
    os.makedirs(root, exist_ok=True)
    source = os.path.dirname(os.path.dirname(os.path.realpath(__file__)))
    make_lab(root, source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
