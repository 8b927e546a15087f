// Unit udatos: the data module. One instance, Datos (component name
// "Datos"), owns the engine session "MiSesion", the database "BaseDeDatos"
// on the data directory and the tables and queries the application shares;
// its operations read codes into prescription lines, price them, test
// whether they may be billed, store, delete and renumber them, and keep the
// special codes of "codigos.dat".
//
// Life: made by the start-up after the login (CreateForm runs DatosCreate:
// connect, display formats, special codes), freed at the end (DatosDestroy:
// commit an open transaction, close, remove the alias, close the session).
// Between AbreFicheros and CierraFicheros the five working tables are open.
#pragma once

#include "common/Receta.h"
#include "data/Estructuras.h"
#include "data/dravon_export.h"
#include "engine/BatchMove.h"
#include "engine/Database.h"
#include "engine/MemTable.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "platform/Form.h"

#include <QDateTime>
#include <QPointer>
#include <functional>
#include <vector>

class TBarraProgreso;

// The calculated fields the module adds: Codigo7 to Recetas, RecetasH and
// Nomenclator, T to Recetas.
namespace campos::calculado {
inline constexpr eng::FieldName Codigo7{u"Codigo7"}, T{u"T"};
} // namespace campos::calculado

// The month's totals as QPaquetes and QTotal name them, and the queries of
// the same totals in the review and the billed summary.
namespace campos::totales {
inline constexpr eng::FieldName Recetas{u"Recetas"}, TotalPVP{u"TotalPVP"}, TotalAportacion{u"TotalAportacion"},
    TotalAportacionC{u"TotalAportacionC"};
} // namespace campos::totales

// A health-card key that the Tsi table does not hold.
class DRAVON_EXPORT ETsiDesconocida : public nrv::EConvertError {
public:
    using nrv::EConvertError::EConvertError;
};

// A data source: the dataset a grid or a detail table follows.
struct TDataSource {
    eng::DataSet* DataSet = nullptr;
};

class DRAVON_EXPORT TDatos : public nrv::TDataModule {
    Q_OBJECT
public:
    explicit TDatos(nrv::TComponent* owner);
    ~TDatos() override;

    // ---- connection and tables ----
    // Closes and resets the database and session, creates DirDatos + "Net/",
    // sets up the session (a failure shows "Error abriendo sesión de base de
    // datos: " + the error and requests termination; then nothing more runs),
    // opens the database and applies a pending catalogue update.
    virtual void ConectaBasedeDatos();
    // Opens Nomenclator and NomenclatorB, reopens Recetas unfiltered, opens
    // TipoRec and Tsi. Throws EDatabaseError (a table whose fields differ
    // from the declared ones included).
    virtual void AbreFicheros();
    // Closes NomenclatorB, Nomenclator, Recetas, TipoRec and Tsi.
    virtual void CierraFicheros();
    // Merges DirDatos + "nomen.db" (a table of this engine or a genuine
    // Paradox table) into the catalogue in one transaction, shows the counts
    // and deletes it with its Paradox companion files; nothing when it is
    // missing or vanishes before the open. Re-raises the open error after its
    // notice when another workstation holds the file; a failed merge leaves
    // the catalogue and the file as they were.
    virtual void ActualizaNomenclator();

    // ---- reading codes ----
    // Reads Texto by its exact length into R (see TResLectura). A text of a
    // recognised length that is not all digits throws EConvertError and
    // leaves R untouched.
    static TResLectura LecturaCodigo(const QString& Texto, TReceta& R);
    // As LecturaCodigo; for the code lengths also sets R.TSI and R.NumReceta.
    static TResLectura LecturaCodigoSustituir(const QString& Texto, const QString& Tsi, const QString& NumReceta,
                                              TReceta& R);
    // TSI and NumReceta of the current Recetas row.
    QString LecturaTsi(TReceta& R);
    QString LecturaNumReceta(TReceta& R);
    // Check digit test: EAN-13 of 847000+code for 7 digits, Luhn for 6.
    virtual bool EsCodigoNacional(std::int32_t Codigo);
    // The 7-digit national code of a 6-digit code (code * 10 + check digit).
    virtual std::int32_t CalculaCodigoNacional(std::int32_t Codigo);
    // Stores a T.A.I.R. label (8 or 61 characters, result 1 or 3) or a label
    // prescription number (12, result 2) on the current Recetas row; other
    // lengths post the row unchanged (0). Errors are shown, never raised.
    virtual std::int32_t AsignaTAIR(const QString& Texto);

