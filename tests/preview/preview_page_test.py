#!/usr/bin/env python3
"""mivodesk --preview-all in a real tree with a shared folder of zones, then its index.html in
Debian's headless Chromium: every picture on the page loads, and each zone's name is on it.
Also: --preview writes its picture and leaves the program's folder as it was.

    preview_page_test.py --program MIVODESK --kit KIT --source SOURCE --platform linux|win32
                         [--wine-root ROOT]
"""
import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

ZONES = "[包间]\r\n电脑=VIP*, B01-B12\r\n网吧名称=星光网吧·包间\r\n[电竞区]\r\n电脑=E*\r\n"


def tree_digest(folder):
    digest = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                digest[os.path.relpath(path, folder)] = hashlib.sha256(f.read()).hexdigest()
    return digest


def native(path, windows):
    return "Z:" + path.replace("/", "\\") if windows else path


def set_shared_folder(settings, folder):
    with open(settings, "rb") as f:
        raw = f.read()
    encoding = "utf-16" if raw.startswith(b"\xff\xfe") else "utf-8-sig"
    text = raw.decode(encoding)
    text, count = re.subn(r"(?m)^共享目录=.*$", "共享目录=" + folder.replace("\\", "\\\\"), text)
    if count == 0:
        text = text.replace("[mivo]", "[mivo]\n共享目录=" + folder, 1)
    with open(settings, "w", encoding=encoding, newline="") as f:
        f.write(text)


def run(command, environment):
    result = subprocess.run(command, env=environment, capture_output=True, timeout=600)
    output = result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")
    if result.returncode != 0:
        sys.exit("failed (%d): %s\n%s" % (result.returncode, " ".join(command), output))
    return output


def chromium_dom(page, work):
    """The page's DOM once its pictures have loaded (or failed), as Chromium reports it."""
    checker = os.path.join(work, "check.html")
    with open(checker, "w", encoding="utf-8") as f:
        f.write("""<!DOCTYPE html><html><head><meta charset="utf-8"></head><body>
<iframe id="page" src="%s" style="width:1600px;height:900px"></iframe>
<pre id="result">waiting</pre>
<script>
const frame = document.getElementById('page');
frame.addEventListener('load', () => {
  const doc = frame.contentDocument;
  const images = Array.from(doc.images);
  const loaded = images.filter(i => i.complete && i.naturalWidth > 0).map(i => i.src.split('/').pop() + '=' + i.naturalWidth + 'x' + i.naturalHeight);
  const broken = images.filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.src);
  const zones = Array.from(doc.querySelectorAll('.zone-name')).map(h => h.textContent);
  document.getElementById('result').textContent =
    'images ' + images.length + '\\nloaded ' + loaded.join(' ') + '\\nbroken ' + broken.join(' ') +
    '\\nzones ' + zones.join('|') + '\\ntext ' + doc.body.innerText.replace(/\\s+/g, ' ');
});
</script></body></html>""" % ("file://" + page))
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=work)
    command = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update", "--disable-sync",
               "--user-data-dir=" + profile, "--allow-file-access-from-files",
               "--virtual-time-budget=30000", "--dump-dom", "file://" + checker]
    if os.geteuid() == 0:
        command.insert(1, "--no-sandbox")
    result = subprocess.run(command, capture_output=True, timeout=300)
    dom = result.stdout.decode("utf-8", "replace")
    found = re.search(r'<pre id="result">(.*?)</pre>', dom, re.S)
    if not found:
        sys.exit("Chromium gave no result (exit %d): %s" % (result.returncode,
                                                           result.stderr.decode()[-2000:]))
    return found.group(1).replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--kit", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--platform", required=True)
    parser.add_argument("--wine-root")
    args = parser.parse_args()
    windows = args.platform == "win32"
    if shutil.which("chromium") is None:
        sys.exit("chromium is not installed (scripts/install-deps installs it)")

    work = tempfile.mkdtemp(prefix="mivo-preview-test-")
    try:
        pc = os.path.join(work, "pc")
        shutil.copytree(args.kit, pc)
        program = os.path.join(pc, os.path.basename(args.program))
        shutil.copy2(args.program, program)
        share = os.path.join(work, "share")
        content = os.path.join(share, "内容")
        os.makedirs(os.path.join(content, "分区", "包间", "bj"))
        with open(os.path.join(content, "分区.ini"), "w", encoding="utf-8") as f:
            f.write(ZONES)
        with open(os.path.join(content, "mivo.ini"), "w", encoding="utf-8-sig") as f:
            f.write("[mivo]\r\n网吧名称=星光网吧\r\n")
        set_shared_folder(os.path.join(pc, "data", "mivo.ini"), native(share, windows))

        environment = dict(os.environ)
        command = [program]
        if windows:
            environment["MIVO_WINE_ROOT"] = args.wine_root
            command = [os.path.join(args.source, "scripts", "wine-run"), program]

        before = tree_digest(pc)
        one = os.path.join(work, "one.png")
        output = run(command + ["--preview", native(one, windows), "--size", "1280x720",
                                "--computer", "VIP3"], environment)
        with open(one, "rb") as f:
            head = f.read(24)
        assert head[:8] == b"\x89PNG\r\n\x1a\n", head
        assert int.from_bytes(head[16:20], "big") == 1280 and int.from_bytes(head[20:24], "big") == 720
        assert "zone 包间" in output, output
        assert "网吧名称 from 分区 包间" in output, output
        assert tree_digest(pc) == before, "the preview changed the program's folder"

        folder = os.path.join(work, "预览")
        output = run(command + ["--preview-all", native(folder, windows)], environment)
        assert tree_digest(pc) == before, "--preview-all changed the program's folder"
        page = os.path.join(folder, "index.html")
        result = chromium_dom(page, work)
        print(result[:3000])
        lines = dict(line.split(" ", 1) if " " in line else (line, "") for line in result.split("\n"))
        expected = 3 * 3  # two zones and "no zone", three sizes each
        assert lines.get("images") == str(expected), result
        assert lines.get("broken", "").strip() == "", result
        loaded = lines.get("loaded", "").split()
        assert len(loaded) == expected, result
        for size in ("1920x1080", "2560x1440", "3840x2160"):
            assert sum(1 for item in loaded if item.endswith("=" + size)) == 3, (size, result)
        zones = lines.get("zones", "").split("|")
        assert zones == ["包间", "电竞区", "不属于任何分区"], zones
        assert "VIP*, B01-B12" in lines.get("text", ""), result
        print("preview page: %d pictures loaded, zones %s" % (len(loaded), zones))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
