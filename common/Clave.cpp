/*
 * Keeps the installation's access zones and users in "nrvusu.ini" of the data directory and runs
 * the login window that guards each zone. FormCreate calls LeeZonasUsuarios, which loads the
 * zones, tests their seal, loads the users, tests theirs and may re-seal the file. Any broken seal
 * ends the application with empty lists. pide drives the dialog: it gives up after four refused
 * attempts, BuscaUsuario opens the login, and CompruebaNivel then compares levels and logs through
 * registra. Edits through anadeUsuario, Modificado or CambiaClave set HayCambios; the destructor
 * then rewrites the whole file with EscribeZonasUsuarios. Config supplies the switches and the
 * record of sealed users.
 */
#include "common/Clave.h"

#include "common/Config.h"
#include "common/Funciones.h"
#include "common/Usuario.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionText.h"
#include "platform/Exceptions.h"
#include "platform/FileNames.h"
#include "platform/FormKit.h"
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
#include <QSpacerItem>
#include <QTime>
#include <QVBoxLayout>

// A QPointer, so it reads as null once the form is destroyed, and PideZona then makes a new one.
QPointer<TFClave> FClave;

namespace {

// Section and key names shared by the reading, the writing and the seal checks. A change here must
// hold for all three.
const QString kZonas = QStringLiteral("Zonas");
const QString kUsuarios = QStringLiteral("Usuarios");
const QString kHash = QStringLiteral("Hash");
const QString kActualiza = QStringLiteral("Actualiza");

// Login and zone names match whatever their case.
bool mismoNombre(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void errDlg(const QString& text)
{
    nrv::MessageDlg(text, nrv::TMsgDlgType::mtError, nrv::mbOK);
}

// "key=value" split at the first "=".
void parteLinea(const QString& line, QString& key, QString& value)
{
    // "ana=1,X" gives key "ana" and value "1,X"; "a=b=c" gives "a" and "b=c". A line without "="
    // becomes the whole key with an empty value.
    const int eq = line.indexOf(QLatin1Char('='));
    key = eq < 0 ? line : line.left(eq);
    value = eq < 0 ? QString() : line.mid(eq + 1);
}

// One zone per line of "Zonas", in file order. A level that is not a number becomes 0, so only
// level-0 users may enter that zone.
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

// The users of the file in file order into usuarios. A line without a
// digest stops the reading with an exception; the users before it stay.
void leeUsuarios(const nrv::TIniFile& ini, std::vector<std::unique_ptr<TUsuario>>& usuarios)
{
    // A level that is not a number becomes 9, the least privileged; the full name is optional.
    // Example: value "3,D" gives Nivel 3, Clave "D" and an empty Nombre.
    for (const QString& line : ini.ReadSectionValues(kUsuarios)) {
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
        usuarios.push_back(std::move(u));
    }
}

// The value of a user's line: comma text of level, digest and full name.
QString valorUsuario(const TUsuario& u)
{
    // The same text is written to the file and fed to SelloUsuarios, so a written file re-reads to
    // the seal stored with it.
    return nrv::JoinCommaText({QString::number(u.Nivel), u.Clave, u.Nombre});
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

} // namespace

void TUsuario::AsignaClave(const QString& Texto)
{
    // Only the digest is kept; the typed text is not stored.
    Clave = Sha(Texto);
}

bool TUsuario::CompruebaClave(const QString& Texto) const
{
    return Sha(Texto) == Clave;
}

// The style is parented to the edit, so it is deleted with it.
QLineEdit* EditClave(QWidget* parent, const QString& name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    auto* estilo = new EstiloClave;
    estilo->setParent(e);
    e->setStyle(estilo);
    return e;
}

TFClave::TFClave(nrv::TComponent* owner) : TForm(owner)
{
    SetName(QStringLiteral("FClave"));
    SetCaption(QStringLiteral("Usuario Norvela"));
    // CustomizeWindowHint with only WindowTitleHint drops the title bar's usual buttons.
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    auto* lu = new QLabel(QStringLiteral("Usuario"), this);
    auto* lc = new QLabel(QStringLiteral("Clave"), this);
    EUsuario = nrv::crea<QLineEdit>("EUsuario", this);
    EClave = EditClave(this, QStringLiteral("EClave"));
    lu->setBuddy(EUsuario);
    lc->setBuddy(EClave);
    grid->addWidget(lu, 0, 0);
    grid->addWidget(EUsuario, 0, 1);
    grid->addWidget(lc, 1, 0);
    grid->addWidget(EClave, 1, 1);

    btAceptar = nrv::crea<QPushButton>("btAceptar", QStringLiteral("&Aceptar"), this);
    btCancelar = nrv::crea<QPushButton>("btCancelar", QStringLiteral("&Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(btAceptar);
    botones->addWidget(btCancelar);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(14, 14, 14, 12);
    root->setSpacing(12);
    root->addLayout(grid);
    root->addLayout(botones);
    // Wide enough for the whole caption in the title bar, beside the window
    // manager's icon and buttons.
    QFont titulo = font();
    titulo.setBold(true);
    // Example: a caption 120 px wide in bold with 16 px lines gives 120 + 9 × 16 = 264 px of
    // minimum width.
    root->addItem(new QSpacerItem(QFontMetrics(titulo).horizontalAdvance(Caption()) + 9 * fontMetrics().height(), 0,
                                  QSizePolicy::Fixed, QSizePolicy::Fixed));
    // The window takes its layout's size and cannot be resized.
    root->setSizeConstraint(QLayout::SetFixedSize);
    SetPosition(nrv::TPosition::poScreenCenter);

    connect(btAceptar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrOk); });
    connect(btCancelar, &QPushButton::clicked, this, [this] { SetModalResult(nrv::mrCancel); });
    // Enter in the user box moves on to the password; Enter there accepts like Aceptar.
    connect(EUsuario, &QLineEdit::returnPressed, this, [this] { EClave->setFocus(); });
    connect(EClave, &QLineEdit::returnPressed, this, [this] { SetModalResult(nrv::mrOk); });
}

// Changes reach the file only here, or through a direct call of EscribeZonasUsuarios.
TFClave::~TFClave()
{
    if (HayCambios)
        EscribeZonasUsuarios();
}

void TFClave::FormCreate()
{
    // Reset before reading, so a form made again starts with the login closed and no pending
    // changes.
    HayCambios = false;
    Abierta = false;
    LeeZonasUsuarios();
    if (Config && Config->RegistraUsuarios)
        IniciaRegistro();
}

void TFClave::FormShow()
{
    // Each showing of the dialog starts with an empty password.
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

// Names and levels are joined without separators, in list order. Zones "Caja" 0 and "Ventas" 2
// give Sha("Caja0Ventas2"), so reordering the lines also breaks the seal.
QString TFClave::Sello(const std::vector<std::unique_ptr<TAcceso>>& zonas)
{
    QString texto;
    for (const auto& z : zonas)
        texto += z->Nombre + QString::number(z->Nivel);
    return Sha(texto);
}

QString TFClave::SelloUsuarios(const std::vector<std::unique_ptr<TAcceso>>& zonas,
                               const std::vector<std::unique_ptr<TUsuario>>& usuarios)
{
    QString texto;
    for (const auto& z : zonas)
        texto += z->Nombre + QString::number(z->Nivel);
    for (const auto& u : usuarios)
        texto += u->Usuario + QLatin1Char('=') + valorUsuario(*u) + QStringLiteral("\r\n");
    return Sha(texto);
}

void TFClave::LeeZonasUsuarios()
{
    // Emptied first, so any early return leaves no entries from an earlier read.
    Zonas.clear();
    Usuarios.clear();
    std::unique_ptr<nrv::TIniFile> ini;
    try {
        ini = std::make_unique<nrv::TIniFile>(FicheroUsuarios());
        Zonas = leeZonas(*ini);
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error leyendo Zonas Seguras: ") + nrv::ExceptionText(e));
    }

    // An unreadable file has no seal to match: it ends like a changed one.
    const bool actualiza = ini && ini->ReadString(kHash, kActualiza, QString()) == QStringLiteral("Sí");
    // Computed even when the file could not be opened. The ini test on the next line decides that
    // case.
    const QString sello = Sello(Zonas);
    if (!ini || (ini->ReadString(kHash, kZonas, QString()) != sello && !actualiza)) {
        Zonas.clear();
        errDlg(QStringLiteral("Error: Las zonas se han modificado"));
        // After Terminate the zone list is empty, so until the application ends, every
        // CompruebaNivel answers "Zona no definida".
        if (nrv::Application)
            nrv::Application->Terminate();
        return;
    }

    // False when leeUsuarios stopped at a line without a digest. Usuarios then holds only the
    // users before that line.
    bool leidos = true;
    try {
        leeUsuarios(*ini, Usuarios);
    } catch (const std::exception& e) {
        leidos = false;
        errDlg(QStringLiteral("Error leyendo Usuarios: ") + nrv::ExceptionText(e));
    }

    // A file of an older build has no seal of its users: it is taken as it
    // is and sealed now, unless the settings record that this data
    // directory's users file was sealed already. A seal that does not match
    // (a missing or empty one then included) ends like the zones'.
    const QString selloUsuarios = SelloUsuarios(Zonas, Usuarios);
    const bool antiguo = !ini->ValueExists(kHash, kUsuarios) && !(Config && Config->UsuariosSellados);
    if (!antiguo && !actualiza && ini->ReadString(kHash, kUsuarios, QString()) != selloUsuarios) {
        Usuarios.clear();
        errDlg(QStringLiteral("Error: Los usuarios se han modificado"));
        if (nrv::Application)
            nrv::Application->Terminate();
        return;
    }
    // Nothing is written in two cases. One is a file whose users seal was present and matched; the
    // settings then record the seal. The other is an older file whose users were not all read; it
    // stays unsealed for a later start.
    if (!actualiza && !(antiguo && leidos)) {
        if (!antiguo && Config)
            Config->AnotaUsuariosSellados();
        return;
    }

    // Reached with "Actualiza" set, or with an older file whose users were all read. Both seals
    // are taken from the lists now in memory.
    ini->WriteString(kHash, kZonas, sello);
    // Users that could not all be read are not sealed: the seal would shut out the rest.
    if (leidos)
        ini->WriteString(kHash, kUsuarios, selloUsuarios);
    // Removed so that the re-seal through "Actualiza" happens only once.
    ini->DeleteKey(kHash, kActualiza);
    try {
        ini->UpdateFile();
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error guardando Zonas Seguras: ") + nrv::ExceptionText(e));
        return;
    }
    // Recorded only once the users seal is on disk. From then on, a missing users seal in this
    // directory counts as broken.
    if (leidos && Config)
        Config->AnotaUsuariosSellados();
}

void TFClave::EscribeZonasUsuarios()
{
    try {
        // The whole file anew: zones, users and both seals in one atomic write.
        nrv::TIniFile ini(FicheroUsuarios());
        // All sections go, including any not known here, so the file holds only what this method
        // writes.
        for (const QString& seccion : ini.ReadSections())
            ini.EraseSection(seccion);
        for (const auto& z : Zonas)
            ini.WriteString(kZonas, z->Nombre, QString::number(z->Nivel));
        for (const auto& u : Usuarios)
            ini.WriteString(kUsuarios, u->Usuario, valorUsuario(*u));
        // Sealed as the file will read back (duplicate names share one line).
        const auto zonas = leeZonas(ini);
        std::vector<std::unique_ptr<TUsuario>> usuarios;
        leeUsuarios(ini, usuarios);
        ini.WriteString(kHash, kZonas, Sello(zonas));
        ini.WriteString(kHash, kUsuarios, SelloUsuarios(zonas, usuarios));
        ini.UpdateFile();
        // Cleared only after the file is written. A failure leaves HayCambios set, and the message
        // is shown.
        HayCambios = false;
        if (Config)
            Config->AnotaUsuariosSellados();
    } catch (const std::exception& e) {
        errDlg(QStringLiteral("Error guardando Zonas Seguras: ") + nrv::ExceptionText(e));
    }
}

bool TFClave::pide(const QString& Zona)
{
    // Without settings nothing may run: refuse rather than let through.
    if (!Config)
        return false;
    // With security off, every zone opens without a login or a log line.
    if (!Config->Seguridad)
        return true;
    if (Abierta)
        return CompruebaNivel(Zona, UsuarioActual);

    int fallos = 0;
    // Only refused logins count toward the four. An empty user name shows the dialog again without
    // counting.
    while (fallos < 4) {
        EUsuario->setFocus();
        // After a refusal the name typed is selected: typing replaces it.
        EUsuario->selectAll();
        if (ShowModal() != nrv::mrOk)
            return false;
        const QString login = nrv::Trim(EUsuario->text());
        if (login.isEmpty())
            continue;
        // UsuarioActual takes the typed name even when the check fails. Its level and full name
        // change only on success.
        UsuarioActual.Usuario = login;
        const QString clave = EClave->text();
        // Cleared as soon as it is read, so the typed password does not stay in the edit.
        EClave->clear();
        if (BuscaUsuario(UsuarioActual, clave)) {
            Abierta = true;
            return CompruebaNivel(Zona, UsuarioActual);
        }
        // A refused login is logged as a denial of the zone that was asked for.
        registra(Zona, UsuarioActual, false);
        ++fallos;
    }
    return false;
}

void TFClave::CierraSesion()
{
    Abierta = false;
}

// The search stops at the first entry with the name. A wrong password there ends it, even if a
// later entry of the same name holds this password. An unknown name and a wrong password give the
// same message.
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

// The first zone whose name matches decides. A lower number is more privileged: zone level 3
// admits users of level 3 or less, so a level-5 user is refused and logged. An undefined zone is
// refused without a log line.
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
    // The line reads "<date> <time> <computer>: <zone>: <user>", followed by "(<level>):
    // Autorizado" or ": DENEGADO". It is written as Windows-1252 with CR LF.
    QString linea = nrv::DateToStr(QDate::currentDate()) + QLatin1Char(' ') + nrv::TimeToStr(QTime::currentTime()) +
                    QLatin1Char(' ') + GetCurrentComputerName() + QStringLiteral(": ") + Zona + QStringLiteral(": ") +
                    U.Usuario;
    if (Autorizado)
        linea += QLatin1Char('(') + QString::number(U.Nivel) + QStringLiteral("): Autorizado");
    else
        linea += QStringLiteral(": DENEGADO");
    // One write in append mode, so workstations sharing the file add whole lines.
    QFile f(FicheroRegistro());
    // If the log cannot be opened, the line is dropped without a message.
    if (f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        f.write(nrv::toCp1252Lossy(linea) + QByteArrayLiteral("\r\n"));
}

void TFClave::IniciaRegistro()
{
    QFile f(FicheroRegistro());
    // Opening in write mode creates the empty file; QFile closes it at the end of the scope.
    if (!f.exists())
        f.open(QIODevice::WriteOnly);
}

void TFClave::CambiaClave()
{
    // The user box is locked to the logged-in user, so only that user's password can be changed
    // here.
    EUsuario->setEnabled(false);
    EUsuario->setText(UsuarioActual.Usuario);
    EClave->clear();
    bool correcta = false;
    for (int i = 0; i < 4 && !correcta; ++i) {
        // Each showing, after a refusal too, starts in the password box
        // (a click on "Aceptar" leaves the focus on the button).
        EClave->setFocus();
        EClave->selectAll();
        // Cancel ends the attempts at once. Four wrong passwords also end them, and nothing is
        // changed.
        if (ShowModal() != nrv::mrOk)
            break;
        const QString clave = EClave->text();
        EClave->clear();
        correcta = BuscaUsuario(UsuarioActual, clave);
    }
    EUsuario->setEnabled(true);
    // PideClaveNueva leaves the new digest in UsuarioActual.Clave. CambiaUsuario copies it to
    // every entry of that name, and Modificado makes the destructor write the file.
    if (correcta && PideClaveNueva(UsuarioActual)) {
        CambiaUsuario(UsuarioActual);
        Modificado();
    }
}

bool TFClave::PideClaveNueva(TUsuario& U)
{
    return CreaFDatUsuario()->CambiarClave(U) == nrv::mrOk;
}

void TFClave::anadeUsuario(const TUsuario& U)
{
    auto u = std::make_unique<TUsuario>();
    u->Usuario = U.Usuario;
    u->Nombre = U.Nombre;
    u->Nivel = U.Nivel;
    u->Clave = U.Clave;
    // Names are not checked for duplicates. When the file is written, duplicate names share one
    // line.
    Usuarios.push_back(std::move(u));
    HayCambios = true;
}

// Does not set HayCambios; callers such as CambiaClave call Modificado themselves.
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
            // Returning straight after erase means the invalidated iterator is never advanced.
            // HayCambios is not set here.
            Usuarios.erase(it);
            return;
        }
    }
}

bool PideZona(const QString& Zona)
{
    // Without an application, FClave stays null and the answer is false.
    if (!FClave && nrv::Application)
        nrv::Application->CreateForm(FClave);
    return FClave && FClave->pide(Zona);
}
