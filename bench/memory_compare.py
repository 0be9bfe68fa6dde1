#!/usr/bin/env python3
"""Peak memory of quendrova-cli show, show --json and list on material files
made mostly of blank lines, as a multiple of the file's bytes.

usage: bench/memory_compare.py BUILD_DIR [MIB]    (MIB of blank lines, default 64)

Each file is the default material of `quendrova-cli new` with MIB mebibytes
of blank lines after its first line, once for each line end (LF, CR LF, CR),
and last a file of nothing but blank lines (LF), which list refuses as no
material file.
The baseline is the same command on the default material alone: the
program's own memory, shown left out in the last column. Exits 1 when a
peak is above 8 times the file's bytes.
"""
import os
import subprocess
import sys
import tempfile

LIMIT = 8.0


def peak_bytes(command, may_fail=False):
    """Peak resident memory of one run, in bytes (the run's own, from wait4)."""
    with open(os.devnull, "wb") as sink:
        child = subprocess.Popen(command, stdout=sink, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        error = child.stderr.read().decode(errors="replace")
    if child.returncode != 0 and not (may_fail and child.returncode == 1):
        sys.exit(f"{' '.join(command)} failed ({child.returncode}): {error}")
    return usage.ru_maxrss * 1024


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    cli = os.path.join(sys.argv[1], "cli", "quendrova-cli")
    mib = int(sys.argv[2]) if len(sys.argv) == 3 else 64
    commands = [["show"], ["show", "--json"], ["list"]]
    ok = True
    with tempfile.TemporaryDirectory(prefix="quendrova-memory-") as folder:
        plain = os.path.join(folder, "plain.mtl")
        subprocess.run([cli, "new", plain], check=True, stdout=subprocess.DEVNULL)
        with open(plain, "rb") as f:
            header, rest = f.read().split(b"\r\n", 1)
        baselines = {tuple(c): peak_bytes([cli, *c, plain]) for c in commands}
        print(f"{mib} MiB of blank lines")
        shapes = [("LF", header + b"\r\n", b"\n", rest), ("CR LF", header + b"\r\n", b"\r\n", rest),
                  ("CR", header + b"\r\n", b"\r", rest), ("only", b"", b"\n", b"")]
        for name, before, blank, after in shapes:
            path = os.path.join(folder, "blank_lines.mtl")
            with open(path, "wb") as f:
                f.write(before + blank * ((mib << 20) // len(blank)) + after)
            size = os.path.getsize(path)
            for command in commands:
                peak = peak_bytes([cli, *command, path], may_fail=name == "only" and command == ["list"])
                own = (peak - baselines[tuple(command)]) / size
                ok &= peak / size <= LIMIT
                print(f"{' '.join(command):12} {name:6} peak {peak / 2**20:7.1f} MiB = {peak / size:4.2f}x the file "
                      f"(at most {LIMIT:.0f}x), {own:4.2f}x without the program's own")
            os.remove(path)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
