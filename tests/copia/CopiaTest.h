// The backup window's fixture: a data directory with 30 prescription lines
// and 200 history lines, the settings of pharmacy 123 with the backup folder
// "bk/sub" of the data directory, the window opened from the main menu with
// every message recorded, and archives made by another program (Python's
// zipfile). Header only: the windows' libraries are not linked here.
#pragma once

#include "common/Copia.h"

#include "app/Fondo.h"
#include "app/Menu.h"
#include "common/Clave.h"
#include "common/Config.h"
#include "common/Dialogo.h"
#include "common/Funciones.h"
#include "common/Mensaje.h"
#include "components/MyBackup.h"
#include "data/Estructuras.h"
#include "engine/FaultInjection.h"
#include "platform/Application.h"
#include "platform/FileNames.h"
#include "platform/IniFile.h"
#include "platform/Text1252.h"

#include "tests/data/DatosFixture.h"
#include "tests/support/Guion.h"
#include "tests/support/Puesto.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << '[' << l.join(QStringLiteral(" | ")).toStdString() << ']';
}

namespace copiatest {

using nrvtest::pare;
using nrvtest::pregunta;
using nrvtest::Visto;

inline const QStringList kTablas{QStringLiteral("recetas.DB"), QStringLiteral("recetash.db")};

inline Visto aviso(const char* texto, const char* titulo, TTDialogos flags)
{
    return {QString::fromUtf8(texto), QString::fromUtf8(titulo), flags.Bits()};
}

// Runs a Python script with the arguments; its output, or "" and a failure.
inline QByteArray python(const char* script, const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), QString::fromUtf8(script)} + args);
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        ADD_FAILURE() << "python3: " << p.readAllStandardError().toStdString();
        return {};
    }
    return p.readAllStandardOutput();
}

// An entry of an archive made by another program: its bytes, stored as
// given, as a symbolic link when enlace, with its unpacked size declared
// as declarado when that is not -1.
struct Entrada {
    QString nombre;
    QByteArray bytes;
    bool enlace = false;
    qint64 declarado = -1;
};

inline void archivoAjeno(const QString& path, const QList<Entrada>& entradas)
{
    QStringList args{path};
    QTemporaryDir tmp;
    for (int i = 0; i < entradas.size(); ++i) {
        const QString f = tmp.filePath(QString::number(i));
        QFile out(f);
        out.open(QIODevice::WriteOnly);
        out.write(entradas[i].bytes);
        out.close();
        args << entradas[i].nombre << f
             << (entradas[i].enlace ? QStringLiteral("enlace") : QString::number(entradas[i].declarado));
    }
    python("import sys, zipfile, struct\n"
           "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
           "a = sys.argv[2:]\n"
           "declara = {}\n"
           "for n, f, k in zip(a[0::3], a[1::3], a[2::3]):\n"
           "    if k == 'enlace':\n"
           "        i = zipfile.ZipInfo(n)\n"
           "        i.create_system = 3\n"
           "        i.external_attr = 0o120777 << 16\n"
           "        z.writestr(i, open(f, 'rb').read())\n"
           "    else:\n"
           "        z.writestr(n, open(f, 'rb').read())\n"
           "        if k != '-1': declara[n] = int(k)\n"
           "z.close()\n"
           "if declara:\n"
           "    b = bytearray(open(sys.argv[1], 'rb').read())\n"
           "    r = zipfile.ZipFile(sys.argv[1])\n"
           "    for i in r.infolist():\n"
           "        if i.filename in declara: struct.pack_into('<I', b, i.header_offset + 22, declara[i.filename])\n"
           "    p = r.start_dir\n"
           "    while b[p:p + 4] == b'PK\\x01\\x02':\n"
           "        nl, el, cl = struct.unpack_from('<HHH', b, p + 28)\n"
           "        n = bytes(b[p + 46:p + 46 + nl]).decode()\n"
           "        if n in declara: struct.pack_into('<I', b, p + 24, declara[n])\n"
           "        p += 46 + nl + el + cl\n"
           "    open(sys.argv[1], 'wb').write(b)\n",
           args);
}

// The window with the free space of the data folder set by the test.
class TFCopiaPrueba : public TFCopia {
public:
    using TFCopia::TFCopia;
    qint64 libre = -1; // -1: the file system's

protected:
    qint64 EspacioLibre() const override { return libre < 0 ? TFCopia::EspacioLibre() : libre; }
};

