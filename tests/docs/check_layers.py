#!/usr/bin/env python3
"""Checks the package graph against docs/architecture.md: every folder of
src/ is a package of the table, and every #include of a package names a
package of a lower layer. Prints each offending line; exits 1
when there is one."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1])
table = (root / "docs" / "architecture.md").read_text(encoding="utf-8")
layers = {m.group(2): int(m.group(1))
          for m in re.finditer(r"^\| (\d+) \| (\w+) \|", table, re.MULTILINE)}
if not layers:
    sys.exit("check_layers: no package table found in docs/architecture.md")

problems = []
src = root / "src"
folders = {p.name for p in src.iterdir() if p.is_dir()}
for name in sorted(folders - layers.keys()):
    problems.append(f"src/{name}/ is not in the package table")
for name in sorted(layers.keys() - folders):
    problems.append(f"the package table names {name}, which src/ does not have")

include = re.compile(r'^\s*#\s*include\s+"(\w+)/', re.MULTILINE)
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp") or path.parent == src:
        continue
    package = path.relative_to(src).parts[0]
    if package not in layers:
        continue
    for m in include.finditer(path.read_text(encoding="utf-8")):
        used = m.group(1)
        if used == package or used not in layers:
            continue
        if layers[used] >= layers[package]:
            line = path.read_text(encoding="utf-8")[: m.start()].count("\n") + 1
            problems.append(f"{path.relative_to(root)}:{line}: {package} (layer "
                            f"{layers[package]}) includes {used} (layer {layers[used]})")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
