#!/usr/bin/env python3
"""Makes the folder velmora-server --web-root serves from the web build's output.

The game's script, WebAssembly and data get their content hash in their names (velmora.<hash>.wasm), so
browsers keep them for good while index.html, the manifest and the service worker revalidate. Each big
file gets a gzip copy beside it (the server sends it to clients that take gzip). The page learns the
hashed names from a small map written into it, and registers the service worker, which caches every
file of this build so that the game against the bots runs offline once loaded.

usage: stage.py BUILD_DIR WEB_SOURCE_DIR ICONS_DIR OUT_DIR
  BUILD_DIR       velmora.html, .js, .wasm and .data as emscripten made them
  WEB_SOURCE_DIR  src/platform/web (manifest.webmanifest, service_worker.js)
  ICONS_DIR       the asset tool's icons, SIZExSIZE/apps/velmora.png (may lack some sizes)
  OUT_DIR         made afresh
"""
import gzip
import hashlib
import json
import os
import shutil
import sys

ICON_SIZES = (192, 512)
COMPRESSED = (".js", ".wasm", ".data", ".html", ".webmanifest")


def hashed_name(path):
    with open(path, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()[:16]
    stem, ext = os.path.splitext(os.path.basename(path))
    return f"{stem}.{digest}{ext}"


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def compress(path):
    with open(path, "rb") as f:
        data = f.read()
    # mtime 0: the same build gives the same bytes.
    write(path + ".gz", gzip.compress(data, compresslevel=9, mtime=0))


def main(build, source, icons, out):
    # Made beside OUT_DIR and moved in at the end, so a running server never serves half a build.
    staging = out + ".new"
    shutil.rmtree(staging, ignore_errors=True)
    os.makedirs(os.path.join(staging, "icons"))

    names = {}
    for ext in (".js", ".wasm", ".data"):
        original = os.path.join(build, "velmora" + ext)
        names["velmora" + ext] = hashed_name(original)
        shutil.copyfile(original, os.path.join(staging, names["velmora" + ext]))

    icon_files = []
    for size in ICON_SIZES:
        icon = os.path.join(icons, f"{size}x{size}", "apps", "velmora.png")
        if not os.path.exists(icon):
            sys.exit(f"stage.py: no {size} px icon at {icon}")
        icon_files.append(f"icons/icon-{size}.png")
        shutil.copyfile(icon, os.path.join(staging, icon_files[-1]))
    shutil.copyfile(os.path.join(source, "manifest.webmanifest"), os.path.join(staging, "manifest.webmanifest"))

    with open(os.path.join(build, "velmora.html"), encoding="utf-8") as f:
        page = f.read()
    script = 'src="velmora.js"'
    if script not in page or "</head>" not in page:
        sys.exit("stage.py: velmora.html has no velmora.js script or no head")
    head = ('<link rel="manifest" href="manifest.webmanifest">\n'
            '<link rel="apple-touch-icon" href="icons/icon-192.png">\n'
            '<meta name="theme-color" content="#10202a">\n')
    build_map = ("<script>\n"
                 "  // This build's files under their hashed names (Module.locateFile), and the worker that\n"
                 "  // keeps them for offline play.\n"
                 f"  var velmoraBuild = {json.dumps({k: v for k, v in names.items() if k != 'velmora.js'})};\n"
                 "  if ('serviceWorker' in navigator)\n"
                 "    navigator.serviceWorker.register('sw.js').catch(function (e) {\n"
                 "      console.error('The offline copy could not be set up: ' + e);\n"
                 "    });\n"
                 "</script>\n")
    page = page.replace("</head>", head + "</head>", 1)
    page = page.replace("<script async", build_map + "<script async", 1)
    page = page.replace(script, f'src="{names["velmora.js"]}"', 1)
    write(os.path.join(staging, "index.html"), page.encode("utf-8"))

    # The worker's bytes change with the build (its version and file list), so browsers install it anew.
    files = ["./", "manifest.webmanifest"] + icon_files + sorted(names.values())
    version = hashlib.sha256("\n".join(files).encode() + page.encode()).hexdigest()[:16]
    with open(os.path.join(source, "service_worker.js"), encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("@VERSION@", version).replace("@FILES@", json.dumps(files))
    write(os.path.join(staging, "sw.js"), worker.encode("utf-8"))

    for name in os.listdir(staging):
        if name.endswith(COMPRESSED) or name == "sw.js":
            compress(os.path.join(staging, name))

    old = out + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(out):
        os.rename(out, old)
    os.rename(staging, out)
    shutil.rmtree(old, ignore_errors=True)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
