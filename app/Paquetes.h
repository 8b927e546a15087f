// Unit Paquetes: the package manager "Paquetes". Made last by the start-up,
// it loads every "nrv*.bpl" of the data directory and each package the host
// names on its command line, creates the class "TF" + the package's base
// name (whose creation grafts the module's menu) and lists the packages;
// "&Cargar" loads one more, "&Descargar" unloads one, first freeing every
// object of the application whose class lives in it. Its destruction
// unloads them all, the last listed first. The main menu shows it through
// its hidden item (Ctrl+Alt+P).
//
// Code in the data directory runs on every workstation that shares it: that
// is how modules are deployed. Packages are loaded by absolute path only and
// only when the loading rule (nrv::LoadRefusal) accepts the file; a refused
// one says why in its "Error cargando" box and in "nrv.log". Each load is
// written to "nrv.log", and a package already listed is not loaded twice.
#pragma once

#include "app/orbane_export.h"
#include "platform/Form.h"

#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class ORBANE_EXPORT TFPaquetes : public nrv::TForm {
    Q_OBJECT
public:
    explicit TFPaquetes(nrv::TComponent* owner);

    // Columns "Nombre" and "Descripción", one row per package sorted by
    // base name. Each item keeps the module handle (role kHandle) and its
    // sub-items: the description, "Comments= ..." when there are
    // comments, and "Fichero= (path)" (role kSubItems, a QStringList).
    QTreeWidget* ListView = nullptr;
    QLabel* LDesc = nullptr;
    QPushButton* BAdd = nullptr;
    QPushButton* BDescargar = nullptr;
    static constexpr int kHandle = Qt::UserRole;
    static constexpr int kSubItems = Qt::UserRole + 1;

    // Loads the package Fichero and lists it; a refusal or failure shows
    // "Error cargando " + base name + ": " + the reason and lists nothing.
    void Carga(const QString& Fichero);
    // Carga of every "nrv*.bpl" of Dir (the start directory when empty).
    void CargaTodo(const QString& Dir);
    // Unloads every listed package, the last first.
    void DescargaTodo();
    // Frees the application's objects whose class lives in the module
    // (newest first), unregisters its classes and unloads it.
    static void UnloadModulePackage(void* Handle);

    void BAddClick();
    void BDescargarClick();

protected:
    void FormCreate() override;
    void FormDestroy() override;

private:
    void ListViewChange();
    void ListViewSelectItem(QTreeWidgetItem* item);
};

extern ORBANE_EXPORT QPointer<TFPaquetes> FPaquetes;
