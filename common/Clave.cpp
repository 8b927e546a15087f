#include "common/Clave.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Text1252.h"

#include <QDate>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

QPointer<TFClave> FClave;

namespace {

const QString kZonas = QStringLiteral("Zonas");
const QString kUsuarios = QStringLiteral("Usuarios");
const QString kHash = QStringLiteral("Hash");
const QString kActualiza = QStringLiteral("Actualiza");

bool mismoNombre(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Password edits show "#" for each character.
class EstiloClave : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '#';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QLineEdit* editClave(QWidget* parent, const QString& name, QStyle* estilo)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    e->setStyle(estilo);
    return e;
}

void errDlg(const QString& text)
{
    nrv::MessageDlg(text, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

// "key=value" split at the first "=".
void parteLinea(const QString& line, QString& key, QString& value)
{
    const int eq = line.indexOf(QLatin1Char('='));
    key = eq < 0 ? line : line.left(eq);
    value = eq < 0 ? QString() : line.mid(eq + 1);
}

std::vector<std::unique_ptr<TAcceso>> leeZonas(const nrv::TIniFile& ini)
{
    std::vector<std::unique_ptr<TAcceso>> zonas;
    for (const QString& line : ini.ReadSectionValues(kZonas)) {
        auto z = std::make_unique<TAcceso>();
        QString value;
        parteLinea(line, z->Nombre, value);
        int nivel = 0;
        z->Nivel = nrv::TryStrToInt(value, nivel) ? nivel : 0;
        zonas.push_back(std::move(z));
    }
    return zonas;
}

// The new password of a user: two entries that must be equal.
class TFClaveNueva : public nrv::TForm {
public:
    explicit TFClaveNueva(nrv::TComponent* owner)
        : TForm(owner)
    {
        SetName(QStringLiteral("FClaveNueva"));
        SetCaption(QStringLiteral("Nueva Clave"));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                       | Qt::WindowCloseButtonHint);
        auto* estilo = new EstiloClave;
        estilo->setParent(this);
        auto* grid = new QGridLayout;
        EClave = editClave(this, QStringLiteral("EClave"), estilo);
        EClave1 = editClave(this, QStringLiteral("EClave1"), estilo);
        auto* lc = new QLabel(QStringLiteral("Clave"), this);
        lc->setObjectName(QStringLiteral("LClave"));
        auto* lc1 = new QLabel(QStringLiteral("Confirma clave"), this);
        lc1->setObjectName(QStringLiteral("LClave1"));
        grid->addWidget(lc, 0, 0);
        grid->addWidget(EClave, 0, 1);
        grid->addWidget(lc1, 1, 0);
        grid->addWidget(EClave1, 1, 1);
        auto* acepta = new QPushButton(QStringLiteral("&Acepta"), this);
        acepta->setObjectName(QStringLiteral("BAcepta"));
        acepta->setDefault(true);
        auto* cancela = new QPushButton(QStringLiteral("&Cancela"), this);
        cancela->setObjectName(QStringLiteral("BCancela"));
        connect(acepta, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
        connect(cancela, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
        auto* botones = new QHBoxLayout;
        botones->addStretch();
        botones->addWidget(acepta);
        botones->addWidget(cancela);
        auto* root = new QVBoxLayout(this);
        root->addLayout(grid);
        root->addLayout(botones);
    }

    // OK with both entries equal: U.Clave takes their digest.
    bool Pide(TUsuario& U)
    {
        EClave->clear();
        EClave1->clear();
        EClave->setFocus();
        for (;;) {
            if (ShowModal() != nrv::mrOk)
                return false;
            if (EClave->text() == EClave1->text())
                break;
            nrv::ShowMessage(QStringLiteral("Las dos claves deben ser iguales"));
        }
        U.AsignaClave(EClave->text());
        EClave->clear();
        EClave1->clear();
        return true;
    }

    QLineEdit* EClave = nullptr;
    QLineEdit* EClave1 = nullptr;
};

} // namespace

void TUsuario::AsignaClave(const QString& Texto)
{
    Clave = Sha(Texto);
}

bool TUsuario::CompruebaClave(const QString& Texto) const
{
    return Sha(Texto) == Clave;
}

TFClave::TFClave(nrv::TComponent* owner)
    : TForm(owner)
{
    SetName(QStringLiteral("FClave"));
    SetCaption(QStringLiteral("Usuario Norvela"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint
                   | Qt::WindowTitleHint);

    auto* estilo = new EstiloClave;
    estilo->setParent(this);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    auto* lu = new QLabel(QStringLiteral("Usuario"), this);
    auto* lc = new QLabel(QStringLiteral("Clave"), this);
    EUsuario = new QLineEdit(this);
    EUsuario->setObjectName(QStringLiteral("EUsuario"));
    EClave = editClave(this, QStringLiteral("EClave"), estilo);
    lu->setBuddy(EUsuario);
    lc->setBuddy(EClave);
    grid->addWidget(lu, 0, 0);
    grid->addWidget(EUsuario, 0, 1);
    grid->addWidget(lc, 1, 0);
    grid->addWidget(EClave, 1, 1);

    btAceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    btAceptar->setObjectName(QStringLiteral("btAceptar"));
    btCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    btCancelar->setObjectName(QStringLiteral("btCancelar"));
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btAceptar);
    botones->addWidget(btCancelar);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 12);
    root->setSpacing(12);
    root->addLayout(grid);
    root->addLayout(botones);
    root->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);

    connect(btAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(btCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    connect(EUsuario, &QLineEdit::returnPressed, this, [this] { EClave->setFocus(); });
    connect(EClave, &QLineEdit::returnPressed, this, [this] { SetModalResult(nrv::mrOk); });
}

TFClave::~TFClave()
{
    if (HayCambios)
        EscribeZonasUsuarios();
}

void TFClave::FormCreate()
{
    HayCambios = false;
    Abierta = false;
    LeeZonasUsuarios();
    if (Config && Config->RegistraUsuarios)
        IniciaRegistro();
}

void TFClave::FormShow()
{
    EClave->clear();
}

QString TFClave::FicheroUsuarios()
{
    return nrv::resolvePath(DirDatos + QStringLiteral("nrvusu.ini"));
}

QString TFClave::FicheroRegistro()
{
    return nrv::resolvePath(DirDatos + QStringLiteral("usu.log"));
}

QString TFClave::Sello(const std::vector<std::unique_ptr<TAcceso>>& zonas)
{
    QString texto;
    for (const auto& z : zonas)
        texto += z->Nombre + QString::number(z->Nivel);
    return Sha(texto);
}

void TFClave::LeeZonasUsuarios()
{
    Zonas.clear();
    Usuarios.clear();
    std::unique_ptr<nrv::TIniFile> ini;
    try {
        ini = std::make_unique<nrv::TIniFile>(FicheroUsuarios());
        Zonas = leeZonas(*ini);
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error leyendo Zonas Seguras: ") + QString::fromUtf8(e.what()));
    }

    // An unreadable file has no seal to match: it ends like a changed one.
    const QString guardado = ini ? ini->ReadString(kHash, kZonas, QString()) : QString();
    const QString sello = Sello(Zonas);
    if (guardado != sello) {
        if (ini && ini->ReadString(kHash, kActualiza, QString()) == QStringLiteral("Sí")) {
            ini->WriteString(kHash, kZonas, sello);
            ini->DeleteKey(kHash, kActualiza);
            try {
                ini->UpdateFile();
            } catch (const std::exception& e) {
                errDlg(QStringLiteral("Error guardando Zonas Seguras: ") + QString::fromUtf8(e.what()));
            }
        } else {
            Zonas.clear();
            errDlg(QStringLiteral("Error: Las zonas se han modificado"));
            if (nrv::Application)
                nrv::Application->Terminate();
            return;
        }
    }

    try {
        for (const QString& line : ini->ReadSectionValues(kUsuarios)) {
            auto u = std::make_unique<TUsuario>();
            QString value;
            parteLinea(line, u->Usuario, value);
            const QStringList items = nrv::SplitCommaText(value);
            if (items.size() < 2)
                throw nrv::Exception(QStringLiteral("El usuario %1 no tiene clave").arg(u->Usuario));
            int nivel = 9;
            u->Nivel = nrv::TryStrToInt(items.at(0), nivel) ? nivel : 9;
            u->Clave = items.at(1);
            u->Nombre = items.size() > 2 ? items.at(2) : QString();
            Usuarios.push_back(std::move(u));
        }
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error leyendo Usuarios: ") + QString::fromUtf8(e.what()));
    }
}

void TFClave::EscribeZonasUsuarios()
{
    std::unique_ptr<nrv::TIniFile> ini;
    try {
        ini = std::make_unique<nrv::TIniFile>(FicheroUsuarios());
        for (const auto& z : Zonas)
            ini->WriteString(kZonas, z->Nombre, QString::number(z->Nivel));
        // Sealed as the file will read back (duplicate names share one line).
        ini->WriteString(kHash, kZonas, Sello(leeZonas(*ini)));
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error guardando Zonas Seguras: ") + QString::fromUtf8(e.what()));
        return;
    }
    ini->EraseSection(kUsuarios);
    for (const auto& u : Usuarios)
        ini->WriteString(kUsuarios, u->Usuario,
                         nrv::JoinCommaText({QString::number(u->Nivel), u->Clave, u->Nombre}));
    try {
        ini->UpdateFile();
        HayCambios = false;
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error guardando Zonas Seguras: ") + QString::fromUtf8(e.what()));
    }
}

bool TFClave::pide(const QString& Zona)
{
    // Without settings nothing may run: refuse rather than let through.
    if (!Config)
        return false;
    if (!Config->Seguridad)
        return true;
    if (Abierta)
        return CompruebaNivel(Zona, UsuarioActual);

    int fallos = 0;
    while (fallos < 4) {
        EUsuario->setFocus();
        // After a refusal the name typed is selected: typing replaces it.
        EUsuario->selectAll();
        if (ShowModal() != nrv::mrOk)
            return false;
        const QString login = nrv::Trim(EUsuario->text());
        if (login.isEmpty())
            continue;
        UsuarioActual.Usuario = login;
        const QString clave = EClave->text();
        EClave->clear();
        if (BuscaUsuario(UsuarioActual, clave)) {
            Abierta = true;
            return CompruebaNivel(Zona, UsuarioActual);
        }
        registra(Zona, UsuarioActual, false);
        ++fallos;
    }
    return false;
}

void TFClave::CierraSesion()
{
    Abierta = false;
}

bool TFClave::BuscaUsuario(TUsuario& U, const QString& Clave)
{
    for (const auto& u : Usuarios) {
        if (!mismoNombre(u->Usuario, U.Usuario))
            continue;
        if (u->CompruebaClave(Clave)) {
            U.Nombre = u->Nombre;
            U.Nivel = u->Nivel;
            return true;
        }
        break;
    }
    errDlg(QStringLiteral("Acceso denegado."));
    return false;
}

bool TFClave::CompruebaNivel(const QString& Zona, const TUsuario& U)
{
    for (const auto& z : Zonas) {
        if (!mismoNombre(z->Nombre, Zona))
            continue;
        if (z->Nivel < U.Nivel) {
            registra(Zona, U, false);
            errDlg(QStringLiteral("No tiene nivel suficiente para esta zona: ") + Zona);
            return false;
        }
        registra(Zona, U, true);
        return true;
    }
    errDlg(QStringLiteral("Zona no definida: ") + Zona);
    return false;
}

void TFClave::registra(const QString& Zona, const TUsuario& U, bool Autorizado)
{
    if (!Config || !Config->RegistraUsuarios)
        return;
    QString linea = nrv::DateToStr(QDate::currentDate()) + QLatin1Char(' ')
                    + nrv::TimeToStr(QTime::currentTime()) + QLatin1Char(' ')
                    + GetCurrentComputerName() + QStringLiteral(": ") + Zona
                    + QStringLiteral(": ") + U.Usuario;
    if (Autorizado)
        linea += QLatin1Char('(') + QString::number(U.Nivel) + QStringLiteral("): Autorizado");
    else
        linea += QStringLiteral(": DENEGADO");
    // One write in append mode, so workstations sharing the file add whole lines.
    QFile f(FicheroRegistro());
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        f.write(nrv::toCp1252Lossy(linea) + QByteArrayLiteral("\r\n"));
}

void TFClave::IniciaRegistro()
{
    QFile f(FicheroRegistro());
    if (!f.exists())
        f.open(QIODevice::WriteOnly);
}

void TFClave::CambiaClave()
{
    EUsuario->setEnabled(false);
    EUsuario->setText(UsuarioActual.Usuario);
    EClave->clear();
    EClave->setFocus();
    bool correcta = false;
    for (int i = 0; i < 4 && !correcta; ++i) {
        if (ShowModal() != nrv::mrOk)
            break;
        const QString clave = EClave->text();
        EClave->clear();
        correcta = BuscaUsuario(UsuarioActual, clave);
    }
    EUsuario->setEnabled(true);
    if (correcta && PideClaveNueva(UsuarioActual)) {
        CambiaUsuario(UsuarioActual);
        Modificado();
    }
}

bool TFClave::PideClaveNueva(TUsuario& U)
{
    auto* dlg = dynamic_cast<TFClaveNueva*>(FindComponent(QStringLiteral("FClaveNueva")));
    if (!dlg)
        dlg = new TFClaveNueva(this);
    return dlg->Pide(U);
}

void TFClave::anadeUsuario(const TUsuario& U)
{
    auto u = std::make_unique<TUsuario>();
    u->Usuario = U.Usuario;
    u->Nombre = U.Nombre;
    u->Nivel = U.Nivel;
    u->Clave = U.Clave;
    Usuarios.push_back(std::move(u));
    HayCambios = true;
}

void TFClave::CambiaUsuario(const TUsuario& U)
{
    for (const auto& u : Usuarios) {
        if (mismoNombre(u->Usuario, U.Usuario)) {
            u->Clave = U.Clave;
            u->Nombre = U.Nombre;
            u->Nivel = U.Nivel;
        }
    }
}

void TFClave::BorrarUsuario(const TUsuario& U)
{
    for (auto it = Usuarios.begin(); it != Usuarios.end(); ++it) {
        if (mismoNombre((*it)->Usuario, U.Usuario)) {
            Usuarios.erase(it);
            return;
        }
    }
}

bool PideZona(const QString& Zona)
{
    if (!FClave && nrv::Application)
        nrv::Application->CreateForm(FClave);
    return FClave && FClave->pide(Zona);
}
