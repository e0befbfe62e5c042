#!/usr/bin/env python3
"""Turns the built page folder into a C++ source holding the asset table.

Every file is stored Brotli-compressed (with the `brotli` command) under its request path, with its
content type, its plain size, the script-src hashes of the page's scripts and of each HTML document's
inline scripts, and the window icon as raw 32x32 RGBA. The program reads nothing from disk at run time.
"""

import argparse
import base64
import hashlib
import os
import re
import struct
import subprocess
import sys
import zlib

# Every answer says "nosniff", so a file kind without an exact type must stop the build.
CONTENT_TYPES = {
    ".html": "text/html",
    ".js": "text/javascript",
    ".mjs": "text/javascript",
    ".css": "text/css",
    ".json": "application/json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".ico": "image/x-icon",
    ".woff2": "font/woff2",
    ".woff": "font/woff",
    ".txt": "text/plain",
    ".md": "text/markdown",
}

INLINE_SCRIPT = re.compile(rb"<script(\s[^>]*)?>(.*?)</script\s*>", re.S | re.I)
SRC_ATTRIBUTE = re.compile(rb"\ssrc\s*=", re.I)


def fail(message):
    sys.exit(f"embed_page: {message}")


def csp_source(data):
    return "'sha256-" + base64.b64encode(hashlib.sha256(data).digest()).decode("ascii") + "'"


def inline_scripts(html):
    return [m.group(2) for m in INLINE_SCRIPT.finditer(html) if not SRC_ATTRIBUTE.search(m.group(1) or b"")]


def compress(brotli, data):
    run = subprocess.run([brotli, "--best", "--stdout", "-"], input=data, capture_output=True, check=False)
    if run.returncode != 0:
        fail("brotli failed: " + run.stderr.decode(errors="replace"))
    return run.stdout


def png_to_rgba(path, size):
    """Decodes a non-interlaced 8-bit RGBA PNG of size x size pixels into raw rows."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path} is not a PNG file")
    pos, header, idat = 8, None, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if header is None or header[:4] != (size, size, 8, 6) or header[6] != 0:
        fail(f"{path} must be a {size}x{size} 8-bit RGBA PNG without interlacing")
    raw, stride, bpp = zlib.decompress(idat), size * 4, 4
    out, prev = bytearray(), bytearray(stride)
    for y in range(size):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                row[i] = (row[i] + pred) & 0xFF
            elif kind != 0:
                fail(f"{path} uses an unknown PNG filter {kind}")
        out += row
        prev = row
    return bytes(out)


def cxx_bytes(data):
    """A string literal for arbitrary bytes: printable ASCII as is, the rest as three-digit octal escapes."""
    parts, line = [], []
    for i, byte in enumerate(data):
        ch = chr(byte)
        line.append(ch if 32 <= byte < 127 and ch not in '"\\?' else f"\\{byte:03o}")
        if (i + 1) % 64 == 0:
            parts.append('"' + "".join(line) + '"')
            line = []
    if line or not parts:
        parts.append('"' + "".join(line) + '"')
    return "\n    ".join(parts)


def cxx_text(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def collect(page_dir):
    files = []
    for root, dirs, names in os.walk(page_dir):
        dirs.sort()
        for name in sorted(names):
            path = os.path.join(root, name)
            key = "/" + os.path.relpath(path, page_dir).replace(os.sep, "/")
            kind = os.path.splitext(name)[1].lower()
            if kind not in CONTENT_TYPES:
                fail(f"no content type for {key}")
            files.append((key, CONTENT_TYPES[kind], path))
    files.sort()
    if not any(key == "/index.html" for key, _, _ in files):
        fail(f"{page_dir} holds no index.html")
    return files


def generate(page_dir, icon, brotli):
    assets, script_hashes, inline_hashes = [], [], []
    for key, content_type, path in collect(page_dir):
        with open(path, "rb") as f:
            plain = f.read()
        assets.append((key, content_type, len(plain), compress(brotli, plain)))
        if content_type == "text/javascript":
            script_hashes.append(csp_source(plain))
        if content_type == "text/html":
            inline_hashes.append((key, [csp_source(s) for s in inline_scripts(plain)]))

    out = [
        "// Generated by tools/embed_page.py from the built page; do not edit.",
        "#pragma GCC diagnostic ignored \"-Woverlength-strings\"",
        "#include \"config/page_assets.h\"",
        "",
        "namespace tw {",
        "namespace {",
        "",
    ]
    for i, (key, _, _, stored) in enumerate(assets):
        out.append(f"// {key}")
        out.append(f"constexpr char kStored{i}[] =\n    {cxx_bytes(stored)};")
    out.append("")
    out.append("constexpr PageAsset kAssets[] = {")
    for i, (key, content_type, plain_size, _) in enumerate(assets):
        out.append(f"    {{{cxx_text(key)}, {cxx_text(content_type)}, "
                   f"{{kStored{i}, sizeof kStored{i} - 1}}, {plain_size}}},")
    out.append("};")
    out.append("")
    out.append("constexpr std::string_view kScriptHashes[] = {")
    out += [f"    {cxx_text(h)}," for h in script_hashes] or ["    {},"]
    out.append("};")
    for i, (key, hashes) in enumerate(inline_hashes):
        out.append(f"constexpr std::string_view kInline{i}[] = {{")
        out += [f"    {cxx_text(h)}," for h in hashes] or ["    {},"]
        out.append("};")
    out.append("constexpr DocumentScriptHashes kDocumentHashes[] = {")
    for i, (key, hashes) in enumerate(inline_hashes):
        out.append(f"    {{{cxx_text(key)}, std::span(kInline{i}, {len(hashes)})}},")
    out.append("};")
    out.append("")
    out.append(f"constexpr char kWindowIcon[] =\n    {cxx_bytes(icon)};")
    out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append("const EmbeddedPage& embedded_page() {")
    out.append("  static constexpr EmbeddedPage page{")
    out.append("      kAssets,")
    out.append(f"      {{std::span(kScriptHashes, {len(script_hashes)}), kDocumentHashes}},")
    out.append("  };")
    out.append("  return page;")
    out.append("}")
    out.append("")
    out.append("std::span<const unsigned char> default_window_icon() {")
    out.append("  return {reinterpret_cast<const unsigned char*>(kWindowIcon), sizeof kWindowIcon - 1};")
    out.append("}")
    out.append("")
    out.append("}  // namespace tw")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("page_dir", help="the built page folder")
    parser.add_argument("output", help="the C++ source to write")
    parser.add_argument("--icon", required=True, help="32x32 RGBA PNG used as the default window icon")
    parser.add_argument("--brotli", default="brotli", help="the brotli command")
    args = parser.parse_args()
    source = generate(args.page_dir, png_to_rgba(args.icon, 32), args.brotli)
    tmp = args.output + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(source)
    os.replace(tmp, args.output)


if __name__ == "__main__":
    main()