    // ---- pricing ----
    // Fills R from the current catalogue row (and prices it when ConPrecio)
    // under the current TipoRec row, then CalculaAport.
    virtual void RellenaReceta(TReceta& R, bool ConPrecio);
    // R.Aport (and R.AportC, R.PVP under the reference-price rule) by the
    // current TipoRec row. Throws ETsiDesconocida for a key Tsi lacks.
    virtual void CalculaAport(TReceta& R);
    // R.Cicero from the special code R.IdxEspecial (set only), then CalculaAport.
    virtual void CalculaAportEsp(TReceta& R);
    // Appends (Nueva) or rewrites the current Recetas row from R and posts
    // it. On failure the row is cancelled and the error re-raised.
    virtual void InsertaReceta(TReceta& R, bool Nueva);
    // Many new lines at once: each stored as InsertaReceta(R, true) stores
    // it, its NReceta too, straight into Recetas without moving the cursor
    // or running its events. The caller holds a transaction around them.
    class TAltaRecetas {
    public:
        explicit TAltaRecetas(TDatos& D);
        // Throws the engine's error (a key violation, a lock).
        void Anade(const TReceta& R);

    private:
        eng::Table& recetas_;
        QList<int> indices_;
        int guardados_ = 0;
    };

    // ---- billability ----
    // Runs the billing tests in order; the first that fails shows its one
    // message and gives false (R.Envases may become 1).
    virtual bool EsFacturable(TReceta& R);

    // ---- special codes ----
    // Reads DirDatos + "codigos.dat" into a new list. A missing file or a
    // malformed line throws (EInOutError / EConvertError naming the line);
    // the records before it stay loaded.
    void CargaCodigosEspeciales();
    // Rewrites DirDatos + "codigos.dat" from the list (temporary file and
    // rename). Throws EInOutError, or EEncodingError for a text that
    // Windows-1252 cannot hold.
    void GuardaCodigosEspeciales();
    // Replaces the list (for the editor); NumCodigosEspeciales follows.
    void AsignaCodigosEspeciales(std::vector<TCodsEsp> lista);
    // Marks R as a special code admitted by the current type (Clase '5').
    virtual bool EsEspecial(TReceta& R);
    virtual bool EsCodigoEspecial(std::int32_t Codigo);

    // ---- deleting and renumbering ----
    // Appends "yyyy-mm-dd hh:nn:ss -> Texto" CR LF to DirExe + "/nrv.log";
    // every error is swallowed.
    static void Log(const QString& Texto);
    // The clock of the log lines (tests may fix it).
    static std::function<QDateTime()> Reloj;
    // Deletes the current row and closes the gap in its bundle's order
    // numbers, in one transaction; errors roll back silently.
    virtual void BorrarRecetaActual();
    // Deletes every line of the current row's bundle.
    virtual void BorrarPaqueteActual();
    // Deletes the undelivered lines of the current row's type / of Tipo.
    virtual void BorrarTipoRecetaActual();
    virtual void BorrarTipoReceta(std::int32_t Tipo);
    // Numbers the prescriptions of the bundle in view 1, 2, 3...; rows whose
    // number does not change are not rewritten.
    virtual void Renumera();
    // Lowers by one the bundles of Tipo above Paquete (below the type's
    // PaqueteN when that is above Paquete).
    virtual void RenumeraPaquetes(std::int32_t Tipo, std::int32_t Paquete);
    // Asks, then deletes every line of Recetas.
    virtual void LimpiaRecetas();

