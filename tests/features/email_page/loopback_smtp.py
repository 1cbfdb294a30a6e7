"""A loopback SMTP server for the Email page tests.

Usage: loopback_smtp.py WORKDIR [DELAY_SECONDS [implicit]]
Makes a throw-away CA and a server certificate for 127.0.0.1 in WORKDIR,
listens on a free port of 127.0.0.1 with STARTTLS (or, with "implicit", TLS
from the first byte) and login required (user "tester", password "rahasia"), prints "PORT CAFILE" on one line, appends every
received message to WORKDIR/received.jsonl and stops when stdin closes or
after five minutes.
"""
import asyncio
import json
import os
import socket
import ssl
import subprocess
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

workdir = sys.argv[1]
delay = float(sys.argv[2]) if len(sys.argv) > 2 else 0.0
implicit = len(sys.argv) > 3 and sys.argv[3] == "implicit"


def run(*args):
    subprocess.run(args, cwd=workdir, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


with open(os.path.join(workdir, "san.ext"), "w") as ext:
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n")
run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
    "-days", "2", "-subj", "/CN=Vorda Test CA")
run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr",
    "-subj", "/CN=127.0.0.1")
run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
    "-out", "server.pem", "-days", "2", "-extfile", "san.ext")

received = os.path.join(workdir, "received.jsonl")


class Handler:
    async def handle_DATA(self, server, session, envelope):
        if delay:
            await asyncio.sleep(delay)
        with open(received, "a", encoding="utf-8") as out:
            out.write(json.dumps({"from": envelope.mail_from, "rcpt": envelope.rcpt_tos,
                                  "data": envelope.content.decode("utf-8", "replace")}) + "\n")
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    ok = isinstance(auth_data, LoginPassword) and auth_data.login == b"tester" and auth_data.password == b"rahasia"
    return AuthResult(success=ok, handled=False)


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
if implicit:
    server_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    server_context.load_cert_chain(os.path.join(workdir, "server.pem"), os.path.join(workdir, "server.key"))
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, ssl_context=server_context,
                            authenticator=authenticate, auth_required=True, auth_require_tls=False)
    controller.ssl_context = server_context
else:
    controller = Controller(Handler(), hostname="127.0.0.1", port=port, tls_context=context, require_starttls=True,
                            authenticator=authenticate, auth_required=True, auth_require_tls=True)
controller.start()
print(port, os.path.join(workdir, "ca.pem"), flush=True)
done = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
done.wait(300)
controller.stop()
