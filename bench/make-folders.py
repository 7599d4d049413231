#!/usr/bin/python3
"""Makes the three benchmark folders from photographs of Debian's wallpaper packages.

  make-folders.py OUT_DIR

  A/  200 JPEG 4000 x 3000   (quality 90, 4:2:0)
  B/ 1000 JPEG 1024 x 768    (quality 90, 4:2:0)
  C/  200 BMP 24-bit 1024 x 768
  D/ 10000 JPEG 4000 x 3000: hard links to A's files under 10000 names (the page cache holds
     them once, the disk too)

Every picture is a different crop of a photograph, flipped, colour-shifted, resized and with grain
added, so that no two files decode alike. The photographs come from mate-backgrounds and
ukui-wallpapers, fetched with apt-get download (no install). Needs python3-pil and python3-numpy.
"""
import glob
import os
import random
import subprocess
import sys
import tempfile
from multiprocessing import Pool

import numpy as np
from PIL import Image, ImageOps

Image.MAX_IMAGE_PIXELS = None
PACKAGES = ["mate-backgrounds", "ukui-wallpapers"]


def fetch_photos(work):
    subprocess.run(["apt-get", "download", "-q"] + PACKAGES, cwd=work, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for deb in glob.glob(os.path.join(work, "*.deb")):
        subprocess.run(["dpkg-deb", "-x", deb, os.path.join(work, "x")], check=True)
    photos = []
    for path in glob.glob(os.path.join(work, "x", "**", "*"), recursive=True):
        if path.lower().endswith((".jpg", ".jpeg")) and os.path.isfile(path):
            with Image.open(path) as im:
                if min(im.size) >= 1000:
                    photos.append(path)
    if not photos:
        sys.exit("make-folders: no photographs found in " + " ".join(PACKAGES))
    return sorted(photos)


def variant(args):
    src, out, size, seed, kind = args
    if os.path.exists(out):
        return out
    rnd = random.Random(seed)
    im = Image.open(src).convert("RGB")
    w, h = im.size
    # A crop with the target's aspect ratio, 60 to 100 % of the largest that fits.
    aspect = size[0] / size[1]
    cw = min(w, int(h * aspect))
    ch = int(cw / aspect)
    f = rnd.uniform(0.6, 1.0)
    cw, ch = max(8, int(cw * f)), max(8, int(ch * f))
    x, y = rnd.randint(0, w - cw), rnd.randint(0, h - ch)
    im = im.crop((x, y, x + cw, y + ch))
    if rnd.random() < 0.5:
        im = ImageOps.mirror(im)
    if rnd.random() < 0.3:
        im = ImageOps.flip(im)
    im = im.resize(size, Image.LANCZOS)
    a = np.asarray(im, np.float32)
    shift = np.array([rnd.uniform(-25, 25) for _ in range(3)], np.float32)
    gain = np.array([rnd.uniform(0.85, 1.15) for _ in range(3)], np.float32)
    grain = np.random.default_rng(seed).normal(0, 4.0, a.shape[:2]).astype(np.float32)
    a = a * gain + shift + grain[..., None]
    im = Image.fromarray(np.clip(a, 0, 255).astype(np.uint8), "RGB")
    tmp = out + ".tmp"
    if kind == "jpeg":
        im.save(tmp, "JPEG", quality=90, subsampling=2)
    else:
        im.save(tmp, "BMP")
    os.replace(tmp, out)
    return out


def make_links(out, name, count, source):
    """Makes folder name of count hard links to the files of folder source, in turn."""
    files = sorted(glob.glob(os.path.join(out, source, "*")))
    folder = os.path.join(out, name)
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        link = os.path.join(folder, "p%05d%s" % (i, os.path.splitext(files[i % len(files)])[1]))
        if not os.path.exists(link):
            os.link(files[i % len(files)], link)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    jobs = []
    for name, count, size, kind, ext in (("A", 200, (4000, 3000), "jpeg", "jpg"),
                                         ("B", 1000, (1024, 768), "jpeg", "jpg"),
                                         ("C", 200, (1024, 768), "bmp", "bmp")):
        folder = os.path.join(out, name)
        os.makedirs(folder, exist_ok=True)
        for i in range(count):
            seed = (ord(name) << 20) + i
            jobs.append((i, os.path.join(folder, "p%04d.%s" % (i, ext)), size, seed, kind))
    missing = [job for job in jobs if not os.path.exists(job[1])]
    if missing:
        with tempfile.TemporaryDirectory() as work:
            photos = fetch_photos(work)
            missing = [(photos[i % len(photos)],) + job[1:] for job in missing for i in [job[0]]]
            with Pool(os.cpu_count()) as pool:
                for n, _ in enumerate(pool.imap_unordered(variant, missing, chunksize=4), 1):
                    if n % 100 == 0:
                        print("make-folders: %d of %d" % (n, len(missing)), flush=True)
    make_links(out, "D", 10000, "A")
    print("make-folders: done in " + out)


if __name__ == "__main__":
    main()
