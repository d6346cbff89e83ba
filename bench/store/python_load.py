#!/usr/bin/env python3
"""The settings load in Python's `cryptography` and `json`, for comparison
with bench_store on the same file.

    bench_store --benchmark_filter=Load  # with VAREK_BENCH_EXPORT=DIR set
    python3 bench/store/python_load.py DIR

DIR holds the file bench_store loads ("settings.json": magic and token) and
its Fernet key text ("key").  Prints the median of each stage in ms of
processor time (as bench_store's CPU column), so that other work on a busy
machine does not count.  As in bench_store, a stage's result is freed after
the clock stops.
"""
import base64
import json
import statistics
import sys
import time
from pathlib import Path

from cryptography.fernet import Fernet
from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC

MAGIC = b"VAREK\x01"


def median_ms(fn, repeat):
    times = []
    for _ in range(repeat):
        start = time.process_time()
        result = fn()
        times.append(time.process_time() - start)
        del result
    return statistics.median(times) * 1000.0


def main():
    folder = Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    data = (folder / "settings.json").read_bytes()
    fernet = Fernet((folder / "key").read_bytes().strip())
    token = data[len(MAGIC):]
    text = fernet.decrypt(token)

    def derive():
        kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=b"bench-salt-000001", iterations=100000)
        return base64.urlsafe_b64encode(kdf.derive(b"bench-passphrase-0000000001"))

    def whole():
        bytes_ = (folder / "settings.json").read_bytes()
        return json.loads(Fernet(derive()).decrypt(bytes_[len(MAGIC):]).decode("utf-8"))

    print(f"file {len(data)} bytes, JSON text {len(text)} bytes")
    print(f"fernet decrypt        {median_ms(lambda: fernet.decrypt(token), 200):8.3f} ms")
    print(f"JSON text -> document {median_ms(lambda: json.loads(text.decode('utf-8')), 200):8.3f} ms")
    print(f"file bytes -> document{median_ms(lambda: json.loads(fernet.decrypt(data[len(MAGIC):]).decode('utf-8')), 200):8.3f} ms")
    print(f"PBKDF2 (100,000)      {median_ms(derive, 15):8.3f} ms")
    print(f"whole load            {median_ms(whole, 15):8.3f} ms")


if __name__ == "__main__":
    main()
