// What a new data directory gets for the formulation module: the
// "nrvfm.ini" with a few pharmaceutical forms and their fee brackets for
// both insurer families, container rules and galenic products, and a few
// components in each family's catalogue, so that a formula can be valued
// from the first start. Its figures are demonstration values, to be
// replaced by the college's own (the catalogues by its updates).
#pragma once

#include <QString>
#include <vector>

namespace fm {

// A demonstration component: a delivered id (at most 900000), its price per
// g or ml, container code, flags, expiry in days and (second family) route.
struct TComponenteDemo {
    int Id;
    const char* Nombre;
    const char* Precio;
    const char* Envase;
    bool PA;
    bool Seguro;
    int Caducidad;
    const char* Via;
};

// "Componentes.db": active ingredients (one not covered by the insurer)
// and excipients, liquids among them with their container codes.
inline const std::vector<TComponenteDemo>& ComponentesDemo()
{
    static const std::vector<TComponenteDemo> c = {
        {1001, "ACIDO SALICILICO", "0.045", "", true, true, 0, ""},
        {1002, "UREA", "0.015", "", true, true, 0, ""},
        {1003, "HIDROCORTISONA ACETATO", "0.98", "", true, true, 90, ""},
        {1004, "ERITROMICINA", "0.65", "", true, true, 30, ""},
        {1005, "MINOXIDIL", "1.15", "", true, false, 0, ""},
        {1006, "VASELINA FILANTE", "0.011", "", false, true, 0, ""},
        {1007, "CREMA BASE", "0.018", "", false, true, 180, ""},
        {1008, "AGUA PURIFICADA", "0.002", "X", false, true, 0, ""},
        {1009, "ALCOHOL 96º", "0.01", "O", false, true, 0, ""},
        {1010, "JARABE SIMPLE", "0.004", "O", false, true, 60, ""},
        {1011, "LACTOSA", "0.008", "", false, true, 0, ""},
    };
    return c;
}

// "ComponentesSS.db": the second family's, two of them with a route.
inline const std::vector<TComponenteDemo>& ComponentesDemoSS()
{
    static const std::vector<TComponenteDemo> c = {
        {2001, "ACIDO SALICILICO", "0.045", "", true, true, 0, ""},
        {2002, "UREA", "0.015", "", true, true, 0, ""},
        {2003, "HIDROCORTISONA ACETATO", "0.98", "", true, true, 90, "uso tópico"},
        {2004, "PARACETAMOL", "0.03", "", true, true, 0, "vía oral"},
        {2005, "VASELINA FILANTE", "0.011", "", false, true, 0, ""},
        {2006, "CREMA BASE", "0.018", "", false, true, 180, ""},
        {2007, "AGUA PURIFICADA", "0.002", "X", false, true, 0, ""},
        {2008, "JARABE SIMPLE", "0.004", "O", false, true, 60, ""},
        {2009, "LACTOSA", "0.008", "", false, true, 0, ""},
    };
    return c;
}

inline QString IniDemoFM()
{
    return QStringLiteral("[Formulacion]\r\n"
                          "FormatoMoneda=,0.00\r\n"
                          "FormatoPrecio=,0.0000\r\n"
                          "FormatoUnidad=,0.00\r\n"
                          "FPSeguro=1\r\n"
                          "FPParticular=1,25\r\n"
                          "IVA=4\r\n"
                          "\r\n"
                          // Form name, separator, fee group, "n" when counted in whole units.
                          "[Grupos]\r\n"
                          "1=Pomadas;Ax\r\n"
                          "2=Cremas;Ax\r\n"
                          "3=Geles;Ax\r\n"
                          "4=Soluciones;Cx\r\n"
                          "5=Jarabes;Cx\r\n"
                          "6=Suspensiones;Cx\r\n"
                          "7=Cápsulas;Bn\r\n"
                          "8=Papelillos;Bn\r\n"
                          "9=Supositorios;Dn\r\n"
                          "\r\n"
                          // Group, above this quantity, up to this one, then the fee
                          // Base + (quantity - Offset) x Factor.
                          "[Arancel]\r\n"
                          "1=A,0,50,4.50,0,0.05\r\n"
                          "2=A,50,250,7.00,50,0.03\r\n"
                          "3=A,250,1000,13.00,250,0.01\r\n"
                          "4=B,0,30,5.00,0,0.15\r\n"
                          "5=B,30,120,9.50,30,0.08\r\n"
                          "6=C,0,100,4.00,0,0.04\r\n"
                          "7=C,100,500,8.00,100,0.015\r\n"
                          "8=D,0,12,5.50,0,0.30\r\n"
                          "9=D,12,50,9.10,12,0.20\r\n"
                          "\r\n"
                          "[GruposSS]\r\n"
                          "1=Pomadas;Ax\r\n"
                          "2=Cremas;Ax\r\n"
                          "3=Soluciones;Cx\r\n"
                          "4=Jarabes;Cx\r\n"
                          "5=Cápsulas;Bn\r\n"
                          "6=Supositorios;Dn\r\n"
                          "\r\n"
                          // Group, above, up to, professional fee, excipient mode (0 fixed,
                          // 1 and 2 by quantity, 2 the container too), excipient, container.
                          "[ArancelSS]\r\n"
                          "1=A,0,100,5.20,1,0.02,0.60\r\n"
                          "2=A,100,500,7.80,1,0.015,0.90\r\n"
                          "3=C,0,250,4.60,0,0.50,0.70\r\n"
                          "4=C,250,1000,6.90,0,0.80,1.10\r\n"
                          "5=B,0,60,5.40,2,0.01,0.02\r\n"
                          "6=B,60,120,8.10,2,0.01,0.02\r\n"
                          "7=D,0,24,6.00,0,0.40,0.80\r\n"
                          "\r\n"
                          // From, to (g or ml), then the container's price plain and for
                          // the codes "X", "O" and "OX".
                          "[Envase]\r\n"
                          "1=0,30,0.35,0.55,0.75,0.95\r\n"
                          "2=31,100,0.60,0.85,1.10,1.35\r\n"
                          "3=101,250,0.90,1.20,1.50,1.80\r\n"
                          "4=251,1000,1.40,1.80,2.20,2.60\r\n"
                          "\r\n"
                          // Name, price per ml, a note and a mark.
                          "[Galenicos]\r\n"
                          "1=Agua conservante,0.012,Frasco,1\r\n"
                          "2=Alcohol 70º,0.008,Frasco,0\r\n"
                          "3=Jarabe simple,0.015,Frasco,1\r\n"
                          "4=Glicerina,0.020,Frasco,0\r\n"
                          "5=Vaselina líquida,0.018,Frasco,0\r\n");
}

} // namespace fm
