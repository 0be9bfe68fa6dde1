#!/usr/bin/env bash
# Times the library commands against the floors of their work (bench/floor_walk:
# a parallel getdents walk, a parallel read of every file, the per-file
# durable write) and against grep, ripgrep and sed, interleaved in one run,
# on all cores and on two (taskset), and prints each ratio with its goal.
#
# usage: bench/floor_compare.sh [BUILD_DIR=build/release] [FILES=10000] [ROUNDS=5] [TREE_FILES=200000]
#   QUENDROVA_BASELINE_CLI=path/to/an/older/quendrova-cli adds it beside find,
#   list and check ("before" figures); find on two cores must then be 1.6x
#   as fast as it.
#   QUENDROVA_SECTIONS=find,list,scale,set (the default: all) runs only those;
#   scale times list -r and the read floor on FILES and on ten times as many
#   files and compares how their time per file grows.
#   QUENDROVA_FLOOR_ONLY_FIND=1 runs only the part on find.
# Exits 1 when a goal is missed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=${1:-$here/../build/release}
files=${2:-10000}
rounds=${3:-5}
tree_files=${4:-200000}
cli=$build/cli/quendrova-cli
floor=$build/bench/floor_walk
for program in "$cli" "$floor"; do
  [[ -x $program ]] || { echo "floor_compare.sh: no $program; build first" >&2; exit 2; }
done
sections=,${QUENDROVA_SECTIONS:-find,list,scale,set},
[[ -z ${QUENDROVA_FLOOR_ONLY_FIND:-} ]] || sections=,find,
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[[ $sections == *,find,* ]] && python3 "$here/make_finder_tree.py" "$work/tree" $((tree_files / 100)) "$tree_files" > /dev/null
[[ $sections == ,find, ]] || "$here/generate_library.sh" "$work/library" "$files" $((files / 50)) > /dev/null
[[ $sections == *,scale,* ]] && "$here/generate_library.sh" "$work/large" $((files * 10)) $((files / 5)) > /dev/null

python3 - "$cli" "$floor" "$work" "$rounds" "${QUENDROVA_BASELINE_CLI:-}" "$sections" "$files" <<'PY'
import os, shutil, statistics, subprocess, sys, time

cli, floor, work, rounds, baseline = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
sections, files = sys.argv[6].strip(",").split(","), int(sys.argv[7])
tree, library, large, edit = f"{work}/tree", f"{work}/library", f"{work}/large", f"{work}/edit"
cores = len(os.sched_getaffinity(0))
value = "7.900000e-09"

def run(cmd, prepare=None):
    """Seconds and peak resident kB of one run of cmd."""
    if prepare:
        prepare()
    start = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return time.perf_counter() - start, usage.ru_maxrss

def fresh_copy():
    shutil.rmtree(edit, ignore_errors=True)
    subprocess.run(["cp", "-r", library, edit], check=True)
    os.sync()

def pinned(cmd, two):
    return (["taskset", "-c", "0,1"] + cmd) if two else cmd

def measure(title, commands):
    """commands: name -> (cmd, prepare); interleaved rounds in turning order, medians."""
    times = {name: [] for name in commands}
    memory = {name: 0 for name in commands}
    names = list(commands)
    for round_ in range(1 + rounds):  # the first warms the caches
        # Each round starts one later: a command runs slower right after one
        # whose memory the kernel is still taking back, so none always
        # follows the same one.
        for name in names[round_ % len(names):] + names[:round_ % len(names)]:
            cmd, prepare = commands[name]
            seconds, kb = run(cmd, prepare)
            if round_:
                times[name].append(seconds)
                memory[name] = max(memory[name], kb)
    print(f"-- {title} (median of {rounds}, spread min..max)")
    for name, t in times.items():
        print(f"   {name:34s} {statistics.median(t)*1000:9.1f} ms  ({min(t)*1000:.1f}..{max(t)*1000:.1f})  peak {memory[name]/1024:.0f} MB")
    return {name: statistics.median(t) for name, t in times.items()}, memory

ok = True
def ratio(label, a, b, goal=None, least=None):
    """Prints a / b; goal is its most, least its least."""
    global ok
    r = a / b
    verdict = ""
    if goal is not None:
        ok &= r <= goal
        verdict = f" (goal <= {goal}x){'' if r <= goal else '  MISSED'}"
    if least is not None:
        ok &= r >= least
        verdict = f" (goal >= {least}x){'' if r >= least else '  MISSED'}"
    print(f"   {label}: {r:.2f}x{verdict}")

