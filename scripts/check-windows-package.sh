#!/usr/bin/env bash
# Checks release packages that scripts/package-windows.sh wrote:
#   scripts/check-windows-package.sh [--signed-by CERT.pem] dist/db_install_pos-VERSION-ARCH.zip...
# Each must hold one folder named like the zip with both programs (stripped, for the right
# processor, the GUI well under 4 MB, each with a debug link to its file in
# dist/...-debug/), dbinstall.ini and 使用说明.txt in GB18030 with CRLF, and SHA256SUMS that
# names every other file with its right checksum. The sample names every settings key the
# sources read, and the guide every exit status of dbinstall. With --signed-by, both programs must carry
# an Authenticode signature that osslsigncode verifies against CERT.pem; without it, none.
set -euo pipefail
cd "$(dirname "$0")/.."
signer=
if [ "${1:-}" = "--signed-by" ]; then
  signer=$(realpath "$2")
  shift 2
fi
(($#)) || {
  echo "usage: $0 [--signed-by CERT.pem] ZIP..." >&2
  exit 2
}

for zip in "$@"; do
  python3 - "$zip" "$signer" <<'PY'
import hashlib, pathlib, re, subprocess, sys, tempfile, zipfile

zip_path = pathlib.Path(sys.argv[1])
signer = sys.argv[2]
problems = []
match = re.fullmatch(r"db_install_pos-(.+)-(win64|win32)\.zip", zip_path.name)
if not match:
    sys.exit(f"{zip_path}: not a package name")
version, arch = match.groups()
folder = zip_path.name[: -len(".zip")]
# The guide's name is stored in the Chinese code page, as Windows' zip folders read it.
guide = "使用说明.txt".encode("gb18030").decode("cp437")
expected = {"db_install_pos.exe", "dbinstall.exe", "dbinstall.ini", guide, "SHA256SUMS"}

with zipfile.ZipFile(zip_path) as package, tempfile.TemporaryDirectory() as scratch:
    names = {i.filename for i in package.infolist() if not i.is_dir()}
    wanted = {f"{folder}/{name}" for name in expected}
    if names != wanted:
        problems.append(f"files {sorted(names)}, not {sorted(wanted)}")
    if any(i.flag_bits & 0x800 for i in package.infolist()):
        problems.append("names flagged UTF-8, which Windows 7's zip folders do not read")
    package.extractall(scratch)
    root = pathlib.Path(scratch) / folder

    def content(name):
        path = root / name
        return path.read_bytes() if path.exists() else b""

    # Names in SHA256SUMS are the files' bytes, as the zip stores them.
    sums = {}
    for line in content("SHA256SUMS").splitlines():
        digest, _, name = line.partition(b"  ")
        sums[name.decode("cp437")] = digest.decode("ascii", "replace")
    for name in expected - {"SHA256SUMS"}:
        if sums.get(name) != hashlib.sha256(content(name)).hexdigest():
            problems.append(f"SHA256SUMS does not hold the checksum of {name}")
    if set(sums) != expected - {"SHA256SUMS"}:
        problems.append(f"SHA256SUMS names {sorted(sums)}")

    for name in ("dbinstall.ini", guide):
        text = content(name)
        try:
            decoded = text.decode("gb18030")
        except UnicodeDecodeError:
            problems.append(f"{name} is not GB18030")
            continue
        if "\n" in decoded.replace("\r\n", "") or not decoded.strip():
            problems.append(f"{name} is empty or has lines not ended by CRLF")
    # Every key the programs read, as their sources name them, in the sample (commented out
    # or not), and every exit status of dbinstall in the guide.
    ini = content("dbinstall.ini").decode("gb18030", "replace")
    sources = pathlib.Path.cwd()
    keys = re.findall(r'read_profile\(kSettingsFile, "\w+", "([\w-]+)"',
                      (sources / "ui/main/wf_init.cpp").read_text())
    keys += [k for k in re.findall(r'key == "([\w-]+)"', (sources / "cli/config_file.cpp").read_text())
             if "password" not in k or k == "password-file"]
    statuses = re.findall(r"= (\d+),", (sources / "cli/exit_codes.h").read_text())
    if not keys or not statuses:
        problems.append("the settings keys or exit statuses could not be read from the sources")
    for key in keys:
        if not re.search(rf"^;?{re.escape(key)}=", ini, re.M):
            problems.append(f"dbinstall.ini has no {key}")
    guide_text = content(guide).decode("gb18030", "replace")
    for status in statuses:
        if not re.search(rf"^  {status} +\S", guide_text, re.M):
            problems.append(f"{guide} does not explain exit status {status}")

    objdump = {"win64": "x86_64-w64-mingw32-objdump", "win32": "i686-w64-mingw32-objdump"}[arch]
    machine = {"win64": "pei-x86-64", "win32": "pei-i386"}[arch]
    for program in ("db_install_pos.exe", "dbinstall.exe"):
        path = root / program
        if not path.exists():
            continue
        headers = subprocess.run([objdump, "-h", str(path)], capture_output=True, text=True).stdout
        if f"file format {machine}" not in headers:
            problems.append(f"{program} is not {machine}")
        if ".debug_info" in headers:
            problems.append(f"{program} still holds its debug information")
        if ".gnu_debuglink" not in headers:
            problems.append(f"{program} has no link to its debug information")
        if signer:
            verified = subprocess.run(["osslsigncode", "verify", "-in", str(path), "-CAfile", signer],
                                      capture_output=True, text=True)
            if verified.returncode != 0:
                problems.append(f"{program}: no signature verified by {signer}")
        else:
            private = subprocess.run([objdump, "-p", str(path)], capture_output=True, text=True)
            security = re.search(r"Entry 4 [0-9a-f]+ ([0-9a-f]+) Security Directory", private.stdout)
            if not security or int(security.group(1), 16) != 0:
                problems.append(f"{program} is signed, or its certificate table cannot be read")
        debug = zip_path.parent / f"{folder}-debug" / f"{program}.debug"
        if not debug.exists():
            problems.append(f"{debug} is missing")
    gui = (root / "db_install_pos.exe")
    if gui.exists() and gui.stat().st_size > 3 * 1024 * 1024:
        problems.append(f"db_install_pos.exe is {gui.stat().st_size} bytes, not well under 4 MB")

if problems:
    sys.exit(f"{zip_path}:\n  " + "\n  ".join(problems))
print(f"{zip_path}: good")
PY
done
