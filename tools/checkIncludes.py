#!/usr/bin/env python3
"""Fails when a file of src/ includes a header of a library above its own.

checkIncludes.py SRC_DIR

The libraries and what each links come from the kestrune_library calls in
SRC_DIR/CMakeLists.txt: a module's .cpp and .h belong to its library, the
files a GLOB matches too, and a header without a .cpp is named under HEADERS.
A file may include headers of its own library and of those it links, directly
or through another.
"""

import fnmatch
import os
import re
import sys


def parse_libraries(cmake_text):
    libraries = {}
    for call in re.finditer(r"kestrune_library\(\s*(\w+)(.*?)\)\s*$", cmake_text, re.S | re.M):
        name, body = call.group(1), re.sub(r"#[^\n]*", "", call.group(2))
        fields = {"MODULES": [], "GLOB": [], "HEADERS": [], "LIBS": []}
        key = None
        for word in body.split():
            if word in fields:
                key = word
            elif key:
                fields[key].append(word)
        libraries[name] = fields
    return libraries


def owners(src, libraries):
    owner = {}

    def claim(path, name):
        if path in owner and owner[path] != name:
            sys.exit(f"{path} is in both {owner[path]} and {name}")
        owner[path] = name

    for name, fields in libraries.items():
        for module in fields["MODULES"]:
            for ext in (".cpp", ".h"):
                if os.path.exists(os.path.join(src, module + ext)):
                    claim(module + ext, name)
        for header in fields["HEADERS"]:
            claim(header, name)
        for pattern in fields["GLOB"]:
            folder = os.path.dirname(pattern)
            for f in sorted(os.listdir(os.path.join(src, folder))):
                path = os.path.join(folder, f)
                if fnmatch.fnmatch(path, pattern) or fnmatch.fnmatch(path, pattern[:-4] + ".h"):
                    claim(path, name)
    return owner


def reachable(libraries):
    below = {}

    def walk(name):
        if name not in below:
            below[name] = {name}
            for lib in libraries[name]["LIBS"]:
                if lib in libraries:
                    below[name] |= walk(lib)
        return below[name]

    for name in libraries:
        walk(name)
    return below


def upward_includes(src):
    libraries = parse_libraries(open(os.path.join(src, "CMakeLists.txt")).read())
    owner = owners(src, libraries)
    below = reachable(libraries)
    found, problems = [], []
    for path in sorted(owner):
        lib = owner[path]
        for number, line in enumerate(open(os.path.join(src, path), errors="replace"), 1):
            m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
            if not m:
                continue
            included = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
            if not os.path.exists(os.path.join(src, included)):
                included = os.path.normpath(m.group(1))
            if not os.path.exists(os.path.join(src, included)):
                continue  # generated or outside src
            if included not in owner:
                problems.append(f"{path}:{number}: {included} belongs to no library")
            elif owner[included] not in below[lib]:
                found.append((path, included, number, lib, owner[included]))
    return found, problems


def main():
    found, problems = upward_includes(sys.argv[1])
    for path, included, number, lib, upper in found:
        problems.append(f"{path}:{number}: includes {included} ({lib} includes {upper}, above it)")
    print(f"{len(found)} upward includes")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
