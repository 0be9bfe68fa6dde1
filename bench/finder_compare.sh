#!/usr/bin/env bash
# Times `quendrova-cli find TREE '*.mtl'` against GNU find and bfs with
# -iname '*.mtl' on the same tree, warm caches, one thread, and prints the
# ratios from one run. Checks first that all of them report the same paths.
#
# usage: bench/finder_compare.sh [TREE] [BUILD_DIR] [ROUNDS]
#   TREE       default /tmp/quendrova-finder-tree; made by bench/make_finder_tree.py
#              (2000 folders, 200,000 files) when it does not exist
#   BUILD_DIR  default build; holds cli/quendrova-cli and bench/finder_bench
#   ROUNDS     timed rounds of each command, default 20 (median reported)
# Needs python3, findutils and bfs. Exits 1 when a target is missed.
set -euo pipefail

tree=${1:-/tmp/quendrova-finder-tree}
build=${2:-build}
rounds=${3:-20}
cli="$build/cli/quendrova-cli"

[ -e "$tree" ] || python3 "$(dirname "${BASH_SOURCE[0]}")/make_finder_tree.py" "$tree"
[ -d "$tree" ] || { echo "finder_compare.sh: $tree is not a folder" >&2; exit 2; }
[ -x "$cli" ] || { echo "finder_compare.sh: $cli is not built" >&2; exit 2; }
command -v bfs > /dev/null || { echo "finder_compare.sh: bfs is missing (apt-get install bfs)" >&2; exit 2; }

# bfs from version 3 on walks with several threads unless told -j1.
bfs_single=()
if bfs -j1 "$tree" -quit > /dev/null 2>&1; then bfs_single=(bfs -j1 "$tree" -iname '*.mtl'); fi

status=0
python3 - "$tree" "$cli" "$rounds" "${bfs_single[@]}" <<'EOF' || status=$?
import statistics, subprocess, sys, time

tree, cli, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
commands = {
    "quendrova-cli find": [cli, "find", tree, "*.mtl"],
    "find -iname": ["find", tree, "-iname", "*.mtl"],
    "bfs -iname": ["bfs", tree, "-iname", "*.mtl"],
}
if len(sys.argv) > 4:
    commands["bfs -j1 -iname"] = sys.argv[4:]

outputs = {name: sorted(subprocess.run(cmd, stdout=subprocess.PIPE, check=True).stdout.split(b"\n")[:-1])
           for name, cmd in commands.items()}
reference = outputs["find -iname"]
same = all(paths == reference for paths in outputs.values())
print(f"paths reported: {len(reference)} by find; {'the same set from every command' if same else 'SETS DIFFER'}")
for name, paths in outputs.items():
    if paths != reference:
        print(f"  {name}: {len(paths)} paths")

times = {name: [] for name in commands}
for round_ in range(3 + rounds):  # the first three warm the caches
    for name, cmd in commands.items():
        start = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, check=True)
        if round_ >= 3:
            times[name].append(time.perf_counter() - start)
median = {name: statistics.median(t) * 1000 for name, t in times.items()}
for name, ms in median.items():
    print(f"{name:20s} {ms:8.1f} ms (median of {rounds})")

ours = median["quendrova-cli find"]
ok = same
for baseline, limit in [("find -iname", 0.75), ("bfs -iname", 1.0), ("bfs -j1 -iname", 1.0)]:
    if baseline in median:
        ratio = ours / median[baseline]
        ok &= ratio <= limit
        print(f"quendrova-cli find / {baseline}: {ratio:.2f}x (at most {limit}x)")
if "bfs -j1 -iname" not in median:
    print("(this bfs has no -j option: it walks with one thread)")
sys.exit(0 if ok else 1)
EOF

# The component alone against bare readdir walks of the same tree.
if [ -x "$build/bench/finder_bench" ]; then
  QUENDROVA_FINDER_TREE="$tree" "$build/bench/finder_bench" --benchmark_format=json 2> /dev/null | python3 -c '
import json, sys
runs = {b["name"].split("/")[0]: b["real_time"] for b in json.load(sys.stdin)["benchmarks"]}
subject = runs["BM_Finder_cFindFile"]
for baseline in ("BM_FinderBaseline_ReaddirOnce", "BM_FinderBaseline_ReaddirTwice"):
    print(f"cFindFile / {baseline}: {subject / runs[baseline]:.2f}x")
'
fi
exit $status
