#!/usr/bin/env python3
"""Writes a C++ source holding one file's bytes: `const unsigned char NAME[]` and `const size_t NAME_size`."""

import sys


def main() -> None:
    source, output, name = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    lines = [", ".join(str(b) for b in data[i : i + 32]) for i in range(0, len(data), 32)]
    body = ",\n".join(lines)
    text = (
        "#include <cstddef>\n\n"
        f"extern const unsigned char {name}[] = {{\n{body}\n}};\n"
        f"extern const std::size_t {name}_size = {len(data)};\n"
    )
    with open(output, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()
