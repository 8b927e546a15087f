// Unit utiles: the table repair window "Reconstrucción de Ficheros de datos"
// and the plain verification of one table.
//
// The window lists the tables ("*.db", any case, dot files left out) of the
// data directory and rebuilds the chosen one through the engine's table
// utility: verify, fill the structure descriptor from the table, rebuild
// keeping the original as "Backup.Db" and putting rejected rows into
// "KEYVIOL.DB" and "PROBLEM.DB" (all in the data directory). Four bars
// follow the phases the engine reports. The rebuild needs the table
// exclusively: another workstation using it makes the rebuild fail with the
// engine's error, and this process's own cursors on it are first asked to
// let go of it (LiberaTabla). The window asks for no access zone.
#pragma once

#include "common/brena_export.h"
#include "engine/Maintenance.h"
#include "engine/Session.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace eng {
class Database;
}

// One session of the table utility over the data directory, with the
// engine session and database it works through.
class TBDEUtil {
public:
    // Opens a utility session; throws the engine error when it cannot.
    TBDEUtil();
    ~TBDEUtil();
    TBDEUtil(const TBDEUtil&) = delete;
    TBDEUtil& operator=(const TBDEUtil&) = delete;

    // Closes the utility session, with its database, and opens a new one;
    // throws the engine error.
    void Reinicia();
    // The general-progress callback (kind 23) of the session; an empty fn
    // puts back the one registered before.
    void RegisterCallBack(eng::ProgressFn fn);
    void UnRegisterCallBack();
    // The database on DirDatos (opened, or opened again when DirDatos
    // changed). Throws the engine error.
    eng::Database& Base();

    eng::hTUSes Sesion = 0;

private:
    std::unique_ptr<eng::Session> session_;
    std::unique_ptr<eng::Database> base_;
    QString dir_;
    eng::ProgressFn previo_;
};

class BRENA_EXPORT TFUtiles : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFUtiles(nrv::TComponent* owner);
    ~TFUtiles() override;

    // Rebuilds the table file Tabla (a path, or a name in the data
    // directory): true when the rebuilt table replaced it. Shows "Error
    // Filling table structure" when its structure cannot be read; engine
    // errors (the table busy, missing, of a kind not handled) are raised,
    // those of the rebuild itself after "Reconstrucción incompleta.".
    virtual bool Recontruye(const QString& Tabla);
    // True when the table utility finds the table sound. Raises the engine
    // error for a missing table.
    bool Verifica(const QString& Tabla);
    // MessageLB empty, the four bars at 0.
    void ClearBars();
    // The engine's progress: the top byte of process picks the bar (0
    // "Cabecera:", 1 "Indices:", 2 "Datos:", 8 "Reconst:") that takes the
    // percentage; other phases change nothing. Answers true (go on).
    bool BDEProgressCallBack(int percent, const QString& message, quint32 process);

    // Asked before a rebuild with the table's path: this process closes
    // what it holds open on the file and gives back what opens it again
    // afterwards (may be empty). Set by the data module.
    static std::function<std::function<void()>(const QString& ruta)> LiberaTabla;

    QProgressBar* PBHeader = nullptr;
    QProgressBar* PBIndexes = nullptr;
    QProgressBar* PBData = nullptr;
    QProgressBar* PBRebuild = nullptr;
    QLabel* MessageLB = nullptr;
    QListWidget* FileListBox = nullptr;
    QPushButton* BRecontruye = nullptr;
    QPushButton* BOK = nullptr;
    QPushButton* BFileCheck = nullptr; // hidden, no operation

protected:
    void FormCreate() override;
    void FormShow() override;

private:
    void BRecontruyeClick();
    void LlenaLista();

    std::unique_ptr<TBDEUtil> Util;
};

// Created on first use (by the main menu, the start-up's Carga or the data
// module's table check), owner the application.
extern BRENA_EXPORT QPointer<TFUtiles> FUtiles;
// FUtiles, made when missing.
BRENA_EXPORT TFUtiles* CreaFUtiles();
