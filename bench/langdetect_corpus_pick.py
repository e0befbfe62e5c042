#!/usr/bin/env python3
"""Writes bench/langdetect_corpus.tsv: real files that Debian and npm packages install, up to ten per
language, each under 50 KB, as "<path>\t<language>". Run by hand after installing the packages named in
the manifest's head; langdetect_corpus_bench reads the list, so no file is copied into the tree.

    bench/langdetect_corpus_pick.py > bench/langdetect_corpus.tsv
"""
import glob
import os
import sys

WT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
NODE = ["/usr/lib/node_modules", WT + "/ui/node_modules", WT + "/src/transform/host/js/node_modules"]

# language -> list of glob patterns (files are taken in sorted order, at most one per folder).
SOURCES = {
    "c": ["/usr/share/doc/*/examples/**/*.c", "/usr/include/**/*.c", "/usr/share/cmake-3.25/Modules/**/*.c"],
    "cpp": ["/usr/include/**/*.cpp", "/usr/include/**/*.hpp", "/usr/share/doc/*/examples/**/*.cpp"],
    "csharp": ["/usr/lib/node_modules/**/*.cs", "/usr/share/vim/vim90/tutor/tutor.cs"],
    "css": [n + "/**/*.css" for n in NODE] + ["/usr/share/doc/**/*.css"],
    "csv": ["/usr/share/distro-info/*.csv", "/usr/lib/python3/dist-packages/**/*.csv", "/usr/share/**/*.csv"],
    "dockerfile": ["/usr/lib/google-cloud-sdk/platform/ext-runtime/*/data/Dockerfile*",
                   "/usr/lib/google-cloud-sdk/platform/ext-runtime/*/templates/Dockerfile*"],
    "go": ["/usr/share/gocode/src/**/*.go"],
    "html": ["/usr/share/doc/**/*.html"] + [n + "/**/*.html" for n in NODE],
    "javascript": [n + "/**/*.js" for n in NODE],
    "json": [n + "/**/*.json" for n in NODE],
    "markdown": [n + "/**/*.md" for n in NODE] + ["/usr/share/doc/**/*.md"],
    "nginx": ["/etc/nginx/*.conf", "/etc/nginx/*_params", "/etc/nginx/snippets/*.conf", "/etc/nginx/sites-available/*",
              "/etc/nginx/mime.types"],
    "objectivec": ["/usr/include/GNUstep/Foundation/NS*.h", "/usr/share/GNUstep/**/*.m", "/usr/share/cmake-3.25/Modules/*.m"],
    "perl": ["/usr/share/perl/5.*/**/*.pm", "/usr/share/perl5/**/*.pm"],
    "php": ["/usr/share/php/**/*.php"],
    "powershell": ["/usr/lib/node_modules/**/*.ps1", "/usr/lib/python3*/venv/scripts/common/*.ps1"],
    "cmd": ["/usr/lib/node_modules/**/*.cmd", "/usr/share/doc/**/*.bat", "/usr/share/cmake-3.25/**/*.bat"],
    "python": ["/usr/lib/python3/dist-packages/**/*.py"],
    "ruby": ["/usr/lib/ruby/3.1.0/**/*.rb"],
    "rust": ["/usr/share/cargo/registry/**/*.rs"],
    "scss": [n + "/**/*.scss" for n in NODE],
    "shell": ["/usr/share/doc/**/*.sh", "/usr/share/**/*.sh", "/usr/lib/git-core/*.sh"],
    "sql": ["/usr/share/**/*.sql", "/usr/lib/python3/dist-packages/**/*.sql"],
    "svelte": [n + "/**/*.svelte" for n in NODE],
    "toml": ["/usr/share/cargo/registry/*/Cargo.toml"] + [n + "/**/*.toml" for n in NODE] +
            ["/usr/lib/python3/dist-packages/**/*.toml"],
    "typescript": [n + "/**/*.ts" for n in NODE],
    "xml": ["/usr/share/xml/**/*.xml", "/usr/share/**/*.xml"],
    "yaml": [n + "/**/*.yml" for n in NODE] + [n + "/**/*.yaml" for n in NODE] + ["/usr/share/**/*.yml",
             "/usr/lib/ruby/**/*.yml", "/usr/lib/python3/dist-packages/**/*.yaml", "/usr/share/**/*.yaml"],
}

PER_LANGUAGE = 10
MIN_BYTES, MAX_BYTES = 300, 50_000


def usable(path, language):
    try:
        size = os.path.getsize(path)
        if not (MIN_BYTES <= size <= MAX_BYTES) or not os.path.isfile(path) or os.path.islink(path):
            return False
        with open(path, "rb") as f:
            data = f.read()
        text = data.decode("utf-8")
    except (OSError, UnicodeDecodeError):
        return False
    lines = text.splitlines()
    # Minified or generated files say little about how people write a language.
    if not lines or max(len(l) for l in lines) > 400:
        return False
    if language == "typescript" and path.endswith(".d.ts") and len(lines) < 15:
        return False
    return True


def pick(language, patterns):
    candidates = []
    for pattern in patterns:
        for path in sorted(glob.glob(pattern, recursive=True)):
            real = os.path.realpath(path)
            if real in candidates or not usable(real, language):
                continue
            if language == "javascript" and (real.endswith(".min.js") or "/dist/" in real):
                continue
            candidates.append(real)
            if len(candidates) >= 20 * PER_LANGUAGE:
                break
    # One file per folder first, spread over as many packages as there are; then the rest in order.
    chosen, folders = [], set()
    for path in candidates:
        if os.path.dirname(path) not in folders and len(chosen) < PER_LANGUAGE:
            folders.add(os.path.dirname(path))
            chosen.append(path)
    for path in candidates:
        if path not in chosen and len(chosen) < PER_LANGUAGE:
            chosen.append(path)
    return chosen


def main():
    print("# Real files from installed Debian and npm packages (apt-get install ruby3.1 php-pear nginx-common")
    print("# golang-github-pkg-errors-dev golang-github-google-uuid-dev golang-github-spf13-pflag-dev librust-memchr-dev")
    print("# librust-log-dev librust-bitflags-dev librust-itoa-dev libgnustep-base-dev); missing files are skipped.")
    print("# <path>\\t<language>; paths under the work tree start with ./")
    for language, patterns in SOURCES.items():
        files = pick(language, patterns)
        print(f"{language}: {len(files)}", file=sys.stderr)
        for path in files:
            shown = "./" + os.path.relpath(path, WT) if path.startswith(WT + "/") else path
            print(f"{shown}\t{language}")


if __name__ == "__main__":
    main()
