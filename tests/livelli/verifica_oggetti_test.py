#!/usr/bin/env python3
"""The file-call check on a small tree compiled for real: one row per way of
writing a call that opens, makes, renames or removes a file, or runs a
command line. Each row's unit is compiled into an object as the build does;
the check must name it, in the text, in the object, or in both, as the row
says. Harmless code beside (the door's own calls, an open on a descriptor,
the algorithm std::remove, a writer handed a device, a unit allowed a writer
for its reason) must pass.

    verifica_oggetti_test.py <scripts/verifica-livelli>"""
import concurrent.futures
import json
import os
import subprocess
import sys
import tempfile

# The headers of Qt and libxml2 where the system's pkg-config says.
INTESTAZIONI = subprocess.run(["pkg-config", "--cflags", "Qt6Widgets", "Qt6PrintSupport", "Qt6Network", "libxml-2.0"],
                              capture_output=True, text=True, check=True).stdout.split()
FLAG = ["-std=c++20", "-fPIC", "-O2", "-D_FORTIFY_SOURCE=2"] + INTESTAZIONI
TESTO = "chiamata diretta"
OGGETTO = "l'oggetto chiama"

# name | unit | code | what must be named: (kind, text in the line), kind
# "t" a line of the text check, "o" a line of the object check.
RIGHE = [
    ("std::fopen", "src/common/A1.cpp",
     '#include <cstdio>\nvoid f(const char* p) { std::fclose(std::fopen(p, "w")); }',
     [("t", "common/A1.cpp:2: chiamata diretta \"std::fopen(\""), ("o", "common/A1.cpp: l'oggetto chiama \"fopen\"")]),
    ("std::rename", "src/common/A2.cpp",
     '#include <cstdio>\nint f(const char* a, const char* b) { return std::rename(a, b); }',
     [("t", "common/A2.cpp:2: chiamata diretta \"std::rename(\""), ("o", "common/A2.cpp: l'oggetto chiama \"rename\"")]),
    ("std::remove", "src/common/A3.cpp",
     '#include <cstdio>\nint f(const char* a) { return std::remove(a); }',
     [("t", "common/A3.cpp:2: chiamata diretta \"std::remove(\""), ("o", "common/A3.cpp: l'oggetto chiama \"remove\"")]),
    ("fopen64", "src/common/A4.cpp",
     '#define _LARGEFILE64_SOURCE 1\n#include <stdio.h>\nvoid f(const char* p) { fclose(fopen64(p, "w")); }',
     [("t", "common/A4.cpp:3: chiamata diretta \"fopen64(\""), ("o", "common/A4.cpp: l'oggetto chiama \"fopen64\"")]),
    ("openat2", "src/common/A5.cpp",
     '#include <sys/syscall.h>\n#include <unistd.h>\n#include <linux/openat2.h>\n'
     'long f(const char* p) { open_how h{}; return syscall(SYS_openat2, -100, p, &h, sizeof h); }',
     [("t", "common/A5.cpp:4: chiamata diretta \"SYS_openat2\""), ("o", "common/A5.cpp: l'oggetto chiama \"syscall\"")]),
    ("mkostemp", "src/common/A6.cpp",
     '#include <stdlib.h>\n#include <fcntl.h>\nint f(char* p) { return mkostemp(p, O_CLOEXEC); }',
     [("t", "common/A6.cpp:3: chiamata diretta \"mkostemp(\""), ("o", "common/A6.cpp: l'oggetto chiama \"mkostemp\"")]),
    ("a write mode in a variable", "src/common/A7.cpp",
     '#include <QFile>\nbool f(QFile& file) {\n    const QIODevice::OpenMode modo = QIODevice::WriteOnly;\n'
     '    return file.open(modo);\n}',
     [("t", "common/A7.cpp:4: chiamata diretta \".open(modo\"")]),
    ("a write mode not first", "src/common/A8.cpp",
     '#include <QFile>\nbool f(QFile* file) { return file->open(QIODevice::Text | QIODevice::WriteOnly); }',
     [("t", "common/A8.cpp:2: chiamata diretta \"->open(QIODevice::Text | QIODevice::WriteOnly\"")]),
    ("a macro", "src/common/A9.cpp",
     '#include <unistd.h>\n#define TOGLI(p) ::unlink(p)\nint f(const char* p) { return TOGLI(p); }',
     [("t", "common/A9.cpp:2: chiamata diretta \"::unlink(\""), ("o", "common/A9.cpp: l'oggetto chiama \"unlink\"")]),
    ("a name the preprocessor pastes", "src/common/B1.cpp",
     '#include <cstdio>\n#define UNISCI(a, b) a##b\nint f(const char* a, const char* b) { return UNISCI(ren, ame)(a, b); }',
     [("o", "common/B1.cpp: l'oggetto chiama \"rename\"")]),
    ("a .c file", "src/components/util/C1.c",
     '#include <unistd.h>\nint f(const char* p) { return unlink(p); }',
     [("t", "components/util/C1.c:2: chiamata diretta \"unlink(\""), ("o", "components/util/C1.c: l'oggetto chiama \"unlink\"")]),
    ("tools/", "tools/strumento.cpp",
     '#include <QDir>\nbool f(const QString& c) { return QDir().mkpath(c); }',
     [("t", "tools/strumento.cpp:2: chiamata diretta \".mkpath(\""),
      ("o", "tools/strumento.cpp: l'oggetto chiama \"QDir::mkpath(QString const&) const\"")]),
    ("QPdfWriter given a name", "src/print/D1.cpp",
     '#include <QPdfWriter>\nvoid f(const QString& n) { QPdfWriter w(n); }',
     [("o", "print/D1.cpp: l'oggetto chiama \"QPdfWriter::QPdfWriter(QString const&)\"")]),
    ("QSettings", "src/print/D2.cpp",
     '#include <QSettings>\nvoid f(const QString& n) { QSettings s(n, QSettings::IniFormat); s.setValue("a", 1); }',
     [("t", "print/D2.cpp:2: chiamata diretta \"QSettings\""), ("o", "print/D2.cpp: l'oggetto chiama \"QSettings::QSettings(")]),
    ("QImage::save", "src/print/D3.cpp",
     '#include <QImage>\nbool f(const QImage& i, const QString& n) { return i.save(n, "PNG"); }',
     [("o", "print/D3.cpp: l'oggetto chiama \"QImage::save(QString const&")]),
    ("QPixmap::save", "src/print/D4.cpp",
     '#include <QPixmap>\nbool f(const QPixmap& i, const QString& n) { return i.save(n, "PNG"); }',
     [("o", "print/D4.cpp: l'oggetto chiama \"QPixmap::save(QString const&")]),
    ("QTextDocumentWriter given a name", "src/print/D5.cpp",
     '#include <QTextDocumentWriter>\nbool f(const QTextDocument* d, const QString& n) { return QTextDocumentWriter(n).write(d); }',
     [("o", "print/D5.cpp: l'oggetto chiama \"QTextDocumentWriter::QTextDocumentWriter(QString const&")]),
    ("libxml2's savers", "src/components/xml/E1.cpp",
     '#include <libxml/tree.h>\n#include <libxml/xmlwriter.h>\n'
     'int f(xmlDocPtr d, const char* n) {\n    xmlFreeTextWriter(xmlNewTextWriterFilename(n, 0));\n'
     '    return xmlSaveFile(n, d) + xmlSaveFormatFile(n, d, 1);\n}',
     [("t", "components/xml/E1.cpp:4: chiamata diretta \"xmlNewTextWriterFilename(\""),
      ("t", "components/xml/E1.cpp:5: chiamata diretta \"xmlSaveFile(\""),
      ("o", "components/xml/E1.cpp: l'oggetto chiama \"xmlSaveFile\""),
      ("o", "components/xml/E1.cpp: l'oggetto chiama \"xmlSaveFormatFile\""),
      ("o", "components/xml/E1.cpp: l'oggetto chiama \"xmlNewTextWriterFilename\"")]),
    ("the spreadsheet library given a name", "src/components/stampa/E2.cpp",
     '#include <xlsxwriter.h>\nvoid f(const char* n) { workbook_close(workbook_new(n)); }',
     [("t", "components/stampa/E2.cpp:2: chiamata diretta \"workbook_new(\""),
      ("o", "components/stampa/E2.cpp: l'oggetto chiama \"workbook_new\"")]),
    ("popen", "src/common/F1.cpp",
     '#include <cstdio>\nvoid f(const char* c) { pclose(popen(c, "r")); }',
     [("t", "common/F1.cpp:2: chiamata diretta \"popen(\""), ("o", "common/F1.cpp: l'oggetto chiama \"popen\"")]),
    ("system", "src/common/F2.cpp",
     '#include <cstdlib>\nint f(const char* c) { return std::system(c); }',
     [("t", "common/F2.cpp:2: chiamata diretta \"std::system(\""), ("o", "common/F2.cpp: l'oggetto chiama \"system\"")]),
    ("a menu unit", "menu/G1.cpp",
     '#include <fstream>\nvoid f(const char* p) { std::ofstream o(p); o << 1; }',
     [("t", "menu/G1.cpp:2: chiamata diretta \"std::ofstream\""), ("o", "menu/G1.cpp: l'oggetto chiama \"std::basic_filebuf<")]),
    # Ways past the door that open nothing by the calls above.
    ("sqlite3_open_v2 outside the database unit", "src/common/S1.cpp",
     '#include <sqlite3.h>\nint f(const char* n, sqlite3** d) { return sqlite3_open_v2(n, d, SQLITE_OPEN_READWRITE, 0); }',
     [("t", "common/S1.cpp:2: chiamata diretta \"sqlite3_open_v2(\""),
      ("o", "common/S1.cpp: l'oggetto chiama \"sqlite3_open_v2\"")]),
    ("sqlite3_open", "tools/S2.cpp",
     '#include <sqlite3.h>\nint f(const char* n, sqlite3** d) { return sqlite3_open(n, d); }',
     [("t", "tools/S2.cpp:2: chiamata diretta \"sqlite3_open(\""), ("o", "tools/S2.cpp: l'oggetto chiama \"sqlite3_open\"")]),
    ("sqlite3_open16", "menu/S3.cpp",
     '#include <sqlite3.h>\nint f(const void* n, sqlite3** d) { return sqlite3_open16(n, d); }',
     [("t", "menu/S3.cpp:2: chiamata diretta \"sqlite3_open16(\""), ("o", "menu/S3.cpp: l'oggetto chiama \"sqlite3_open16\"")]),
    ("QLocalServer::removeServer", "menu/R1.cpp",
     '#include <QLocalServer>\nbool f(const QString& n) { return QLocalServer::removeServer(n); }',
     [("t", "menu/R1.cpp:2: chiamata diretta \"removeServer(\""),
      ("o", "menu/R1.cpp: l'oggetto chiama \"QLocalServer::removeServer(QString const&)\"")]),
    ("chmod by name", "src/common/M1.cpp",
     '#include <sys/stat.h>\nint f(const char* p) { return ::chmod(p, 0600); }',
     [("t", "common/M1.cpp:2: chiamata diretta \"::chmod(\""), ("o", "common/M1.cpp: l'oggetto chiama \"chmod\"")]),
    ("fchmodat from the working folder", "src/common/M2.cpp",
     '#include <fcntl.h>\n#include <sys/stat.h>\nint f(const char* p) { return fchmodat(AT_FDCWD, p, 0600, 0); }',
     [("t", "common/M2.cpp:3: chiamata diretta \"fchmodat(AT_FDCWD,\""),
      ("o", "common/M2.cpp: l'oggetto chiama \"fchmodat\"")]),
    ("QFile::setPermissions on a name", "src/print/M3.cpp",
     '#include <QFile>\nbool f(const QString& n) { return QFile::setPermissions(n, QFileDevice::ReadOwner); }',
     [("t", "print/M3.cpp:2: chiamata diretta \"setPermissions(\""),
      ("o", "print/M3.cpp: l'oggetto chiama \"QFile::setPermissions(QString const&")]),
    ("std::filesystem::permissions", "src/print/M4.cpp",
     '#include <filesystem>\nvoid f(const char* n) { std::filesystem::permissions(n, std::filesystem::perms::owner_all); }',
     [("t", "print/M4.cpp:2: chiamata diretta \"filesystem::permissions(\""),
      ("o", "print/M4.cpp: l'oggetto chiama \"std::filesystem::permissions(")]),
    ("a call through a dlsym pointer", "src/common/L1.cpp",
     '#include <dlfcn.h>\nusing F = int (*)(const char*);\n'
     'int f(const char* p) { return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, "unlink"))(p); }',
     [("t", "common/L1.cpp:3: chiamata diretta \"dlsym(\""), ("o", "common/L1.cpp: l'oggetto chiama \"dlsym\"")]),
    ("VACUUM INTO", "src/common/V1.cpp",
     '#include <sqlite3.h>\nint f(sqlite3* d) { return sqlite3_exec(d, "VACUUM INTO \'/tmp/x.db\'", 0, 0, 0); }',
     [("t", "common/V1.cpp:2: chiamata diretta \"VACUUM INTO\""), ("o", "common/V1.cpp: l'oggetto contiene \"VACUUM INTO\"")]),
    ("VACUUM INTO of a schema, across two literals of a QStringLiteral", "src/common/V2.cpp",
     '#include <QString>\nQString f() {\n    return QStringLiteral("vacuum main "\n                          "into ?");\n}',
     [("t", "common/V2.cpp:3: chiamata diretta \"vacuum main \" \"into\""),
      ("o", "common/V2.cpp: l'oggetto contiene \"vacuum main into\"")]),
    ("QProcess starting rm", "src/common/P1.cpp",
     '#include <QProcess>\nint f(const QString& n) { return QProcess::execute(QStringLiteral("rm"), {n}); }',
     [("t", "common/P1.cpp:2: chiamata diretta \"rm\""), ("o", "common/P1.cpp: l'oggetto contiene \"rm\"")]),
    ("QProcess starting /bin/mv named in a variable", "menu/P2.cpp",
     '#include <QProcess>\nvoid f(QProcess& p, const QString& a, const QString& b) {\n    const char* programma = "/bin/mv";\n'
     '    p.start(QString::fromLatin1(programma), {a, b});\n}',
     [("t", "menu/P2.cpp:3: chiamata diretta \"/bin/mv\""), ("o", "menu/P2.cpp: l'oggetto contiene \"/bin/mv\"")]),
    ("QProcess starting a command line of sqlite3", "tools/P3.cpp",
     '#include <QProcess>\nvoid f(QProcess& p) { p.startCommand(QStringLiteral("sqlite3 x.db .dump")); }',
     [("t", "tools/P3.cpp:2: chiamata diretta \"sqlite3 x.db .dump\""),
      ("o", "tools/P3.cpp: l'oggetto contiene \"sqlite3 x.db .dump\"")]),
    ("QProcess starting a shell", "src/print/P4.cpp",
     '#include <QProcess>\nvoid f(QProcess& p, const QString& c) { p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), c}); }',
     [("t", "print/P4.cpp:2: chiamata diretta \"/bin/sh\""), ("o", "print/P4.cpp: l'oggetto contiene \"/bin/sh\"")]),
]

