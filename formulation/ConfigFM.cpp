/*
 * Holds the formulation module's settings. The TConfigFM constructor finds the data directory from
 * the registry, and IniciaConfigFM then builds the single Conf on DirDatos + "nrvfm.ini" with
 * section "Formulacion". Each accessor reloads the file through fresco before it reads or writes,
 * so Ini matches the file as of the last call. Read and write failures become EConfigError with
 * the key or section appended. StrToFloatSep reads numbers whose decimal mark is not the system's.
 */
#include "formulation/ConfigFM.h"

#include "platform/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Format.h"
#include "platform/IniFile.h"
#include "platform/Registry.h"
#include "platform/SystemNames.h"
#include "platform/Text1252.h"

#include <algorithm>
#include <vector>

namespace fm {

// Filled only by the TConfigFM constructor and emptied by FinalizaConfigFM.
QString DirDatos;
TConfigFM* Conf = nullptr;

namespace {

const QString kFormulacion = QStringLiteral("Formulacion");

// The registry key exists when its section is in the store.
bool claveExiste()
{
    const QString store = nrv::TRegistry::StoreFile();
    if (!nrv::pathExists(store))
        return false;
    QString seccion = nrv::RegistryKey;
    while (seccion.startsWith(u'\\'))
        seccion.remove(0, 1);
    return nrv::TIniFile(store).SectionExists(seccion);
}

} // namespace

TConfigFM::TConfigFM()
{
    // A missing key returns quietly and leaves DirDatos unchanged. Only a key whose "Datos" value
    // is absent or empty throws, and that becomes the message below, so the constructor never
    // throws.
    try {
        if (!claveExiste())
            return;
        const nrv::TRegistry reg(nrv::RegistryKey);
        QString dir;
        if (reg.ValueExists(QStringLiteral("Datos")))
            dir = reg.ReadString(QStringLiteral("Datos"));
        if (dir.isEmpty())
            throw nrv::ERegistryException(QStringLiteral("Datos"));
        // withSlash adds the trailing separator, so IniciaConfigFM can append "nrvfm.ini"
        // directly.
        DirDatos = nrv::withSlash(dir);
    } catch (const std::exception&) {
        nrv::ShowMessage(QStringLiteral("Error Leyendo la configuración del registro\n\r"
                                        "La aplicación puede no funcionar correctamente"));
    }
}

TConfigFM::~TConfigFM() = default;

// Ini is dropped first; otherwise AbreIni would keep the object read from the previous path.
void TConfigFM::setFichero(const QString& fichero)
{
    fichero_ = fichero;
    Ini.reset();
    AbreIni();
}

void TConfigFM::AbreIni()
{
    // An existing object is kept. A read failure is swallowed here, so setFichero never throws.
    if (Ini)
        return;
    try {
        Ini = std::make_unique<nrv::TIniFile>(nrv::resolvePath(fichero_));
    } catch (const std::exception&) {
        // Reported by the next accessor, which reads the file again.
    }
}

// Ini is replaced on every call, so changes made by other workstations are seen. A read failure
// throws here, and each caller turns it into EConfigError.
nrv::TIniFile& TConfigFM::fresco()
{
    Ini = std::make_unique<nrv::TIniFile>(nrv::resolvePath(fichero_));
    return *Ini;
}

QString TConfigFM::AsString(const QString& key)
{
    try {
        return fresco().ReadString(seccion_, key, QString());
    } catch (const std::exception&) {
        throw EConfigError(QStringLiteral("Error leyendo la configuración: ") + key);
    }
}

// A missing key gives "" and text that does not parse gives 0, so "abc" reads as 0.0. Only a file
// error throws.
double TConfigFM::AsReal(const QString& key)
{
    const QString texto = AsString(key);
    double v = 0;
    return nrv::TryStrToFloat(texto, v) ? v : 0.0;
}

bool TConfigFM::AsBoolean(const QString& key)
{
    try {
        return fresco().ReadBool(seccion_, key, false);
    } catch (const std::exception&) {
        throw EConfigError(QStringLiteral("Error leyendo la configuración: ") + key);
    }
}

// UpdateFile follows each write, so the file changes at once even for a single key.
void TConfigFM::SetAsString(const QString& key, const QString& value)
{
    try {
        nrv::TIniFile& ini = fresco();
        ini.WriteString(seccion_, key, value);
        ini.UpdateFile();
    } catch (const std::exception&) {
        throw EConfigError(QStringLiteral("Error escribiendo la configuración: ") + key);
    }
}

void TConfigFM::SetAsReal(const QString& key, double value)
{
    SetAsString(key, nrv::FloatToStr(value));
}

void TConfigFM::SetAsBoolean(const QString& key, bool value)
{
    // Booleans are stored as "1" and "0".
    SetAsString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TConfigFM::LeeValoresSeccion(const QString& section, QStringList& list)
{
    try {
        nrv::TIniFile& ini = fresco();
        list.clear();
        // The platform class lists only key=value lines with a key; the raw
        // text also gives the lines without "=" (empty items) and those with
        // an empty key (their value part).
        const QStringList lineas = nrv::fromCp1252(ini.ToBytes()).split(u'\n');
        struct Linea {
            bool igual = false;
            QString clave;
            QString valor;
        };
        std::vector<Linea> leidas;
        // dentro is true while inside the wanted section. vista records that the section was
        // already entered, so a later header with the same name is not read again. The first
        // header after the section ends the scan.
        bool dentro = false;
        bool vista = false;
        for (QString linea : lineas) {
            linea = nrv::Trim(linea);
            if (linea.startsWith(u'[')) {
                if (dentro)
                    break;
                const qsizetype cierre = linea.indexOf(u']');
                // The name between the brackets is trimmed, so "[ Envase ]" gives "Envase". A
                // header without "]" takes the rest of the line.
                const QString nombre = nrv::Trim(cierre < 0 ? linea.mid(1) : linea.mid(1, cierre - 1));
                dentro = !vista && nombre.compare(section, Qt::CaseInsensitive) == 0;
                vista = vista || dentro;
                continue;
            }
            if (!dentro || linea.isEmpty() || linea.startsWith(u';'))
                continue;
            const qsizetype igual = linea.indexOf(u'=');
            // A line without "=" keeps a placeholder entry, so it still yields an empty item at
            // its position.
            if (igual < 0)
                leidas.push_back({});
            else
                leidas.push_back({true, nrv::Trim(linea.left(igual)), nrv::Trim(linea.mid(igual + 1))});
        }
        // A line takes the value of the first line with its key.
        for (const Linea& l : leidas) {
            // Keys compare without case, so the lines "a=1", "b=2", "A=3" give "1", "2", "1".
            const auto primera = std::find_if(leidas.begin(), leidas.end(), [&l](const Linea& o) {
                return o.igual && o.clave.compare(l.clave, Qt::CaseInsensitive) == 0;
            });
            list << (l.igual ? primera->valor : QString());
        }
    } catch (const std::exception&) {
        throw EConfigError(QStringLiteral("Error leyendo valores de sección: ") + section);
    }
}

void IniciaConfigFM()
{
    // The old object is deleted and Conf nulled before the new object is built.
    delete Conf;
    Conf = nullptr;
    auto* c = new TConfigFM();
    // DirDatos is read only after the constructor has refreshed it from the registry, so this
    // order is required.
    c->setFichero(DirDatos + QStringLiteral("nrvfm.ini"));
    c->setSeccion(kFormulacion);
    Conf = c;
}

void FinalizaConfigFM()
{
    delete Conf;
    Conf = nullptr;
    DirDatos.clear();
}

double StrToFloatSep(const QString& text, QChar separator)
{
    // The system reader takes ","; swap the two marks so that the given
    // separator reads as the decimal point and "," counts as grouping.
    QString t = text;
    // With "," as DecimalSeparator and separator '.', "1.5" becomes "1,5", and any "," in the text
    // turns into ".". When the separator already is the system's, the text is read as it stands.
    if (separator != nrv::DecimalSeparator)
        for (QChar& c : t) {
            if (c == separator)
                c = nrv::DecimalSeparator;
            else if (c == nrv::DecimalSeparator)
                c = separator;
        }
    double v = 0;
    if (!nrv::TryStrToFloat(t, v))
        throw nrv::EConvertError(QStringLiteral("'%1' no es un número decimal válido").arg(text));
    return v;
}

double StrToFloatPunto(const QString& text)
{
    return StrToFloatSep(text, u'.');
}

} // namespace fm
