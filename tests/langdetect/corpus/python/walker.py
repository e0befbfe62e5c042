import os
import sys
from pathlib import Path


def files(root: Path):
    for name in sorted(os.listdir(root)):
        path = root / name
        if path.is_dir():
            yield from files(path)
        elif not name.startswith('.'):
            yield path


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path.cwd()
    total = 0
    for path in files(root):
        total += path.stat().st_size
    print(f"{total} bytes")


if __name__ == '__main__':
    main(sys.argv)
