#!/usr/bin/python3
"""Another program's view of the freedesktop thumbnail cache, written from the Thumbnail Managing
Standard alone (with PIL), to check that Zorvi's entries are found by others' rules and the other
way round. Paths are given in hex, as the bytes of the name.

  write ROOT FOLDER PATHHEX MTIME WIDTH HEIGHT [KEY=VALUE ...]
      writes an RGBA entry of WIDTH x HEIGHT whose top-left pixel is (10, 200, 30, 255) and the
      rest (250, 250, 250, 128), tagged with the URI and MTIME; KEY=VALUE pairs replace or add
      text chunks (Thumb::URI=... makes a foreign entry).
  read ROOT FOLDER PATHHEX MTIME
      checks the entry's URI and MTIME and prints "WIDTH HEIGHT MODE R,G,B,A" of its top-left pixel;
      exits 1 when the entry is missing or stands for another file or time.
"""
import hashlib
import os
import sys
import tempfile
import urllib.parse

from PIL import Image, PngImagePlugin


def uri_of(path):
    # RFC 2396 path characters stay, every other byte is escaped in upper case hex (as GLib does).
    return "file://" + urllib.parse.quote(path, safe="/!$&'()*+,:=@~")


def entry_path(root, folder, uri):
    return os.path.join(root, folder, hashlib.md5(uri.encode("ascii")).hexdigest() + ".png")


def write(root, folder, path, mtime, width, height, extra):
    uri = uri_of(path)
    image = Image.new("RGBA", (width, height), (250, 250, 250, 128))
    image.putpixel((0, 0), (10, 200, 30, 255))
    chunks = {"Thumb::URI": uri, "Thumb::MTime": str(mtime)}
    for pair in extra:
        key, value = pair.split("=", 1)
        chunks[key] = value
    info = PngImagePlugin.PngInfo()
    for key, value in chunks.items():
        info.add_text(key, value)
    target = entry_path(root, folder, uri)
    os.makedirs(os.path.dirname(target), mode=0o700, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=os.path.dirname(target))
    with os.fdopen(fd, "wb") as out:
        image.save(out, "PNG", pnginfo=info)
    os.chmod(temporary, 0o600)
    os.rename(temporary, target)


def read(root, folder, path, mtime):
    uri = uri_of(path)
    try:
        image = Image.open(entry_path(root, folder, uri))
        image.load()
    except OSError:
        return 1
    if image.text.get("Thumb::URI") != uri or image.text.get("Thumb::MTime") != str(mtime):
        return 1
    pixel = image.convert("RGBA").getpixel((0, 0))
    print(image.width, image.height, image.mode, ",".join(str(c) for c in pixel))
    return 0


def main(argv):
    mode, root, folder, path, mtime = argv[1:6]
    path = bytes.fromhex(path)
    if mode == "write":
        write(root, folder, path, int(mtime), int(argv[6]), int(argv[7]), argv[8:])
        return 0
    return read(root, folder, path, int(mtime))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