# Harmless beside: none of these may be named.
PULITI = [
    ("src/components/db/AccessoFile.cpp",
     '#include <cstdio>\n#include <unistd.h>\nint f(const char* p) { return ::unlink(p) + std::rename(p, p); }'),
    ("src/common/H1.cpp",
     '#include <QFile>\n#include <QImage>\n#include <QPdfWriter>\n#include <QRandomGenerator>\n#include <algorithm>\n'
     '#include <vector>\n'
     'bool f(QFile& file, int fd, std::vector<int>& v, const QImage& i) {\n'
     '    v.erase(std::remove(v.begin(), v.end(), 0), v.end());\n'
     '    QFile lettura(QStringLiteral("x"));\n'
     '    (void)QRandomGenerator::system()->bounded(3);\n'
     '    QPdfWriter w(&file);\n'
     '    return lettura.open(QIODevice::ReadOnly | QIODevice::Text) && i.save(&file, "PNG") &&\n'
     '           file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);\n}'),
    ("src/components/stampa/FoglioXlsx.cpp",
     '#include <xlsxwriter.h>\nvoid f(const char* n) { workbook_close(workbook_new(n)); }'),
    # The database unit opens databases; a mode changed on a descriptor; a
    # program that touches no file started; a tool's name, a removal of a
    # socket and VACUUM INTO only in a comment or in a unit that starts no
    # program.
    ("src/components/db/GestoreDb.cpp",
     '#include <sqlite3.h>\nint f(const char* n, sqlite3** d) { return sqlite3_open_v2(n, d, SQLITE_OPEN_READWRITE, 0); }'),
    ("src/common/H2.cpp",
     '#include <QProcess>\n#include <sys/stat.h>\n'
     '// chmod("x"), QLocalServer::removeServer(n), VACUUM INTO, "rm": words of a comment\n'
     'int f(int fd, const QString& file) {\n'
     '    QProcess::execute(QStringLiteral("lp"), {QStringLiteral("-d"), file});\n'
     '    QProcess::startDetached(QStringLiteral("xdg-email"), {file});\n'
     '    return ::fchmod(fd, 0600);\n}'),
    ("src/common/H3.cpp",
     '#include <QString>\nQString f() { return QStringLiteral("rm") + QStringLiteral("vacuum") + QStringLiteral("into"); }'),
]


