#!/usr/bin/env python3
"""Fails when a file under src/ includes a header of a library that the file's own library does not
depend on (directly or through its dependencies). The libraries and their dependencies are read from
the tarnwick_library() calls of src/**/CMakeLists.txt, so the folder tree may hold several libraries
without hiding a reach across them.

A file belongs to the library that lists it; a header to the library that lists its .cc, else to the
libraries with sources in its folder (the nearest folder that has some), the lowest of them when one
depends on the other.

It fails as well on a library of platform/ or command/ that depends on a library above them (of a
subsystem or of app/)."""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))
SRC = os.path.join(ROOT, 'src')
LIBRARY_CALL = re.compile(r'tarnwick_library\(\s*(\w+)(.*?)\)', re.S)
LINK_CALL = re.compile(r'target_link_libraries\(\s*(tw_\w+)(.*?)\)', re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_libraries():
    sources = {}  # file -> library
    deps = {}  # library -> set of tw_ libraries
    for folder, _, names in os.walk(SRC):
        if 'CMakeLists.txt' not in names:
            continue
        text = re.sub(r'#[^\n]*', '', open(os.path.join(folder, 'CMakeLists.txt')).read())
        for name, body in LIBRARY_CALL.findall(text):
            library = 'tw_' + name
            section = None
            deps.setdefault(library, set())
            for token in body.split():
                if token in ('SOURCES', 'DEPS'):
                    section = token
                elif section == 'DEPS' and token.startswith('tw_'):
                    deps[library].add(token)
                elif section == 'SOURCES':
                    token = token.replace('${PROJECT_SOURCE_DIR}', ROOT)
                    if '$' not in token:
                        sources[os.path.normpath(os.path.join(folder, token))] = library
        for library, body in LINK_CALL.findall(text):
            deps.setdefault(library, set()).update(t for t in body.split() if t.startswith('tw_'))
    return sources, deps


def closure(deps):
    reach = {}

    def visit(library, seen):
        if library in reach:
            return reach[library]
        found = set()
        for d in deps.get(library, ()):
            if d not in seen:
                found |= {d} | visit(d, seen | {d})
        reach[library] = found
        return found

    for library in deps:
        visit(library, {library})
    return reach


def owners(path, sources, reach):
    if path in sources:
        return {sources[path]}
    stem, ext = os.path.splitext(path)
    if ext != '.h':
        return set()  # an executable's own source
    if stem + '.cc' in sources:
        return {sources[stem + '.cc']}
    folder = os.path.dirname(path)
    while folder.startswith(SRC):
        candidates = {lib for src, lib in sources.items() if os.path.dirname(src) == folder}
        if candidates:
            return candidates
        folder = os.path.dirname(folder)
    return set()


# The folders under the subsystems: a library of platform/ or command/ builds on these alone, so that a
# program of one subsystem (its command tests among them) links no other subsystem.
FOUNDATION = ('common', 'text', 'config', 'platform', 'command')


def top_folders(library, sources):
    return {os.path.relpath(src, SRC).split(os.sep)[0] for src, lib in sources.items() if lib == library}


def reach_above_foundation(sources, reach):
    faults = []
    for library in sorted(reach):
        mine = top_folders(library, sources)
        if not mine or not mine <= {'platform', 'command'}:
            continue
        for other in sorted(reach[library]):
            above = top_folders(other, sources) - set(FOUNDATION)
            if above:
                faults.append('%s (%s/) depends on %s of %s/, above the layer of platform/ and command/' % (
                    library, '/, '.join(sorted(mine)), other, '/, '.join(sorted(above))))
    return faults


def main():
    sources, deps = read_libraries()
    reach = closure(deps)
    faults = reach_above_foundation(sources, reach)
    for folder, _, names in os.walk(SRC):
        for name in sorted(names):
            if not name.endswith(('.h', '.cc')):
                continue
            path = os.path.join(folder, name)
            mine = owners(path, sources, reach)
            if not mine:
                continue
            for header in INCLUDE.findall(open(path, encoding='utf-8', errors='replace').read()):
                target = next((p for p in (os.path.join(SRC, header), os.path.join(folder, header))
                               if os.path.isfile(p)), None)
                if target is None:
                    continue  # generated in the build tree
                theirs = owners(os.path.normpath(target), sources, reach)
                if theirs and not any(t == m or t in reach.get(m, ()) for m in mine for t in theirs):
                    faults.append('%s (%s) includes %s of %s, which %s does not depend on' % (
                        os.path.relpath(path, ROOT), ' or '.join(sorted(mine)), header,
                        ' or '.join(sorted(theirs)), ' or '.join(sorted(mine))))
    for fault in faults:
        print('layers: ' + fault)
    if faults:
        print('layers: %d fault(s): an include outside its library\'s dependencies, or a library above its layer'
              % len(faults))
        return 1
    print('layers: %d libraries, every include within its library\'s dependencies' % len(deps))
    return 0


if __name__ == '__main__':
    sys.exit(main())
