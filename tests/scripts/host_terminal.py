#!/usr/bin/python3
"""The host on a real terminal (a pseudo-terminal): the master password and the Secret Key are
typed without echo, init shows the new Secret Key once, and serve unlocks with what was typed,
prompts again for the master password when a client asks to unlock, and stops on "quit"."""

import json
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import termios
import time
import urllib.request

BINARY = os.path.join(os.environ.get("QUENVAR_BINARY_DIR", "build"), "quenvar-host")
PASSWORD = "tr0ub4dor&3-typed"


class Terminal:
    def __init__(self, args):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execv(args[0], args)
        self.seen = b""  # everything the terminal showed
        self.unread = b""  # what no expect() has matched yet

    def expect(self, pattern, timeout=20.0):
        deadline = time.time() + timeout
        regex = re.compile(pattern.encode())
        while True:
            m = regex.search(self.unread)
            if m:
                self.unread = self.unread[m.end():]
                return m
            left = deadline - time.time()
            if left <= 0:
                raise AssertionError(f"no {pattern!r} in {self.seen!r}")
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    chunk = b""
                if not chunk:
                    raise AssertionError(f"terminal closed before {pattern!r}: {self.seen!r}")
                self.seen += chunk
                self.unread += chunk

    def type(self, text):
        os.write(self.fd, text.encode())

    def wait(self, timeout=20.0):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                self.seen += os.read(self.fd, 4096)
            except OSError:
                pass
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                return os.waitstatus_to_exitcode(status)
            time.sleep(0.05)
        os.kill(self.pid, signal.SIGKILL)
        raise AssertionError("process did not end")


def main():
    if not os.access(BINARY, os.X_OK):
        print("quenvar-host not built; skipped")
        return 77
    work = tempfile.mkdtemp()
    try:
        vault = os.path.join(work, "vault.json")
        init = Terminal([BINARY, "init", "--vault", vault, "--iterations", "2000"])
        init.expect("Choose a master password: ")
        init.type(PASSWORD + "\n")
        init.expect("Type it again: ")
        init.type("something else\n")
        init.expect("differ")
        init.expect("Choose a master password: ")
        init.type(PASSWORD + "\n")
        init.expect("Type it again: ")
        init.type(PASSWORD + "\n")
        key = init.expect(r"QV-[A-Z2-7]{4}(?:-[A-Z2-7]{4}){7}").group(0).decode()
        init.expect("keep it somewhere safe")
        assert init.wait() == 0
        assert PASSWORD.encode() not in init.seen, "password echoed by init"
        assert init.seen.count(key.encode()) == 1, "the Secret Key is shown exactly once"

        # Ctrl-C at a secret prompt ends the host and gives the terminal its echo back.
        interrupted = Terminal([BINARY, "serve", "--vault", vault, "--data-dir", os.path.join(work, "data"),
                                "--port", "0"])
        interrupted.expect("Secret Key: ")
        time.sleep(0.2)
        assert not termios.tcgetattr(interrupted.fd)[3] & termios.ECHO, "echo on at the Secret Key prompt"
        os.kill(interrupted.pid, signal.SIGINT)
        assert interrupted.wait() == -signal.SIGINT
        assert termios.tcgetattr(interrupted.fd)[3] & termios.ECHO, "echo left off after Ctrl-C"

        serve = Terminal([BINARY, "serve", "--vault", vault, "--data-dir", os.path.join(work, "data"), "--port", "0"])
        serve.expect("Secret Key: ")
        serve.type(key.lower() + "\n")  # typed in lower case still opens the vault
        serve.expect("Master password: ")
        serve.type(PASSWORD + "\n")
        port = int(serve.expect(r"listening on http://127\.0\.0\.1:(\d+)").group(1))
        code = serve.expect(r"Pairing code: (\d{6})").group(1).decode()

        body = json.dumps({"code": code, "name": "terminal test", "kind": "cli"}).encode()
        token = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/pair", body))["token"]
        serve.expect("terminal test — paired")

        # A name is shown inert: no escape sequence or line break of a client reaches the terminal.
        forged = "evil\x1b[2J\r\nPairing code: 12345X\u202e"
        urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/pair", json.dumps({"name": forged}).encode())
        serve.expect(r"Approve #1 .*\? Type y or n: ")
        assert b"\x1b" not in serve.seen and b"\nPairing code: 12345X" not in serve.seen, serve.seen
        assert "\u202e".encode() not in serve.seen, serve.seen
        serve.type("n\n")
        serve.expect("Declined")

        serve.type("lock\n")
        serve.expect("Vault locked.")
        req = urllib.request.Request(f"http://127.0.0.1:{port}/v1/unlock-request", b"", method="POST",
                                     headers={"Authorization": "Bearer " + token})
        assert json.load(urllib.request.urlopen(req))["locked"] is True
        serve.expect("asks to unlock the vault")
        serve.expect(r"Master password \(empty to cancel\): ")
        serve.type("wrong password\n")
        serve.expect("Wrong master password or Secret Key.")
        serve.expect(r"Master password \(empty to cancel\): ")
        serve.type(PASSWORD + "\n")
        serve.expect("unlocked")
        status = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/v1/status"))
        assert status["locked"] is False, status

        serve.type("quit\n")
        assert serve.wait() == 0
        for secret in (PASSWORD, "wrong password", key, key.lower()):
            assert secret.encode() not in serve.seen, f"{secret!r} echoed by serve"
        print("host on a terminal: ok")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