def compila(radice, costruzione, unita):
    sorgente = os.path.join(radice, unita)
    oggetto = os.path.join("CMakeFiles", "prova.dir", unita + ".o")
    c = unita.endswith(".c")
    comando = (["gcc", "-O2", "-fPIC", "-D_FORTIFY_SOURCE=2"] if c else ["g++"] + FLAG) + \
        ["-o", oggetto, "-c", sorgente]
    os.makedirs(os.path.join(costruzione, os.path.dirname(oggetto)), exist_ok=True)
    esito = subprocess.run(comando, cwd=costruzione, capture_output=True, text=True)
    if esito.returncode != 0:
        raise SystemExit(f"FAIL: {unita} does not compile:\n{esito.stderr}")
    return {"directory": costruzione, "file": sorgente, "command": " ".join(comando)}


def main(verifica):
    radice = tempfile.mkdtemp()
    costruzione = os.path.join(radice, "build")
    unita = [(u, codice) for _, u, codice, _ in RIGHE] + PULITI
    for u, codice in unita:
        os.makedirs(os.path.dirname(os.path.join(radice, u)), exist_ok=True)
        with open(os.path.join(radice, u), "w") as f:
            f.write(codice + "\n")
    with concurrent.futures.ThreadPoolExecutor(4) as lavori:
        voci = list(lavori.map(lambda u: compila(radice, costruzione, u[0]), unita))
    with open(os.path.join(costruzione, "compile_commands.json"), "w") as f:
        json.dump(voci, f)
    esito = subprocess.run([verifica, radice, "--oggetti", costruzione], capture_output=True, text=True)
    righe = esito.stdout.splitlines()
    falliti = 0
    if esito.returncode == 0:
        print("FAIL: the check passed a tree of raw calls")
        falliti += 1
    for nome, u, _, attesi in RIGHE:
        for tipo, atteso in attesi:
            if not any(r.startswith(atteso) for r in righe):
                print(f"FAIL: {nome}: the {'text' if tipo == 't' else 'object'} check does not name: {atteso}")
                falliti += 1
    for u, _ in PULITI:
        nome = u[4:] if u.startswith("src/") else u
        for r in righe:
            if r.startswith(nome + ":"):
                print(f"FAIL: harmless code named: {r}")
                falliti += 1
    if falliti:
        print("\n".join(righe))
        print(f"verifica-livelli (oggetti): {falliti} falliti")
        return 1
    subprocess.run(["rm", "-rf", radice])
    print(f"verifica-livelli (oggetti): {len(RIGHE)} modi di scrivere, tutti trovati")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
