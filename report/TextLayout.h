// Text measurement for layout, independent of the output device: fonts are
// measured unhinted at 1200 dpi and the results kept in millimetres, so a
// page breaks its lines the same way in preview, print and PDF.
#pragma once

#include "report/PreparedReport.h"
#include "report/nrv_report_export.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace nrv::report {

inline constexpr double kMemoPadX = 0.8; // mm inside a memo's box, left and right
inline constexpr double kMemoPadY = 0.4; // mm, top and bottom

NRV_REPORT_EXPORT QFont toQFont(const FontSpec& spec);
NRV_REPORT_EXPORT double lineHeightMm(const FontSpec& spec);
NRV_REPORT_EXPORT double textWidthMm(const FontSpec& spec, const QString& text);
// Lines of text ("\n" starts a line); with wordWrap, lines longer than
// widthMm break between words, and a word wider than the line by letters.
QStringList wrapText(const FontSpec& spec, const QString& text, double widthMm, bool wordWrap);

} // namespace nrv::report
