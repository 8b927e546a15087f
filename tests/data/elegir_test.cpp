// The chooser dialogs, driven through their real controls offscreen.
#include "DatosFixture.h"

#include "common/Funciones.h"
#include "data/EMes.h"
#include "data/Elegir.h"
#include "data/EligeEntrega.h"
#include "data/EligeFecha.h"
#include "data/EligeMes.h"
#include "data/Filtrar.h"
#include "data/Rejilla.h"
#include "platform/Format.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using datostest::DatosTest;

namespace {

// Builds a form with no parent and runs AfterConstruction before handing it back; the caller
// releases it with Free.
template <class F>
F* crea()
{
    auto* f = new F(nullptr);
    f->AfterConstruction();
    return f;
}

// Types each text into the number field and clicks Aceptar; only 1 and 2 close the dialog, and
// every other value shows one error.
TEST_F(DatosTest, PideEntregaAcceptsOnlyOneAndTwo)
{
    auto* f = crea<TFPideEntrega>();
    f->show();
    struct Case {
        const char* texto;
        bool acepta;
        const char* mensaje;
    };
    // Zero and negative numbers share one message, 3 gets the upper-bound message, and the
    // accepted cases carry no message.
    const Case cases[] = {{"0", false, "El número de la entrega no puede ser negativo, ni cero."},
                          {"-1", false, "El número de la entrega no puede ser negativo, ni cero."},
                          {"3", false, "El número de la entrega no puede ser mayor de 2"},
                          {"1", true, nullptr},
                          {"2", true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texto);
        // Clears the recorded dialogs so that Shown()[0] below is this case's message and not an
        // earlier one.
        nrv::ModalScript::ClearShown();
        // An accepted case leaves mrOk behind, which would make the next refused case look
        // accepted unless the result is reset.
        f->SetModalResult(nrv::mrNone);
        f->EEntrega->setText(QString::fromLatin1(c.texto));
        QTest::mouseClick(f->BAceptar, Qt::LeftButton);
        // A refused value keeps the result at mrNone, so the dialog stays open for another try.
        EXPECT_EQ(f->ModalResult(), c.acepta ? nrv::mrOk : nrv::mrNone);
        if (c.acepta) {
            EXPECT_TRUE(mensajes().isEmpty());
            // Entrega holds the typed text read as a number, for example "2" gives 2.
            EXPECT_EQ(f->Entrega, QByteArray(c.texto).toInt());
        } else {
            using M = QList<std::pair<QString, QString>>;
            // Exactly one message with the case's text and the caption "Error en Entrega", shown
            // with the error icon.
            EXPECT_EQ(mensajes(), (M{{QString::fromUtf8(c.mensaje), QStringLiteral("Error en Entrega")}}));
            EXPECT_EQ(nrv::ModalScript::Shown()[0].icon, nrv::ModalIcon::Error);
        }
    }
    f->Free();
}

// Fills the five fields, clicks Buscar and compares the filter text built from them.
TEST_F(DatosTest, FiltrarBuildsTheFilterText)
{
    auto* f = crea<TFFiltrar>();
    f->show();
    struct Case {
        const char* entrega;
        const char* tipo;
        const char* paquete;
        const char* codigo;
        const char* numero;
        const char* filtro;
    };
    // Zero fields are left out, "1.234.568" loses its points and becomes 1234568, all zeroes give
    // an empty filter, and a quote in the receipt number is doubled inside single quotes.
    const Case cases[] = {
        {"0", "30", "2", "0", "", "(TipoReceta = 30 ) and (Paquete= 2 )"},
        {"1", "30", "2", "1.234.568", "",
         "(Entrega = 1 ) and (TipoReceta = 30 ) and (Paquete= 2 ) and (Codigo= 1234568 )"},
        {"0", "0", "0", "0", "", ""},
        {"", "", "", "", "12'34 or 1=1", "(NumReceta = '12''34 or 1=1' )"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filtro);
        f->EEntrega->setText(QString::fromLatin1(c.entrega));
        f->ETR->setText(QString::fromLatin1(c.tipo));
        f->EPaquete->setText(QString::fromLatin1(c.paquete));
        f->ECodigo->setText(QString::fromLatin1(c.codigo));
        f->ENumReceta->setText(QString::fromLatin1(c.numero));
        // Buscar closes with mrOk even when the filter comes out empty.
        QTest::mouseClick(f->BBuscar, Qt::LeftButton);
        EXPECT_EQ(f->Filtro, QString::fromLatin1(c.filtro));
        EXPECT_EQ(f->ModalResult(), nrv::mrOk);
    }
    // The typed number is one literal: applied, it shows exactly its lines.
    linea(10, 1, 1, 1);
    // Two lines are added. The first one then gets the receipt number of the last case, so the
    // filter left in Filtro must match only that line.
    linea(10, 1, 2, 2);
    d->Recetas.first();
    d->Recetas.edit();
    d->Recetas.field(QStringLiteral("NumReceta")).set(QStringLiteral("12'34 or 1=1"));
    d->Recetas.post();
    d->Recetas.setFilter(f->Filtro);
    d->Recetas.setFiltered(true);
    // A single record shows that "or 1=1" stayed inside the literal instead of matching every
    // line.
    EXPECT_EQ(d->Recetas.recordCount(), 1);
    d->Recetas.first();
    EXPECT_EQ(d->Recetas.field(QStringLiteral("Codigo")).asInteger(), 1);
    d->Recetas.setFiltered(false);

    // Showing zeroes the numbers and keeps the typed number.
    f->hide();
    f->EEntrega->setEnabled(false);
    f->ETR->setText(QStringLiteral("7"));
    f->show();
    // Showing the dialog again puts "0" back in the number fields, so the 7 typed while hidden is
    // gone, while the receipt number text stays.
    EXPECT_EQ(f->ETR->text(), QStringLiteral("0"));
    EXPECT_EQ(f->ENumReceta->text(), QStringLiteral("12'34 or 1=1"));
    f->Free();
}

TEST_F(DatosTest, EligeMesShowsTheHistoryOldestFirst)
{
    auto* f = crea<TFEligeMes>();
    // A month preset to 123 reveals whether showing the dialog overwrites it.
    f->Mes = 123;
    f->show();
    EXPECT_EQ(f->Mes, 123) << "an empty history keeps the month";
    f->hide();
    // The months are inserted newest first, so the oldest-first order has to come from the dialog
    // and not from insertion.
    for (int mes : {200201, 200111}) {
        d->RecetasH.open();
        d->RecetasH.append();
        d->RecetasH.field(QStringLiteral("Mes")).set(mes);
        d->RecetasH.field(QStringLiteral("TipoReceta")).set(10);
        d->RecetasH.field(QStringLiteral("SOrden")).set(1);
        d->RecetasH.post();
        d->RecetasH.close();
    }
    f->show();
    // On show, Mes takes the first row shown, which is the oldest month, 200111.
    EXPECT_EQ(f->Mes, 200111);
    auto* m = f->DBGrid->model();
    ASSERT_EQ(m->rowCount(), 2);
    QStringList visibles;
    // Only the visible columns are collected. Each one must be headed "Mes" and show month/year,
    // for example 200111 as "11/2001", row 0 before row 1.
    for (int c = 0; c < m->columnCount(); ++c)
        if (!f->DBGrid->isColumnHidden(c)) {
            EXPECT_EQ(m->headerData(c, Qt::Horizontal).toString(), QStringLiteral("Mes"));
            visibles << m->index(0, c).data().toString() << m->index(1, c).data().toString();
        }
    EXPECT_EQ(visibles, (QStringList{"11/2001", "1/2002"}));
    // Moving to the second row sets Mes to that row's month, 200201.
    f->DBGrid->setCurrentIndex(m->index(1, 1));
    EXPECT_EQ(f->Mes, 200201);
    // BMesActual sets Mes to 0 and accepts.
    QTest::mouseClick(f->BMesActual, Qt::LeftButton);
    EXPECT_EQ(f->Mes, 0);
    EXPECT_EQ(f->ModalResult(), nrv::mrOk);
    f->Free();
}

TEST_F(DatosTest, EstableceMesWritesTheSettingsOrKeepsTheDialog)
{
    // The month in the settings is shown as month/year, for example 200112 as "12/2001", in a
    // field that takes at most 7 characters.
    Config->Mes = 200112;
    auto* f = crea<TFEstableceMes>();
    f->show();
    EXPECT_EQ(f->MEMes->text(), QStringLiteral("12/2001"));
    EXPECT_EQ(f->MEMes->maxLength(), 7);
    // Month 13 is refused with an error box, the dialog stays open and the settings keep 200112.
    f->MEMes->setText(QStringLiteral("13/2002"));
    QTest::mouseClick(f->SBEstablece, Qt::LeftButton);
    ASSERT_EQ(nrv::ModalScript::Shown().size(), 1u);
    EXPECT_TRUE(nrv::ModalScript::Shown()[0].text.startsWith(QStringLiteral("El valor máximo del mes es 12")));
    EXPECT_EQ(nrv::ModalScript::Shown()[0].kind, nrv::ModalKind::ErrorBox);
    EXPECT_EQ(f->ModalResult(), nrv::mrNone);
    EXPECT_EQ(Config->Mes, 200112);
    // No nrv.ini shows that nothing was written on refusal.
    EXPECT_FALSE(env.exists(QStringLiteral("nrv.ini")));

    // Enter in the field accepts like the button does, and "3/2002" is stored as 200203 (year
    // times 100 plus month).
    f->MEMes->setText(QStringLiteral("3/2002"));
    QTest::keyClick(f->MEMes, Qt::Key_Return);
    EXPECT_EQ(f->ModalResult(), nrv::mrOk);
    EXPECT_EQ(Config->Mes, 200203);
    EXPECT_EQ(Config->Moneda, QLatin1Char('E'));
    // The new month is written to nrv.ini.
    EXPECT_TRUE(env.readFile(QStringLiteral("nrv.ini")).contains("200203"));
    f->Free();
}

TEST_F(DatosTest, ElegirFindsByNumberOrByName)
{
    // Two names begin with "FAR", so the search has to pick between them.
    tipo(12, {{"Nombre", "ORDINARIA"}});
    tipo(15, {{"Nombre", "FARMACIA RURAL"}});
    tipo(20, {{"Nombre", "FAR OESTE"}});
    tipo(30, {{"Nombre", "ALFA"}});
    auto* f = crea<TFElegir>();
    f->show();
    EXPECT_EQ(f->TipoReceta, 0);
    EXPECT_TRUE(f->EBusca->text().isEmpty());

    QTest::keyClicks(f->EBusca, QStringLiteral("far"));
    EXPECT_EQ(f->EBusca->text(), QStringLiteral("FAR")) << "typed text turns upper case";
    // Text that is not a number switches TipoRec to the name index and lands on the first name
    // from "FAR" on. A space sorts before "M", so type 20 comes first.
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    EXPECT_EQ(d->TipoRec.indexName(), QStringLiteral("Index Nombre"));
    EXPECT_EQ(d->TipoRec.field(QStringLiteral("TipoReceta")).asInteger(), 20) << "FAR OESTE sorts before FARMACIA";
    // With the name index still set, the first record is ALFA.
    d->TipoRec.first();
    EXPECT_EQ(d->TipoRec.field(QStringLiteral("Nombre")).asString(), QStringLiteral("ALFA")) << "name order";

    // A number returns to key order and finds type 12, and Aceptar copies the current type into
    // TipoReceta.
    f->EBusca->setText(QStringLiteral("12"));
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    EXPECT_EQ(d->TipoRec.indexName(), QString());
    QTest::mouseClick(f->BAceptar, Qt::LeftButton);
    EXPECT_EQ(f->TipoReceta, 12);
    EXPECT_EQ(f->ModalResult(), nrv::mrOk);

    // A name search switches to the name index again, so that Close has something to undo.
    f->EBusca->setText(QStringLiteral("ALF"));
    QTest::keyClick(f->EBusca, Qt::Key_Return);
    f->Close();
    EXPECT_EQ(d->TipoRec.indexName(), QString()) << "closing returns to key order";
    f->Free();
}

// Enter moves from the number to "Aceptar"; Enter on a focused button presses it.
TEST_F(DatosTest, PideEntregaEnterPressesTheFocusedButton)
{
    auto* f = crea<TFPideEntrega>();
    f->show();
    struct Caso {
        const char* nombre;
        const char* texto;
        // Pointer to the button member that takes the focus before the second Enter.
        QPushButton* TFPideEntrega::*boton; // focused before the second Enter
        int resultado;
    };
    const Caso casos[] = {{"Enter twice accepts", "2", &TFPideEntrega::BAceptar, nrv::mrOk},
                          {"Enter on Cancelar", "1", &TFPideEntrega::BCancelar, nrv::mrCancel}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        f->SetModalResult(nrv::mrNone);
        f->EEntrega->setFocus();
        f->EEntrega->setText(QString::fromLatin1(c.texto));
        // The first Enter in the number field moves the focus to BAceptar and does not close the
        // dialog.
        QTest::keyClick(f->EEntrega, Qt::Key_Return);
        EXPECT_EQ(f->ModalResult(), nrv::mrNone) << "the first Enter only moves the focus";
        EXPECT_EQ(f->focusWidget(), f->BAceptar);
        (f->*c.boton)->setFocus();
        // Enter on the focused button presses it: Aceptar gives mrOk, Cancelar gives mrCancel.
        QTest::keyClick(f->*c.boton, Qt::Key_Return);
        EXPECT_EQ(f->ModalResult(), c.resultado);
    }
    // The cancelled "1" case left Entrega at the 2 accepted in the case before it.
    EXPECT_EQ(f->Entrega, 2);
    f->Free();
}

// The small choosers open centred, sized to their contents and fixed.
TEST_F(DatosTest, ChoosersOpenCentredAtTheSizeOfTheirContents)
{
    // A long type name, so the type chooser's size has to make room for it.
    tipo(15, {{"Nombre", "FARMACIA RURAL ABCD"}});
    std::vector<nrv::TForm*> formas = {crea<TFEligeFecha>(), crea<TFPideEntrega>(),  crea<TFElegir>(),
                                       crea<TFFiltrar>(),    crea<TFEstableceMes>(), crea<TFEligeMes>()};
    for (nrv::TForm* f : formas) {
        SCOPED_TRACE(f->objectName().toStdString());
        f->show();
        // Lets the pending show-time events run so the size and position are final before they are
        // measured.
        QApplication::processEvents();
        // Equal minimum and maximum sizes mean the user cannot resize the form.
        EXPECT_EQ(f->minimumSize(), f->maximumSize()) << "a fixed size";
        // Equal to the size hint means the form is sized to its contents.
        EXPECT_EQ(f->size(), f->sizeHint());
        const QRect zona = f->screen()->availableGeometry();
        // The frame centre must be within 2 pixels of the available screen centre on each axis,
        // which allows for rounding.
        EXPECT_LE(std::abs(f->frameGeometry().center().x() - zona.center().x()), 2);
        EXPECT_LE(std::abs(f->frameGeometry().center().y() - zona.center().y()), 2);
        f->hide();
    }
    // The type chooser shows a whole name beside its number, no empty band.
    auto* elegir = static_cast<TFElegir*>(formas[2]);
    // Columna finds the grid column by field name and returns a negative number when there is
    // none.
    const int col = elegir->DBGrid->Columna(QStringLiteral("Nombre"));
    ASSERT_GE(col, 0);
    // The Nombre column is at least as wide as the long name drawn in the grid's font.
    EXPECT_GE(elegir->DBGrid->columnWidth(col),
              elegir->DBGrid->fontMetrics().horizontalAdvance(QStringLiteral("FARMACIA RURAL ABCD")));
    // The last column stretches to fill the grid, so no empty band is left at the right.
    EXPECT_TRUE(elegir->DBGrid->horizontalHeader()->stretchLastSection());
    // The forms are freed only here because the type chooser is still used after the loop.
    for (nrv::TForm* f : formas)
        f->Free();
}

TEST_F(DatosTest, EligeMesMonthIsRightAligned)
{
    // One history row, so the grid has a row 0 cell whose delegate can be checked.
    d->RecetasH.open();
    d->RecetasH.append();
    d->RecetasH.field(QStringLiteral("Mes")).set(200201);
    d->RecetasH.field(QStringLiteral("TipoReceta")).set(10);
    d->RecetasH.field(QStringLiteral("SOrden")).set(1);
    d->RecetasH.post();
    d->RecetasH.close();
    auto* f = crea<TFEligeMes>();
    f->show();
    const int col = f->DBGrid->Columna(QStringLiteral("sMes"));
    ASSERT_GE(col, 0);
    const QModelIndex mes = f->DBGrid->model()->index(0, col);
    // The month cells use the TADerecha delegate, and the header is right-aligned too.
    EXPECT_NE(dynamic_cast<TADerecha*>(f->DBGrid->itemDelegateForIndex(mes)), nullptr);
    EXPECT_TRUE(f->DBGrid->horizontalHeader()->defaultAlignment() & Qt::AlignRight);
    f->Free();
}

// The dates are typed as a clerk types them: the first one selected on
// opening, Tab to the second. What reads is the date typed, shown back in
// full; what does not read keeps the dialog open and says which.
TEST_F(DatosTest, EligeFechaReadsTheDatesTyped)
{
    auto* f = crea<TFEligeFecha>();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Elige Fechas"));
    // The first date starts on today and shows it as DateToStr writes it.
    EXPECT_EQ(f->deFechaI->date(), QDate::currentDate());
    EXPECT_EQ(f->deFechaI->text(), nrv::DateToStr(QDate::currentDate()));
    // Dates typed without a year take the current year.
    const int anio = QDate::currentDate().year();
    struct Caso {
        const char* inicial;
        const char* final;
        QDate desde, hasta; // read, when no message
        const char* mensaje;
    };
    // Two-digit years map to 2001 and 1999, a missing year takes the current one, day 32 and a
    // lone year are refused, "\b" erases the selected date and leaves it empty, and "-" cannot be
    // typed, so "1-1-2001" reads "112001".
    const Caso cases[] = {
        {"01/01/2001", "31/12/2001", {2001, 1, 1}, {2001, 12, 31}, nullptr},
        {"1/1/01", "5/2/99", {2001, 1, 1}, {1999, 2, 5}, nullptr},
        {"15/3", "1/4", {anio, 3, 15}, {anio, 4, 1}, nullptr},
        {"32/01/2001",
         "01/02/2001",
         {},
         {},
         "\"32/01/2001\" no es una fecha válida\nen el campo Inicial (dd/mm/aaaa)."},
        {"01/01/2001", "2001", {}, {}, "\"2001\" no es una fecha válida\nen el campo Final (dd/mm/aaaa)."},
        {"\b", "01/01/2001", {}, {}, "\"\" no es una fecha válida\nen el campo Inicial (dd/mm/aaaa)."},
        // Only digits and "/" can be typed.
        {"1-1-2001", "01/01/2001", {}, {}, "\"112001\" no es una fecha válida\nen el campo Inicial (dd/mm/aaaa)."},
    };
    for (const Caso& c : cases) {
        SCOPED_TRACE(std::string(c.inicial) + " " + c.final);
        // Hiding and showing again returns to the opening state: the first date focused with its
        // text selected.
        f->hide();
        f->show();
        // Keys reach the widget only in an active window, so the test waits for activation before
        // typing.
        QApplication::setActiveWindow(f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
        f->SetModalResult(nrv::mrNone);
        nrv::ModalScript::ClearShown();
        ASSERT_EQ(QApplication::focusWidget(), f->deFechaI);
        // The typed text replaces the date that was selected on opening.
        QTest::keyClicks(f->deFechaI, QString::fromLatin1(c.inicial));
        QTest::keyClick(f->deFechaI, Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->deFechaF);
        QTest::keyClicks(f->deFechaF, QString::fromLatin1(c.final));
        // Aceptar reads both fields and either accepts or reports the first field that does not
        // read.
        QTest::mouseClick(f->SBAceptar, Qt::LeftButton);
        if (c.mensaje) {
            EXPECT_EQ(f->ModalResult(), nrv::mrNone);
            using M = QList<std::pair<QString, QString>>;
            EXPECT_EQ(mensajes(), (M{{QString::fromUtf8(c.mensaje), QStringLiteral("Error")}}));
            // After an error the focus goes back to the field named in the message.
            const bool inicial = QString::fromUtf8(c.mensaje).contains(QStringLiteral("Inicial"));
            EXPECT_EQ(QApplication::focusWidget(), inicial ? f->deFechaI : f->deFechaF);
        } else {
            EXPECT_EQ(f->ModalResult(), nrv::mrOk);
            EXPECT_TRUE(mensajes().isEmpty());
            EXPECT_EQ(f->deFechaI->date(), c.desde);
            EXPECT_EQ(f->deFechaF->date(), c.hasta);
            // An accepted date is shown back in full, for example "1/1/01" as DateToStr of 1
            // January 2001.
            EXPECT_EQ(f->deFechaI->text(), nrv::DateToStr(c.desde));
            EXPECT_EQ(f->deFechaF->text(), nrv::DateToStr(c.hasta));
        }
    }
    // Alt+Down opens the calendar on the date typed; Enter there takes the day chosen.
    f->deFechaF->setDate(QDate(2001, 1, 31));
    f->deFechaF->setFocus();
    // Alt+Down opens the date edit's popup calendar.
    QTest::keyClick(f->deFechaF, Qt::Key_Down, Qt::AltModifier);
    auto* calendario = f->deFechaF->findChild<QCalendarWidget*>();
    ASSERT_NE(calendario, nullptr);
    EXPECT_TRUE(calendario->isVisible());
    EXPECT_EQ(calendario->selectedDate(), QDate(2001, 1, 31));
    calendario->setSelectedDate(QDate(2001, 2, 1));
    // The key goes to the calendar's inner focused widget when there is one, since that is where
    // Return is handled.
    QTest::keyClick(calendario->focusWidget() ? calendario->focusWidget() : calendario, Qt::Key_Return);
    EXPECT_FALSE(calendario->isVisible());
    // The popup closes and the field shows the day chosen.
    EXPECT_EQ(f->deFechaF->text(), QStringLiteral("01/02/2001"));
    QTest::mouseClick(f->SBCancelar, Qt::LeftButton);
    EXPECT_EQ(f->ModalResult(), nrv::mrCancel);
    f->Free();
}

} // namespace
