#!/usr/bin/env python3
"""Runs clang's thread-safety analysis over every source file of src/, with the flags the build gives it
(compile_commands.json of a build tree, by default build/). Only the analysis' findings count, and they
fail the run; the build's own warnings are the build's business."""
import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..'))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'build'))
SRC = os.path.join(ROOT, 'src') + os.sep
DROP_WITH_VALUE = {'-o', '-MT', '-MF', '-MQ'}
DROP = {'-c', '-MD', '-MMD', '-Werror'}


def clang_command(entry):
    args = entry['arguments'] if 'arguments' in entry else shlex.split(entry['command'])
    if os.path.basename(args[0]) == 'ccache':
        args = args[1:]
    out = ['clang++']
    skip = False
    for arg in args[1:]:
        if skip:
            skip = False
        elif arg in DROP_WITH_VALUE:
            skip = True
        elif arg in DROP or arg.startswith('-fsanitize') or arg == entry['file']:
            pass
        else:
            out.append(arg)
    return out + ['-fsyntax-only', '-Wno-everything', '-Wthread-safety', '-Werror=thread-safety', entry['file']]


def check(entry):
    result = subprocess.run(clang_command(entry), cwd=entry['directory'], capture_output=True, text=True)
    return entry['file'], result.returncode, result.stderr


def main():
    with open(os.path.join(BUILD, 'compile_commands.json')) as f:
        entries = [e for e in json.load(f) if e['file'].startswith(SRC) and e['file'].endswith('.cc')]
    seen = set()
    entries = [e for e in entries if not (e['file'] in seen or seen.add(e['file']))]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        for path, code, errors in pool.map(check, entries):
            if code != 0:
                failed += 1
                sys.stdout.write(errors)
    if failed:
        print('thread safety: %d of %d files have findings' % (failed, len(entries)))
        return 1
    print('thread safety: %d files, no findings' % len(entries))
    return 0


if __name__ == '__main__':
    sys.exit(main())
