// Unit udatosfm: the formulation data module. One instance, DatosFM, owns
// the database "DBFormulario" on the application's session "MiSesion", the
// catalogues, stored formulas and compositions of both insurer families, the
// working compositions MForCom / MForComSS of the formula being valued, the
// chooser and composition queries and the container rules of "nrvfm.ini".
//
// Life: create (DataModuleCreate: close the database, read the container
// rules; a bad rule line is reported by the standard error box and the rules
// before it stay), ConectaBD by the first form that needs the tables (again
// later starts from scratch), destroy (close the database). The datasets
// exist from the first ConectaBD on; before it they are null.
#pragma once

#include "formulation/EstructurasFM.h"
#include "formulation/Registros.h"

#include "engine/Database.h"
#include "engine/MemTable.h"
#include "engine/Query.h"
#include "engine/Session.h"
#include "engine/Table.h"
#include "engine/TableState.h"
#include "platform/Form.h"

#include <QPointer>
#include <memory>
#include <vector>

namespace campos {
// The working composition in memory (MForCom, MForComSS); Cantidad is
// calculated. The choice and composition queries give IdPA under this name.
namespace memoria {
inline constexpr eng::FieldName IdTIpo{u"IdTIpo"}, IdPA{u"IdPA"}, Nombre{u"Nombre"}, Precio{u"Precio"},
    Envase{u"Envase"}, Valor{u"Valor"}, ValorN{u"ValorN"}, CSP{u"CSP"}, Unidad{u"Unidad"}, Importe{u"Importe"},
    PA{u"PA"}, Seguro{u"Seguro"}, Caducidad{u"Caducidad"}, KeyAyuda{u"KeyAyuda"}, Cantidad{u"Cantidad"};
} // namespace memoria
// The calculated columns of the choice query (Ident) and of the
// composition queries (SCantidad); in both, Tipo tells a catalogue
// component (0) from a saved formula (1).
namespace consultas {
inline constexpr eng::FieldName Ident{u"Ident"}, SCantidad{u"SCantidad"}, Tipo{u"Tipo"};
} // namespace consultas
} // namespace campos

namespace fm {

class TDatosFM : public nrv::TDataModule {
    Q_OBJECT
public:
    explicit TDatosFM(nrv::TComponent* owner);
    ~TDatosFM() override;

    // ---- life and connection ----
    // The session to work on. Default: the data module's "MiSesion" when
    // there is one, else a session of that name on DirDatos made here.
    void SetSesion(eng::Session* sesion) { sesionDada_ = sesion; }
    // True when the database is connected.
    bool CompruebaBD() const;
    // Reads the formats (a failure shows "Error leyendo la configuración de
    // Formulación" + DirDatos and goes on), opens the database and every
    // dataset, runs ActualizaComponentes and sets the display formats. Any
    // failure shows "Error conectando a lasBD Formulacion: " + its text and
    // is raised again.
    void ConectaBD();
    // Reads section "Envase" into ReglasEnvase (appended in file order). A
    // bad line raises (see ReglaEnvaseDe); the rules before it stay.
    void LeeReglasEnvase();
    // Opens Componentes exclusively and rebuilds "IDX Nombre" (a missing
    // index fails); then merges DirDatos + "compo.db" when present (update by
    // IdComponente, else append) in one transaction under the progress text
    // "Actualizando Componentes..." and deletes the file. A failure leaves
    // the file and the catalogue as they were and is raised.
    void ActualizaComponentes();

    // ---- record transfers (SS: the second family's twins) ----
    // From the chooser's current row: FCFormulas for Tipo 1, else FCComponentes.
    void RellenaComponente(std::int32_t Id, TTipo Tipo, TComponente& C);
    // From FCKDVComponentes (components only), with Via.
    void RellenaComponentess(std::int32_t Id, TTipo Tipo, TComponente& C);
    // Into the current row of MForCom (in insert or edit state); no post.
    void CompAMForCom(const TComponente& C);
    void CompAMForComSS(const TComponente& C);
    // From the current row of MForCom, every field but ValorN.
    void MForComAComp(TComponente& C);
    void MForComACompSS(TComponente& C);
    // From the current Formulas row (Tipo, ValorN and amounts untouched).
    void TablaAFormula(TFormula& F);
    void TablaAFormulaSS(TFormulaSS& F);
    // Into the current Formulas row (insert or edit state), KeyAyuda not
    // written; no post.
    void FormulaATabla(const TFormula& F);
    void FormulaATablass(const TFormulaSS& F);