class CopiaTest : public datostest::DatosTest, public nrvtest::Guion {
protected:
    void SetUp() override
    {
        DatosTest::SetUp();
        new nrv::TApplication();
        // The menu opens this one, made before it is asked for.
        ventana = new TFCopiaPrueba(nrv::Application);
        ventana->AfterConstruction();
        FCopia = ventana;
        Config->Nombre = QStringLiteral("Farmacia Sol");
        Config->NumeroFarmacia = 123;
        Config->Mes = 202405;
        Config->Disco = env.path(QStringLiteral("bk/sub"));
        Config->UsuariosSellados = true; // the users file below is sealed
        Config->Escribe();
        usuarios();
        nrv::ModalScript::SetResponder([this](const nrv::ModalRequest& r) { return responde(r); });
        for (int i = 1; i <= 30; ++i)
            linea(10, 1 + i / 25, 1 + i % 25, 1000000 + i);
        historico(200);
    }
    void TearDown() override
    {
        if (inmutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), medio()});
        eng::faults::failIoAfter(0);
        quitaLimite();
        delete nrv::Application;
        nrv::Application = nullptr;
        DatosTest::TearDown();
    }

    void usuarios() const
    {
        QStringList lineas{QStringLiteral("[Zonas]"),
                           QStringLiteral("Copia de Seguridad=0"),
                           QStringLiteral("[Usuarios]"),
                           QStringLiteral("[Hash]"),
                           QStringLiteral("Zonas=") + Sha(QStringLiteral("Copia de Seguridad0")),
                           QStringLiteral("Usuarios=") + Sha(QStringLiteral("Copia de Seguridad0"))};
        env.writeFile(QStringLiteral("nrvusu.ini"), nrv::toCp1252(lineas.join(QStringLiteral("\r\n"))));
    }
    // History lines desde .. desde + n - 1; names of random letters when
    // variados (so the archive does not shrink to nothing).
    void historico(int n, int desde = 0, bool variados = false)
    {
        d->RecetasH.open();
        eng::Transaction tx(d->BaseDeDatos);
        quint32 x = 12345;
        for (int i = desde; i < desde + n; ++i) {
            QString nombre = QStringLiteral("ART %1").arg(i);
            for (int k = 0; variados && k < 30; ++k) {
                x = x * 1103515245u + 12345u;
                nombre += QChar(u'A' + int((x >> 16) % 26));
            }
            d->RecetasH.append();
            pon(d->RecetasH, {{"Mes", 202401 + i % 3},
                              {"TipoReceta", 10},
                              {"Paquete", 1 + i / 25},
                              {"Orden", 1 + i % 25},
                              {"SOrden", 1},
                              {"Codigo", 2000000 + i},
                              {"Nombre", nombre},
                              {"Entrega", 1}});
            d->RecetasH.post();
        }
        tx.commit();
        d->RecetasH.close();
    }

    nrv::ModalAnswer responde(const nrv::ModalRequest& r)
    {
        if (r.kind == nrv::ModalKind::Form && r.text == QLatin1String("FCopia")) {
            ventanas << r.caption;
            FCopia->show();
            if (accion)
                accion();
            const bool abierta = FCopia->isVisible();
            FCopia->hide();
            return {abierta ? nrv::mrNone : nrv::mrCancel, {}};
        }
        if (r.kind == nrv::ModalKind::Form)
            return {nrv::mrOk, {}};
        if (r.kind == nrv::ModalKind::InputBox) {
            discos << r.text;
            return {nrv::mrCancel, {}};
        }
        if (alPreguntar && r.kind != nrv::ModalKind::ErrorBox)
            alPreguntar(r);
        // The backup medium's own boxes: Yes unless an answer is queued.
        if (r.kind == nrv::ModalKind::MessageBox && respuestas.empty()) {
            vistos.push_back({r.text, r.caption, 0});
            return {nrv::mrYes, {}};
        }
        return {Guion::responde(r, nrv::mrYes), {}};
    }

    // Opens the window from the main menu and runs pasos in it.
    void desdeElMenu(std::function<void()> pasos)
    {
        accion = std::move(pasos);
        // The background form, whose table the menu makes its windows from.
        if (!Fondo)
            Fondo = new TFondo(nrv::Application);
        if (!FMenu)
            nrv::Application->CreateForm(FMenu);
        FMenu->Show();
        QAction* item = FMenu->Item(QStringLiteral("MSeguridad"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_EQ(ventanas.size(), 1) << "the window shows modally";
        ASSERT_TRUE(FCopia);
        ventanas.clear();
    }
    void copiar()
    {
        desdeElMenu([] { FCopia->BCopiar->click(); });
    }
    void restaurar()
    {
        desdeElMenu([] { FCopia->BRestaura->click(); });
    }

public:
    // What the cases of the parameterised tests reach.
    using datostest::DatosTest::env;
    QString medio() const { return env.path(QStringLiteral("bk/sub")); }
    QByteArray lee(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The data files a backup takes, with their bytes.
    QMap<QString, QByteArray> datos() const
    {
        QMap<QString, QByteArray> m;
        for (const QString& n : kTablas + QStringList{QStringLiteral("nrv.ini")})
            m[n] = env.readFile(n);
        return m;
    }
    // Names in the data folder a backup or a restore must not leave.
    QStringList restos() const
    {
        return QDir(env.dataDir())
            .entryList({QStringLiteral(".copia-*"), QStringLiteral(".restaura-*"), QStringLiteral("datos.zip*"),
                        QStringLiteral(".datos.zip*")},
                       QDir::AllEntries | QDir::Hidden);
    }
    QStringList textosVistos() const
    {
        QStringList t;
        for (const Visto& v : vistos)
            t << v.texto;
        return t;
    }
    QByteArray miembro(const QString& zip, const QString& nombre) const
    {
        QProcess p;
        p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), zip, nombre});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }
    void limita(qint64 bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &limite_);
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit l = limite_;
        l.rlim_cur = rlim_t(bytes);
        ::setrlimit(RLIMIT_FSIZE, &l);
        limitado_ = true;
    }
    void quitaLimite()
    {
        if (limitado_) {
            ::setrlimit(RLIMIT_FSIZE, &limite_);
            std::signal(SIGXFSZ, SIG_DFL);
            limitado_ = false;
        }
    }

    TFCopiaPrueba* ventana = nullptr;
    std::function<void()> accion;
    std::function<void(const nrv::ModalRequest&)> alPreguntar;
    bool inmutable = false;
    QStringList ventanas;
    QStringList discos;

private:
    struct rlimit limite_ {};
    bool limitado_ = false;
};

} // namespace copiatest
