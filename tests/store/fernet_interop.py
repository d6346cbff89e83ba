#!/usr/bin/env python3
"""Settings files written by varekctl open with the cryptography package's
Fernet, and tokens made by that package open in varekctl.

usage: fernet_interop.py VAREKCTL
The passphrase and salt come from VAREK_SETTINGS_PASSPHRASE and
VAREK_SETTINGS_SALT (test-only values set by the test registration).
"""

import base64
import json
import os
import subprocess
import sys
import tempfile

from cryptography.fernet import Fernet, InvalidToken
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = b"VAREK\x01"

DOC = {
    "Ring Snapshot": {},
    "Caf\u00e9 \U0001F389": {
        "actionSwipeUp": {"selected": "radioKeyboard", "keySequence": "Ctrl+C"},
        "actionTap": {"selected": "radioMouse", "mouseAction": "Mouse Move", "x": -5, "y": 12},
        "actionHold": {"selected": "radioMacro", "macros": [
            {"type": "Delay", "delay": 250},
            {"type": "Open App", "filePath": "/home/\u00fcser/\u65e5\u672c.txt"},
        ], "ratio": 1.0, "tiny": 1e-05},
    },
    "Empty": {"list": []},
}


def derive_key():
    passphrase = os.environ["VAREK_SETTINGS_PASSPHRASE"].encode()
    salt = os.environ["VAREK_SETTINGS_SALT"].encode()
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=100000)
    return base64.urlsafe_b64encode(kdf.derive(passphrase))


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def run(varekctl, args, stdin=b""):
    return subprocess.run([varekctl, "settings"] + args, input=stdin,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def main():
    varekctl = sys.argv[1]
    fernet = Fernet(derive_key())
    expected_text = json.dumps(DOC, indent=4).encode("ascii")

    with tempfile.TemporaryDirectory() as tmp:
        # Project -> library.
        written = os.path.join(tmp, "written.json")
        r = run(varekctl, ["save", "--file", written], json.dumps(DOC).encode("utf-8"))
        if r.returncode != 0:
            fail("varekctl settings save: " + r.stderr.decode())
        data = open(written, "rb").read()
        if not data.startswith(MAGIC):
            fail("no settings magic at the start of the file")
        token = data[len(MAGIC):]
        if token.endswith(b"\n"):
            fail("line break after the token")
        plaintext = fernet.decrypt(token)
        if plaintext != expected_text:
            fail("plaintext differs from the expected JSON text:\n%r\n%r" % (plaintext, expected_text))
        if json.loads(plaintext) != DOC:
            fail("document changed on the way")

        # Library -> project.
        made = os.path.join(tmp, "made.json")
        with open(made, "wb") as f:
            f.write(MAGIC + fernet.encrypt(expected_text))
        r = run(varekctl, ["show", "--file", made])
        if r.returncode != 0:
            fail("varekctl settings show: " + r.stderr.decode())
        if r.stdout.rstrip(b"\n") != expected_text:
            fail("show printed something else:\n%r" % r.stdout)

        # A token made under another key is refused.
        other = os.path.join(tmp, "other.json")
        with open(other, "wb") as f:
            f.write(MAGIC + Fernet(Fernet.generate_key()).encrypt(expected_text))
        r = run(varekctl, ["show", "--file", other])
        if r.returncode == 0:
            fail("a token under another key was accepted")

        # A token altered in its last byte is refused by both sides.
        raw = bytearray(base64.urlsafe_b64decode(token))
        raw[-1] ^= 0x01
        altered = base64.urlsafe_b64encode(bytes(raw))
        try:
            fernet.decrypt(altered)
            fail("library accepted an altered token")
        except InvalidToken:
            pass
        altered_path = os.path.join(tmp, "altered.json")
        with open(altered_path, "wb") as f:
            f.write(MAGIC + altered)
        r = run(varekctl, ["show", "--file", altered_path])
        if r.returncode == 0:
            fail("varekctl accepted an altered token")

    print("fernet interop: ok")


if __name__ == "__main__":
    main()