    // ---- names, strips and the per-delivery record ----
    // The name of prescription type Tipo: "Todos" for 0, else its TipoRec
    // Nombre (moving TipoRec there), "Desconocido" when it has none. TipoRec must be open.
    virtual QString NombreTReceta(std::int32_t Tipo);
    // The strip printout of Datos' Recetas to the settings' PuertoImpresora
    // under their NumeroFarmacia, types named by Datos->NombreTReceta (0 =
    // no bound); see ::TirasDeGrupo. Throws nrv::Exception without the data
    // module or the settings.
    static void TirasDeGrupo(std::int32_t Entrega, std::int32_t TipoIni, std::int32_t TipoFin, std::int32_t PaqIni,
                             std::int32_t PaqFin);
    // Closes Mt and remakes it as the empty in-memory "entrega.dbf" of
    // CamposEntrega() (database DirDatos, the session of Recetas). Nothing
    // is written to disk.
    void CreaEntrega(eng::MemTable& Mt);
    // Fills the one row of Mt with the boxes of printed form sImpreso for
    // month Mes: the identity fields Mt has from the settings, "Mes" and
    // "Entrega", then, for each QImpreso row (Tipo, Entrega 0/1/2, Campo,
    // Valor P/A/C/N/Q), the value of its kind over the lines of its type
    // and delivery added to Mt's field Campo. A line of delivery d (1 or 2)
    // counts when Acumulado ? Entrega >= d : Entrega = d; with
    // LimitePaqueteN only the bundles below the type's PaqueteN count (types
    // without it, none). Throws NotFound for a Campo Mt lacks (Mt is left in
    // edit mode); engine errors pass on; the cursor is restored.
    virtual void CalculaImpreso(const QString& sImpreso, std::int32_t Mes, std::int32_t Entrega, eng::MemTable& Mt,
                                bool LimitePaqueteN, bool Acumulado);

    // ---- counts, history and report queries ----
    // Lines of Recetas (every delivery).
    virtual std::int32_t NumeroRegistros();
    // Prescriptions of Recetas: distinct (TipoReceta, Paquete, Orden); the
    // lines of one prescription count once. 0 when Recetas is empty.
    virtual std::int32_t NumeroRecetas();
    // As NumeroRecetas over the undelivered lines (Entrega = 0).
    virtual std::int32_t NumeroRecetas0();
    // As NumeroRecetas over the delivered lines (Entrega <> 0).
    virtual std::int32_t NumeroRecetas1();
    // As NumeroRecetas over the lines of delivery Entrega.
    virtual std::int32_t NumeroRecetasE(std::int32_t Entrega);
    // Prescriptions of delivery Entrega of month Mes (yyyymm): Recetas for
    // the settings month, else RecetasH rows of Mes.
    virtual std::int32_t NumeroRecetasME(std::int32_t Mes, std::int32_t Entrega);
    // Whether delivery Entrega holds any prescription in Recetas.
    virtual bool HayEntrega(std::int32_t Entrega);
    // Whether month Mes has lines: Recetas non-empty for the settings month,
    // else RecetasH holds Mes, whatever view a window left on the table. The
    // table is opened and closed around the test.
    virtual bool HayDatos(std::int32_t Mes);
    // The first and last mutual type of TipoRec (110 on, in type order);
    // (0, 0) when there is none. The table's view is put back.
    virtual void MutuaPrimeraUltima(std::int32_t& Primera, std::int32_t& Ultima);
    // The first and last month of RecetasH holding a non-mutual line (type
    // below 110); the settings month twice when there is none.
    virtual void MesesPrimeroUltimo(std::int32_t& Primero, std::int32_t& Ultimo);
    // Prepares (does not open) IRecetas on the lines of month Mes: RecetasH
    // for a past month, Recetas with column Mes = Mes for the settings month;
    // ordered by type, bundle, order and line.
    virtual void QueryInformes(std::int32_t Mes);
    // Moves the delivered lines of Recetas into RecetasH under the settings
    // month, in one transaction, and gives how many moved. When not every
    // line can be moved it raises EDatabaseError "No se ha podido transpasar
    // todas las recetas." and nothing changes; so it does, raising
    // LockConflict, when another workstation is editing a delivered line.
    virtual std::int32_t PasoAlHistorico();
    // Copies the lines of month Mes from RecetasH back into Recetas (line
    // numbers made anew in key order); the history keeps them. Same error
    // and all-or-nothing rule as PasoAlHistorico.
    virtual std::int32_t PasoDesdeHistorico(std::int32_t Mes);
    // Called with the name of each step of a transfer as it is passed
    // ("cuenta", "copia", ..., "hecho" after the commit; the month control
    // adds "ajustes" once a close has written the settings); empty by
    // default (tests may stop the process there).
    static std::function<void(const char*)> PuntoDeTraspaso;

