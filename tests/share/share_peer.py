#!/usr/bin/python3
"""An independent share-file peer for the interoperability tests, on python3-cryptography.

  share_peer.py seal REQUEST.json OUT.qvrshare
      REQUEST: {"passphrase": text, "item": object, "expiresAt": ISO text (optional),
                "iterations": int (optional), "salt": hex (optional), "nonce": hex (optional)}
  share_peer.py open IN.qvrshare PASSPHRASE-FILE
      Prints the item's JSON; exit 1 with a reason on standard error on failure.

Exit 77 when python3-cryptography is missing.
"""
import base64
import datetime
import json
import os
import sys
import unicodedata

try:
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    from cryptography.hazmat.primitives.kdf.pbkdf2 import PBKDF2HMAC
except ImportError:
    print("python3-cryptography is not installed", file=sys.stderr)
    sys.exit(77)

LABEL = b"quenvar qvrshare"


def derive(passphrase, salt, iterations):
    kdf = PBKDF2HMAC(algorithm=hashes.SHA256(), length=32, salt=salt, iterations=iterations)
    return kdf.derive(unicodedata.normalize("NFKC", passphrase).encode("utf-8"))


def encode(value):
    # Compact, sorted keys, "/" escaped, non-ASCII as UTF-8: the engine's file form.
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False).replace("/", "\\/")


def seal(request_path, out_path):
    with open(request_path, encoding="utf-8") as f:
        req = json.load(f)
    salt = bytes.fromhex(req["salt"]) if "salt" in req else os.urandom(16)
    nonce = bytes.fromhex(req["nonce"]) if "nonce" in req else os.urandom(12)
    iterations = req.get("iterations", 200000)
    expires = req.get("expiresAt")
    key = derive(req["passphrase"], salt, iterations)
    aad = LABEL + (expires.encode("ascii") if expires else b"")
    sealed = AESGCM(key).encrypt(nonce, encode(req["item"]).encode("utf-8"), aad)
    record = {
        "box": {"ct": base64.b64encode(sealed).decode(), "iv": base64.b64encode(nonce).decode()},
        "format": "quenvar-share/1",
        "kdf": {"alg": "pbkdf2-sha256", "iterations": iterations, "salt": base64.b64encode(salt).decode()},
    }
    if expires:
        record["expiresAt"] = expires
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(encode(record))


def open_share(in_path, passphrase_path):
    with open(in_path, encoding="utf-8") as f:
        record = json.load(f)
    with open(passphrase_path, encoding="utf-8") as f:
        passphrase = f.read()
    expires = record.get("expiresAt")
    if expires:
        when = datetime.datetime.strptime(expires, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
        if when < datetime.datetime.now(datetime.timezone.utc):
            print("expired", file=sys.stderr)
            return 1
    key = derive(passphrase, base64.b64decode(record["kdf"]["salt"], validate=True), record["kdf"]["iterations"])
    aad = LABEL + (expires.encode("ascii") if expires else b"")
    try:
        plain = AESGCM(key).decrypt(base64.b64decode(record["box"]["iv"]), base64.b64decode(record["box"]["ct"]), aad)
    except InvalidTag:
        print("wrong passphrase or altered file", file=sys.stderr)
        return 1
    sys.stdout.write(plain.decode("utf-8"))
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "seal":
        seal(argv[2], argv[3])
        return 0
    if len(argv) == 4 and argv[1] == "open":
        return open_share(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
