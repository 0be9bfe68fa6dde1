#!/usr/bin/env python3
"""Makes a folder tree for bench/finder_compare.sh: the same tree for the
same arguments, with empty files whose names a case-blind "*.mtl" search
must tell apart (mtl in every case, near misses, hidden entries, folders
whose own names end in .mtl).

usage: bench/make_finder_tree.py TREE [FOLDERS=2000] [FILES=200000] [DEPTH=6] [SEED=1]
TREE must not exist or be empty. Prints how many entries "-iname '*.mtl'" finds.
"""
import os
import random
import sys

WORDS = ["steel", "alu", "brass", "plastic", "cast", "sheet", "bar", "tube", "archive", "old",
         "shop", "supplier", "norm", "test", "weld", "coat"]
# Extensions of the files, with their weights: about one in twelve is ours.
EXTENSIONS = [("mtl", 60), ("MTL", 6), ("Mtl", 3), ("mtlx", 5), ("mtl.bak", 5), ("mtl~", 3),
              ("prt", 120), ("asm", 80), ("drw", 80), ("txt", 40), ("pdf", 40), ("csv", 20), ("step", 40)]


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    tree = argv[1]
    given = [int(a) for a in argv[2:6]]
    folders, files, depth, seed = given + [2000, 200000, 6, 1][len(given):]
    if os.path.exists(tree) and os.listdir(tree):
        sys.exit(f"make_finder_tree.py: {tree} exists and is not empty")
    rng = random.Random(seed)
    names, weights = zip(*EXTENSIONS)

    # Folder 0 is the tree itself; each new folder hangs below one that is not yet at the deepest level.
    paths, levels, open_folders = [""], [0], [0]
    matches = 0
    for number in range(1, folders + 1):
        parent = rng.choice(open_folders)
        name = f"{rng.choice(WORDS)}_{number:05d}"
        if rng.random() < 0.02:
            name += rng.choice([".mtl", ".MTL"])
            matches += 1
        if rng.random() < 0.01:
            name = "." + name
        paths.append(os.path.join(paths[parent], name))
        levels.append(levels[parent] + 1)
        if levels[-1] < depth:
            open_folders.append(number)
    for path in paths:
        os.makedirs(os.path.join(tree, path), exist_ok=True)

    for number in range(1, files + 1):
        extension = rng.choices(names, weights)[0]
        name = f"{rng.choice(WORDS)}_{number:07d}.{extension}"
        if rng.random() < 0.01:
            name = "." + name
        if extension.lower() == "mtl":
            matches += 1
        with open(os.path.join(tree, rng.choice(paths), name), "wb"):
            pass

    print(f"{folders} folders (at most {max(levels)} deep), {files} files; -iname '*.mtl' finds {matches}")


if __name__ == "__main__":
    main(sys.argv)