    // ---- disk folder and table upkeep ----
    // Makes Dir the current directory (it stays so) and tells whether it
    // holds a college file (a name matching "CD*.*", any case).
    static bool HayFicheros(const QString& Dir);
    // Deletes the college files of Dir: regular files whose names begin with
    // "CD" (any case); anything else, and what cannot be deleted, is left.
    // Refuses (nrv::Exception, nothing deleted) an
    // empty Dir, the root, the data and the program folders.
    static void BorrarDisco(const QString& Dir);
    // Packs T under an exclusive open. T ends shared, and open again when it
    // was open, whether the pack worked or not; its error is re-raised.
    static void EmpaquetaTabla(eng::Table& T);
    // Verifies Datos' recetas with the table repair window FUtiles (made
    // when missing) and, when it is not sound, shows the window and rebuilds
    // the table there (see TFUtiles::Recontruye); the data module's own
    // cursors let go of the file meanwhile. Throws nrv::Exception without
    // the data module, the engine error when another workstation holds it.
    static void CompruebaTablas();

    // ---- engine objects ----
    eng::Session MiSession;
    eng::Database BaseDeDatos;
    eng::Table Recetas;
    eng::Table RecetasH;
    eng::Table Nomenclator;
    eng::Table NomenclatorB;
    eng::Table TipoRec;
    eng::Table Tsi;
    eng::Table CamposD;
    eng::Table TiposD;
    eng::Table EntregaB;
    eng::Query QPaquetes;
    eng::Query QTotal;
    eng::Query QBorrarPaquete;
    eng::Query QHistorico;
    eng::Query QRecetas;
    eng::Query QPCompletos;
    eng::Query QImpreso;
    eng::Query IRecetas;
    eng::Query Query;
    eng::BatchMove BMHistorico;
    eng::BatchMove BMRecetas;
    TDataSource DSRecetas;
    TDataSource DSTsi;
    TDataSource DSCampos;

    eng::MemTable* Entrega = nullptr; // lent by a caller
    std::vector<TCodsEsp> CodigosEspeciales;
    int NumCodigosEspeciales = 0;
    TBarraProgreso* Progreso = nullptr; // lent by a caller

    // The data directory in use (absolute, with a final "/").
    QString Directorio() const { return dir_; }

protected:
    void DataModuleCreate() override;  // DatosCreate
    void DataModuleDestroy() override; // DatosDestroy

private:
    void FijaFormatos(const QString& formato);
    void FijaLogicos();
    // The numbers of the fields the calculated fields use, found by name on
    // the first row and kept for the next ones (one per dataset).
    struct CampoCalc {
        int codigo7 = -1, codigo = -1, t = -1, tair = -1, nreceta = -1;
        // TextoCodigo7, kept for the last code (a walk reads each row
        // several times).
        const QString& codigo7De(std::int32_t codigo);
        bool hay = false;
        std::int32_t ultimo = 0;
        QString texto7;
        static eng::Field& de(eng::DataSet& ds, int& no, const QString& nombre);
    };
    // TipoRec's fields CalculaAport reads (by number once found, checked
    // again by name: it runs on every priced line).
    enum CampoTipo {
        ctSnExento,
        ctAportCicero,
        ctAportCiceroMax,
        ctTipoReceta,
        ctPVPRef,
        ctAportMax,
        ctAport,
        ctCampos
    };
    eng::Field& CampoDeTipo(CampoTipo cual);
    int camposTipo_[ctCampos] = {-1, -1, -1, -1, -1, -1, -1};
    void RecetasCalcFields(eng::DataSet& ds, CampoCalc& c);
    void NomenclatorCalcFields(eng::DataSet& ds, CampoCalc& c);
    void EjecutaSql(const QStringList& lineas, const QList<std::pair<QString, int>>& params);
    const TCodsEsp* Especial(const TReceta& R) const;
    // The first column of the first row of the select Sql (0 without rows).
    std::int32_t Cuenta(const QStringList& Sql, const QList<std::pair<QString, eng::Value>>& Params = {});
    bool Admitido(const TCodsEsp& c) const;

    QString dir_;
};

// The text of Codigo7: "dddddd.d" for a 7-digit code, else the plain digits.
DRAVON_EXPORT QString TextoCodigo7(std::int32_t Codigo);
// The text of T: "S" with label and number, "s" with one, "" with neither.
DRAVON_EXPORT QString TextoT(const QString& TAIR, const QString& NReceta);

// Made by the start-up with the application as owner.
extern DRAVON_EXPORT QPointer<TDatos> Datos;
