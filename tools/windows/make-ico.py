#!/usr/bin/env python3
"""Packs the application icon's PNG sizes into packaging/windows/quorvane.ico (PNG entries,
which Windows reads since Vista). The .ico is kept in the repository; run this after
tools/render-icons.sh."""
import pathlib
import struct

root = pathlib.Path(__file__).resolve().parents[2]
sizes = [16, 24, 32, 48, 64, 128, 256]
images = [(root / f"packaging/icons/hicolor/{s}x{s}/app.quorvane.desktop.png").read_bytes()
          for s in sizes]
header = struct.pack("<HHH", 0, 1, len(images))
offset = len(header) + 16 * len(images)
entries = b""
for size, data in zip(sizes, images):
    side = 0 if size >= 256 else size
    entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
out = root / "packaging/windows/quorvane.ico"
out.write_bytes(header + entries + b"".join(images))
print(out, out.stat().st_size, "bytes")
