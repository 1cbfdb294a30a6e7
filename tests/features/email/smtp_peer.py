#!/usr/bin/python3
"""A loopback SMTP server for the mail-merge tests.

Modes: plain (no TLS, no login), starttls (STARTTLS and login required),
implicit (TLS from the first byte, login required). Makes a throw-away CA
and a server certificate for 127.0.0.1, picks a free port, prints one JSON
line with the port and the CA files, then writes one JSON file per received
message into the output folder. Stops when stdin closes or after a while.
"""
import argparse
import datetime
import hashlib
import json
import os
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
import email
import email.policy
import ipaddress


def make_ca(name):
    key = ec.generate_private_key(ec.SECP256R1())
    subject = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, name)])
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder().subject_name(subject).issuer_name(subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.BasicConstraints(ca=True, path_length=None), critical=True)
            .add_extension(x509.KeyUsage(digital_signature=True, content_commitment=False, key_encipherment=False,
                                         data_encipherment=False, key_agreement=False, key_cert_sign=True,
                                         crl_sign=True, encipher_only=False, decipher_only=False), critical=True)
            .add_extension(x509.SubjectKeyIdentifier.from_public_key(key.public_key()), critical=False)
            .sign(key, hashes.SHA256()))
    return key, cert


def make_server_cert(ca_key, ca_cert):
    key = ec.generate_private_key(ec.SECP256R1())
    now = datetime.datetime.utcnow()
    cert = (x509.CertificateBuilder()
            .subject_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "127.0.0.1")]))
            .issuer_name(ca_cert.subject).public_key(key.public_key())
            .serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1))
            .not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(x509.SubjectAlternativeName([x509.IPAddress(ipaddress.ip_address("127.0.0.1")),
                                                        x509.DNSName("localhost")]), critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .add_extension(x509.ExtendedKeyUsage([x509.oid.ExtendedKeyUsageOID.SERVER_AUTH]), critical=False)
            .add_extension(x509.AuthorityKeyIdentifier.from_issuer_public_key(ca_key.public_key()), critical=False)
            .sign(ca_key, hashes.SHA256()))
    return key, cert


def write_pem(path, data):
    with open(path, "wb") as f:
        f.write(data)


def analyse(envelope, raw):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    body = msg.get_body(preferencelist=("html", "plain"))
    attachments = []
    for part in msg.iter_attachments():
        payload = part.get_payload(decode=True) or b""
        attachments.append({"name": part.get_filename(), "type": part.get_content_type(),
                            "sha256": hashlib.sha256(payload).hexdigest()})
    lines = raw.split(b"\r\n")
    from_header = msg["From"]
    return {
        "mail_from": envelope.mail_from,
        "rcpt_tos": list(envelope.rcpt_tos),
        "header_names": [k.lower() for k in msg.keys()],
        "subject": str(msg["Subject"]) if msg["Subject"] is not None else None,
        "from_name": from_header.addresses[0].display_name if from_header is not None else None,
        "from_addr": from_header.addresses[0].addr_spec if from_header is not None else None,
        "to": [a.addr_spec for a in msg["To"].addresses] if msg["To"] is not None else [],
        "cc": [a.addr_spec for a in msg["Cc"].addresses] if msg["Cc"] is not None else [],
        "has_date": msg["Date"] is not None and msg["Date"].datetime is not None,
        "message_id": str(msg["Message-ID"]) if msg["Message-ID"] is not None else None,
        "crlf_only": b"\n" not in raw.replace(b"\r\n", b"") and b"\r" not in raw.replace(b"\r\n", b""),
        "max_line": max(len(l) for l in lines),
        "body_type": body.get_content_type() if body is not None else None,
        "body": body.get_content() if body is not None else None,
        "attachments": attachments,
    }


class Handler:
    def __init__(self, out_dir):
        self.out_dir = out_dir
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        raw = envelope.original_content
        with self.lock:
            self.count += 1
            n = self.count
        info = analyse(envelope, raw)
        with open(os.path.join(self.out_dir, "msg_%04d.eml" % n), "wb") as f:
            f.write(raw)
        tmp = os.path.join(self.out_dir, "msg_%04d.json.tmp" % n)
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(info, f, ensure_ascii=False)
        os.replace(tmp, os.path.join(self.out_dir, "msg_%04d.json" % n))
        return "250 Message accepted for delivery"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["plain", "starttls", "implicit"], required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--user", default="sender@example.com")
    parser.add_argument("--password", default="s3cret pass")
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()

    ca_key, ca_cert = make_ca("Vorda Test CA")
    other_key, other_cert = make_ca("Unknown CA")
    key, cert = make_server_cert(ca_key, ca_cert)
    ca_path = os.path.join(args.dir, "ca.pem")
    other_path = os.path.join(args.dir, "other_ca.pem")
    cert_path = os.path.join(args.dir, "server.pem")
    key_path = os.path.join(args.dir, "server.key")
    write_pem(ca_path, ca_cert.public_bytes(serialization.Encoding.PEM))
    write_pem(other_path, other_cert.public_bytes(serialization.Encoding.PEM))
    write_pem(cert_path, cert.public_bytes(serialization.Encoding.PEM))
    write_pem(key_path, key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                          serialization.NoEncryption()))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert_path, key_path)

    auth_log = os.path.join(args.dir, "auth.log")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        with open(auth_log, "a", encoding="utf-8") as f:
            f.write("%s %s %s\n" % (mechanism, "ok" if ok else "refused",
                                    "tls" if session.ssl is not None else "plain"))
        return AuthResult(success=ok, handled=False)

    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]

    handler = Handler(args.dir)
    kwargs = {}
    if args.mode == "starttls":
        kwargs = dict(tls_context=context, require_starttls=True, authenticator=authenticator,
                      auth_required=True, auth_require_tls=True)
    elif args.mode == "implicit":
        kwargs = dict(ssl_context=context, authenticator=authenticator, auth_required=True, auth_require_tls=False)
    controller = Controller(handler, hostname="127.0.0.1", port=port, **kwargs)
    if args.mode == "implicit":
        # The controller's own readiness probe would not trust our CA.
        controller.ssl_context = context
    controller.start()
    print(json.dumps({"port": port, "ca": ca_path, "other_ca": other_path}), flush=True)

    done = threading.Event()

    def watch_stdin():
        sys.stdin.read()
        done.set()

    threading.Thread(target=watch_stdin, daemon=True).start()
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