    // ---- storage ----
    // Appends the formula and one composition line per MForCom row, in a
    // transaction of its own unless one is open. On failure, when it owns
    // the transaction, shows "Error agregando formula: " + text and rolls
    // back; the failure is raised in every case. The formula is left current.
    void AgregaFormula(const TFormula& F);
    void AgregaFormulass(const TFormulaSS& F);
    // Deletes the current formula and its lines; as above with "Error
    // borrando formula: ".
    void BorraFormula();
    void BorraFormulaSS();
    // Borra + Agrega in one transaction: the formula gets a new IdFormula and
    // the lines of other formulas that used the old one follow it. On
    // failure shows "Error sustituyendo formula: " + text, rolls back, raises.
    void SustituyeFormula(const TFormula& F);
    void SustituyeFormulaSS(const TFormulaSS& F);

    // ---- lookups ----
    // Positions Formulas on the first row whose Nombre equals F.Nombre
    // without regard to case; false (position kept) when there is none.
    bool BuscaFormula(const TFormula& F);
    bool BuscaFormulaSS(const TFormulaSS& F);
    // The catalogue in name order ("IDX Nombre") at the nearest name at or
    // after texto / in primary order at the nearest id at or after id. The
    // index is set through Vista, the caller's view of that catalogue (it
    // takes the catalogue when it holds another table or none), which puts
    // it back when it lets go.
    void BuscaComponente(eng::TableState& Vista, const QString& texto);
    void BuscaComponente(eng::TableState& Vista, std::int32_t id);
    void BuscaComponenteSS(eng::TableState& Vista, const QString& texto);
    void BuscaComponenteSS(eng::TableState& Vista, std::int32_t id);
    // True when a first-family composition line refers to that component
    // (ttComponente) or sub-formula (ttFormula).
    bool EstaEnFormula(TTipo tipo, std::int32_t id);
    // Opens the composition query (QComponentes / QComponentesSS) on the
    // current formula of its family; once open it follows that formula.
    void AbreComposicion(bool ss);
    // The highest IdComponente of the whole catalogue, at least 900000; the
    // catalogue's view and row are put back.
    std::int32_t UltimoCompUser();
    static bool EsLiquido(TUnidades u) { return fm::EsLiquido(u); }
    static double Normaliza(double valor, TUnidades u) { return TCantidad::Normaliza(valor, u); }
    // ("CSP " when CSP) + FormatoUnidad applied to valor as currency + " " +
    // the unit's name.
    QString CadCantidad(bool CSP, double valor, TUnidades u) const;

    // ---- state ----
    eng::Session* Sesion = nullptr;
    QString FormatoMoneda;
    QString FormatoPrecio;
    QString FormatoUnidad;
    std::vector<TReglaEnvase> ReglasEnvase;

    std::unique_ptr<eng::Database> BDDFormulario;
    std::unique_ptr<eng::Table> Formulas, FormulasSS, Componentes, ComponentesSS, ForCom, ForComSS, ForCom1;
    std::unique_ptr<eng::Table> FCFormulas, FCComponentes, FCKDVComponentes;
    std::unique_ptr<eng::Query> QForCom, QKDVForCom, QComponentes, QComponentesSS;
    eng::MemTable MForCom;
    eng::MemTable MForComSS;

protected:
    void DataModuleCreate() override;
    void DataModuleDestroy() override;

private:
    struct Familia;
    Familia familia(bool ss);
    template <class F>
    void agrega(bool ss, const F& formula);
    void borra(bool ss);
    template <class F>
    void sustituye(bool ss, const F& formula);
    template <class F>
    void tablaAFormula(eng::Table& t, F& formula);
    template <class F>
    void formulaATabla(eng::Table& t, const F& formula);
    void compAMem(eng::MemTable& m, const TComponente& C);
    void memAComp(eng::MemTable& m, TComponente& C);
    void rellena(eng::Table& t, std::int32_t Id, TTipo Tipo, TComponente& C, bool via);
    static void buscaComponente(eng::TableState& Vista, eng::Table& t, const QList<eng::Value>& clave,
                                const QString& indice);
    void cierraTodo();
    void preparaMemorias();
    void refrescaComposicion(bool ss);
    eng::Session& sesion();

    eng::Session* sesionDada_ = nullptr;
    std::unique_ptr<eng::Session> sesionPropia_;
};

// The one formulation data module (made on first use by the module's menu).
extern QPointer<TDatosFM> DatosFM;

} // namespace fm
