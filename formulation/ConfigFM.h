// Unit configfm: the formulation module's own settings file "nrvfm.ini" in
// the data directory, read and written through one object, Conf.
//
// The module finds the data directory itself, from the registry value
// "Datos" of "\Software\Norvela", when the package loads (IniciaConfigFM);
// it never uses the application's settings object. The file is read afresh
// by every operation (other workstations may change it) and every write
// goes straight to the file.
#pragma once

#include "platform/Exceptions.h"

#include <QString>
#include <QStringList>
#include <memory>

namespace nrv {
class TIniFile;
}

namespace fm {

// Raised by the accessors: a fixed prefix followed by the key or section.
class EConfigError : public nrv::Exception {
public:
    using nrv::Exception::Exception;
};

class TConfigFM {
public:
    // Reads the data directory from the registry into DirDatos (see above);
    // a present key without a usable "Datos" shows the registry message and
    // leaves DirDatos as it was. Never throws.
    TConfigFM();
    ~TConfigFM();
    TConfigFM(const TConfigFM&) = delete;
    TConfigFM& operator=(const TConfigFM&) = delete;

    const QString& Seccion() const { return seccion_; }
    void setSeccion(const QString& seccion) { seccion_ = seccion; }
    const QString& Fichero() const { return fichero_; }
    // Sets the path and reads the file into Ini.
    void setFichero(const QString& fichero);
    // Reads Fichero into Ini when there is none yet (a file that cannot be
    // read leaves Ini null: the accessors report it).
    void AbreIni();

    // The key of Seccion; empty / 0 / false when missing. Reals are written
    // with the system's decimal separator and a value that does not read is
    // 0. Throw EConfigError "Error leyendo la configuración: " + key.
    QString AsString(const QString& key);
    double AsReal(const QString& key);
    bool AsBoolean(const QString& key);
    // Write the key of Seccion to the file at once. Throw EConfigError
    // "Error escribiendo la configuración: " + key.
    void SetAsString(const QString& key, const QString& value);
    void SetAsReal(const QString& key, double value);
    void SetAsBoolean(const QString& key, bool value);

    // Fills list with one item per line of the section, in file order: the
    // value of the first line with that line's key (a line without "=" gives
    // an empty item; blank and ";" lines give none). Seccion is not changed.
    // Throws EConfigError "Error leyendo valores de sección: " + section.
    void LeeValoresSeccion(const QString& section, QStringList& list);

    // The ini file object (read on first need, re-read by every operation).
    std::unique_ptr<nrv::TIniFile> Ini;

private:
    nrv::TIniFile& fresco();

    QString seccion_;
    QString fichero_;
};

// The module's copy of the data directory, ending in "/" (empty: the current
// directory). Not the application's DirDatos.
extern QString DirDatos;
// The one settings object; null outside IniciaConfigFM .. FinalizaConfigFM.
extern TConfigFM* Conf;

// Unit initialisation: Conf := a new TConfigFM on DirDatos + "nrvfm.ini",
// section "Formulacion" (an existing Conf is replaced).
void IniciaConfigFM();
// Unit finalisation: frees Conf and clears DirDatos.
void FinalizaConfigFM();

// Number text with an explicit decimal separator ("," is the system's):
// blanks around allowed, no digit grouping. Throws nrv::EConvertError
// "'<text>' no es un número decimal válido".
double StrToFloatSep(const QString& text, QChar separator);
// The rule sections' numbers: StrToFloatSep with ".".
double StrToFloatPunto(const QString& text);

} // namespace fm
