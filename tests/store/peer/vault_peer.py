#!/usr/bin/python3
"""An independent reader and writer of vault files, built from the file format alone.

    vault_peer.py check PARAMS.json   decrypt the vault file named in PARAMS and compare its payload
    vault_peer.py write PARAMS.json   write a new vault file holding the payload given in PARAMS

PARAMS: {"vault": path, "password": text, "secretKey": text, "payload": object, "iterations": n}.
Exit status 0 on success, 1 with a message on any mismatch, 77 when python3-cryptography is missing.
"""

import base64
import hashlib
import json
import os
import re
import sys
import unicodedata
import uuid

try:
    from cryptography.exceptions import InvalidTag
    from cryptography.hazmat.primitives import hashes
    from cryptography.hazmat.primitives.ciphers.aead import AESGCM
    from cryptography.hazmat.primitives.kdf.hkdf import HKDF
except ImportError:
    print("python3-cryptography is not installed", file=sys.stderr)
    sys.exit(77)

KEK_LABEL = b"quenvar kek v0001"
B32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"


def fail(message):
    print("vault_peer: " + message, file=sys.stderr)
    sys.exit(1)


def canonical(value):
    """The engine's file encoding: compact, keys sorted, UTF-8, '/' escaped."""
    return json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False).replace("/", "\\/")


def secret_key_bytes(text):
    text = text.strip().upper()
    if text.startswith("QV"):
        text = text.split("-", 1)[1] if "-" in text else ""
    bits, count, out = 0, 0, bytearray()
    for c in text:
        i = B32.find(c)
        if i < 0:
            continue
        bits = (bits << 5) | i
        count += 5
        if count >= 8:
            count -= 8
            out.append((bits >> count) & 0xFF)
    if len(out) != 20:
        fail("Secret Key does not give 20 bytes")
    return bytes(out)


def kek(password, secret_key, salt, iterations, vault_id):
    stretched = hashlib.pbkdf2_hmac("sha256", unicodedata.normalize("NFKC", password).encode(), salt, iterations, 32)
    hkdf = HKDF(algorithm=hashes.SHA256(), length=32, salt=vault_id.encode(), info=KEK_LABEL)
    return hkdf.derive(stretched + secret_key_bytes(secret_key))


def open_box(box, key, aad):
    iv, ct = base64.b64decode(box["iv"], validate=True), base64.b64decode(box["ct"], validate=True)
    if len(iv) != 12:
        fail("nonce is %d bytes" % len(iv))
    try:
        return AESGCM(key).decrypt(iv, ct, aad.encode())
    except InvalidTag:
        fail("box does not authenticate")


def seal_box(plaintext, key, aad):
    iv = os.urandom(12)
    return {"iv": base64.b64encode(iv).decode(), "ct": base64.b64encode(AESGCM(key).encrypt(iv, plaintext, aad.encode())).decode()}


def check(params):
    raw = open(params["vault"], "rb").read()
    record = json.loads(raw)
    if raw.decode() != canonical(record):
        fail("vault file is not compact sorted JSON with escaped slashes")
    if sorted(record) != ["data", "format", "kdf", "name", "updatedAt", "vaultId", "wrappedKey"]:
        fail("unexpected keys %r" % sorted(record))
    if record["format"] != "quenvar/1" or record["kdf"]["alg"] != "pbkdf2-sha256":
        fail("format or alg")
    if not re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", record["vaultId"]):
        fail("vaultId is not a lower-case random UUID: " + record["vaultId"])
    if not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", record["updatedAt"]):
        fail("updatedAt is not whole-second UTC ISO 8601")
    salt = base64.b64decode(record["kdf"]["salt"], validate=True)
    if len(salt) != 32:
        fail("salt is %d bytes" % len(salt))
    vault_id = record["vaultId"]
    key = kek(params["password"], params["secretKey"], salt, record["kdf"]["iterations"], vault_id)
    vault_key = open_box(record["wrappedKey"], key, vault_id)
    if len(vault_key) != 32:
        fail("vault key is %d bytes" % len(vault_key))
    plaintext = open_box(record["data"], vault_key, vault_id)
    payload = json.loads(plaintext)
    if plaintext.decode() != canonical(payload):
        fail("payload is not compact sorted JSON with escaped slashes")
    if payload != params["payload"]:
        fail("payload differs from the engine's")
    if record["name"] != params.get("name", record["name"]):
        fail("name differs")


def write(params):
    vault_id = str(uuid.uuid4())
    salt = os.urandom(32)
    iterations = params["iterations"]
    key = kek(params["password"], params["secretKey"], salt, iterations, vault_id)
    vault_key = os.urandom(32)
    record = {
        "format": "quenvar/1",
        "name": params["name"],
        "vaultId": vault_id,
        "kdf": {"alg": "pbkdf2-sha256", "iterations": iterations, "salt": base64.b64encode(salt).decode()},
        "wrappedKey": seal_box(vault_key, key, vault_id),
        "data": seal_box(canonical(params["payload"]).encode(), vault_key, vault_id),
        "updatedAt": "2026-03-05T14:07:00Z",
    }
    with open(params["vault"], "w", encoding="utf-8") as f:
        f.write(canonical(record))


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("check", "write"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    with open(sys.argv[2], encoding="utf-8") as f:
        params = json.load(f)
    (check if sys.argv[1] == "check" else write)(params)


if __name__ == "__main__":
    main()
