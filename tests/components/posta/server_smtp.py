"""A local SMTP server for the e-mail tests: listens on 127.0.0.1 on a free
port, which it prints on its first line, asks for a login (user and password
from the command line, no TLS), and keeps each message it accepts as
messaggioN.eml with its envelope in messaggioN.busta in the folder given.
The addresses given after the password it refuses, as sender or recipient,
with 550. With SMTP_CERTIFICATO and SMTP_CHIAVE in its environment (PEM
files) it offers STARTTLS under that certificate and takes a login only
over it. It stops when its standard input closes."""
import os
import socket
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

cartella, utente, parola = sys.argv[1], sys.argv[2].encode(), sys.argv[3].encode()
rifiutati = {a.lower() for a in sys.argv[4:]}


class Gestore:
    numero = 0

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.lower() in rifiutati:
            return "550 5.1.8 Sender address rejected"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower() in rifiutati:
            return "550 5.1.1 Recipient address rejected: user unknown"
        envelope.rcpt_tos.append(address)
        envelope.rcpt_options.extend(rcpt_options)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        Gestore.numero += 1
        base = os.path.join(cartella, "messaggio%d" % Gestore.numero)
        with open(base + ".tmp", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".busta", "w") as f:
            f.write(envelope.mail_from + "\n" + "\n".join(envelope.rcpt_tos) + "\n")
        os.replace(base + ".tmp", base + ".eml")
        return "250 OK"


def autentica(server, session, envelope, meccanismo, dati):
    # Every login that reached the server, as it came.
    if isinstance(dati, LoginPassword):
        with open(os.path.join(cartella, "autenticazioni"), "ab") as f:
            f.write(dati.login + b" " + dati.password + b"\n")
    ok = isinstance(dati, LoginPassword) and dati.login == utente and dati.password == parola
    return AuthResult(success=ok, handled=False)


s = socket.socket()
s.bind(("127.0.0.1", 0))
porta = s.getsockname()[1]
s.close()
tls = {}
if os.environ.get("SMTP_CERTIFICATO"):
    contesto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    contesto.load_cert_chain(os.environ["SMTP_CERTIFICATO"], os.environ["SMTP_CHIAVE"])
    tls = {"tls_context": contesto, "require_starttls": True}
c = Controller(Gestore(), hostname="127.0.0.1", port=porta, authenticator=autentica,
               auth_required=True, auth_require_tls=bool(tls), **tls)
c.start()
print(porta, flush=True)
sys.stdin.read()
c.stop()