for two in (False, True) if "find" in sections else ():
    where = "2 cores" if two else f"{cores} cores"
    cmds = {"floor walk": (pinned([floor, "walk", tree], two), None),
            "quendrova-cli find": (pinned([cli, "find", tree, "*.mtl"], two), None)}
    if baseline:
        cmds["baseline find"] = (pinned([baseline, "find", tree, "*.mtl"], two), None)
    t, _ = measure(f"find, {where}", cmds)
    ratio("find / floor walk", t["quendrova-cli find"], t["floor walk"], None if two else 1.5)
    if baseline:
        ratio("baseline find / find (speed-up)", t["baseline find"], t["quendrova-cli find"], least=1.6 if two else None)

def list_commands(folder, two):
    cmds = {"floor read": (pinned([floor, "read", folder], two), None),
            "quendrova-cli list -r": (pinned([cli, "list", "-r", folder], two), None),
            "quendrova-cli check -r": (pinned([cli, "check", "-r", folder], two), None)}
    if shutil.which("rg"):
        cmds["rg -c"] = (pinned(["rg", "-c", "PTC_MASS_DENSITY", folder], two), None)
    if baseline:
        cmds["baseline list -r"] = (pinned([baseline, "list", "-r", folder], two), None)
        cmds["baseline check -r"] = (pinned([baseline, "check", "-r", folder], two), None)
    return cmds

list_memory = None
for two in (False, True) if "list" in sections else ():
    where = "2 cores" if two else f"{cores} cores"
    t, memory = measure(f"list and check, {where}", list_commands(library, two))
    if not two:
        list_memory = memory
    ratio("list -r / floor read", t["quendrova-cli list -r"], t["floor read"], None if two else 1.3)
    if "rg -c" in t:
        ratio("list -r / rg -c", t["quendrova-cli list -r"], t["rg -c"], None if two else 1.0)
    ratio("check -r / list -r", t["quendrova-cli check -r"], t["quendrova-cli list -r"], None if two else 1.5)
    if baseline:
        ratio("baseline list -r / list -r (speed-up)", t["baseline list -r"], t["quendrova-cli list -r"])
        ratio("baseline check -r / check -r (speed-up)", t["baseline check -r"], t["quendrova-cli check -r"])

# The growth of the time per file from FILES to ten times as many, against the floor's.
if "scale" in sections:
    small = {n: c for n, c in list_commands(library, False).items() if n != "rg -c"}
    big = {n + " (x10)": c for n, c in list_commands(large, False).items() if n != "rg -c"}
    t, _ = measure(f"list and check, {files} and ten times as many files, {cores} cores", {**small, **big})
    floor_growth = t["floor read (x10)"] / t["floor read"]
    for name in ("quendrova-cli list -r", "quendrova-cli check -r"):
        ratio(f"{name[14:]}: growth of time per file / the floor's", t[name + " (x10)"] / t[name], floor_growth, 1.0)
    if baseline:
        for name in ("baseline list -r", "baseline check -r"):
            ratio(f"{name}: growth of time per file / the floor's", t[name + " (x10)"] / t[name], floor_growth)

sed = ["sh", "-c", "find \"$0\" -name '*.mtl' -exec sed -i '/Name = PTC_MASS_DENSITY/,/Default =/ s/Default = [^\\r]*/Default = "
       + value + "/' {} +", edit]
for two in (False, True) if "set" in sections else ():
    where = "2 cores" if two else f"{cores} cores"
    cmds = {"floor durable write": (pinned([floor, "write", edit, "64", value], two), fresh_copy),
            "quendrova-cli set -r": (pinned([cli, "set", "-r", edit, "--value", "PTC_MASS_DENSITY=" + value], two), fresh_copy),
            "sed -i (no fsync)": (pinned(sed, two), fresh_copy)}
    t, set_memory = measure(f"set, {where}", cmds)
    ratio("set -r / floor durable write", t["quendrova-cli set -r"], t["floor durable write"], 0.7)
    ratio("set -r / sed -i", t["quendrova-cli set -r"], t["sed -i (no fsync)"])
    if not two:
        if list_memory is None:
            list_memory = {"quendrova-cli list -r": max(run([cli, "list", "-r", edit], fresh_copy)[1] for _ in range(2))}
        ratio("peak memory set -r / list -r", set_memory["quendrova-cli set -r"], list_memory["quendrova-cli list -r"], 2.0)
sys.exit(0 if ok else 1)
PY
